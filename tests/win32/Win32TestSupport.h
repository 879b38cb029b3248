#pragma once
// What the Windows tests share: paths beside the test program, child processes that end with
// the test, polling with a deadline, and process and window look-ups.
#include "platform/win32/Windows.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace sentor::wintest {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// The folder of the running test program, without a trailing separator.
std::wstring TestDir();
// A stand-in executable ("VoranX", "WebServer", "WerFault") as built.
std::wstring StandIn(const std::wstring& stem);

// A process this test started; terminated (if still running) and closed when it goes.
class Child {
 public:
  Child() = default;
  // Starts `exe` with the words of `args` after it, in `dir` (the current one when empty), its
  // standard output into `output` (an inheritable handle) when given.
  static Child Start(const std::wstring& exe, const std::wstring& args = L"",
                     const std::wstring& dir = L"", HANDLE output = nullptr);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  DWORD pid() const { return pid_; }
  HANDLE handle() const { return process_; }
  bool running() const;
  // true when it ended within `ms`.
  bool WaitExit(DWORD ms) const;

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Polls `done` every 50 ms until it holds or `timeout` has passed; its last answer.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Every running process whose image file lies at `exePath` (compared without letter case).
std::vector<DWORD> ProcessesAt(const std::wstring& exePath);
// Terminates every process of `pids`, and waits for each to end.
void TerminateAll(const std::vector<DWORD>& pids);

// The visible top-level windows of `pid` in EnumWindows order.
std::vector<HWND> WindowsOf(DWORD pid);
std::wstring TitleOf(HWND window);

// Whole file content; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);

// A fresh folder under the temporary folder, removed with its content.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
  std::string utf8() const { return Utf8(path_); }

 private:
  std::wstring path_;
};

// What Wine calls `folder` on the Linux side ("/tmp/..."); empty when not under Wine.
std::string UnixPath(const std::wstring& folder);
// The path of `folder` through Wine's drive Z:, which maps the Linux root.
std::wstring ThroughDriveZ(const std::wstring& folder);

// A drive letter of the Wine prefix mapped to a folder, as winecfg maps one: a link in the
// prefix's dosdevices folder. Removed again when it goes.
class WineDrive {
 public:
  explicit WineDrive(const std::wstring& folder);
  ~WineDrive();
  WineDrive(const WineDrive&) = delete;
  WineDrive& operator=(const WineDrive&) = delete;
  // "M:", or empty when no letter could be mapped.
  const std::wstring& root() const { return root_; }

 private:
  std::string link_;
  std::wstring root_;
};

}  // namespace sentor::wintest
