#pragma once
// Sentor.exe end to end: a copy in a fresh installation folder with stand-ins beside it, driven
// the way the runtime, the web server and an operator drive it.
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "platform/win32/UniqueHandle.h"
#include "ui/resource.h"

namespace sentor {

using namespace std::chrono_literals;
using wintest::Child;
using wintest::WaitUntil;

constexpr UINT kMsgHang = WM_APP + 1;  // makes a stand-in hang

class SentorExe : public ::testing::Test {
 public:
  SentorExe() {
    ::CreateDirectoryW((dir / L"Log").c_str(), nullptr);
    ::CopyFileW((wintest::TestDir() + L"\\Sentor.exe").c_str(), (dir / L"Sentor.exe").c_str(), FALSE);
    ::CopyFileW(wintest::StandIn(L"VoranX").c_str(), Runtime().c_str(), FALSE);
  }
  ~SentorExe() override {
    sentor = Child();
    wintest::TerminateAll(wintest::ProcessesAt(Runtime()));
  }

  std::wstring Runtime() const { return dir / L"VoranX.exe"; }
  std::vector<DWORD> Runtimes() const { return wintest::ProcessesAt(Runtime()); }

  // Starts Sentor and waits for its window.
  void Start(const std::wstring& args = L"") {
    sentor = Child::Start(dir / L"Sentor.exe", args, dir.path());
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (HWND w : wintest::WindowsOf(sentor.pid())) {
            if (wintest::TitleOf(w) == L"Sentor" && ::GetDlgItem(w, IDC_STATUS) != nullptr) {
              window = w;
              return true;
            }
          }
          return false;
        },
        20s));
    thread = ::GetWindowThreadProcessId(window, nullptr);
  }

  // Text of a control of Sentor's window; WM_GETTEXT crosses the process boundary.
  std::string Text(int id) {
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(::GetDlgItem(window, id), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text),
                          SMTO_NORMAL, 2000, &copied);
    return wintest::Utf8(text);
  }
  void SetText(int id, const std::wstring& text) {
    ::SendMessageW(::GetDlgItem(window, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // A click as the button reports it; posted, since a handler may open a message box.
  void Click(int id) {
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
  }
  LRESULT CopyData(ULONG_PTR dwData, const std::wstring& text) {
    COPYDATASTRUCT data{dwData, static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
                        const_cast<wchar_t*>(text.c_str())};
    return ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }

  // The message box Sentor has opened over its window.
  HWND WaitForMessageBox() {
    HWND box = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
          for (HWND w : wintest::WindowsOf(sentor.pid()))
            if (w != window && ::GetWindow(w, GW_OWNER) == window) box = w;
          return box != nullptr;
        },
        10s));
    return box;
  }

  // Runs sentor-notify with `args`; its exit status.
  DWORD Notify(const std::wstring& args) {
    Child notify = Child::Start(wintest::StandIn(L"sentor-notify"), args);
    DWORD status = 99;
    if (notify.WaitExit(10000)) ::GetExitCodeProcess(notify.handle(), &status);
    return status;
  }

  // Runs sentor-notify with `args`; what it printed, and its exit status in `status`.
  std::string NotifyOutput(const std::wstring& args, DWORD& status) {
    const std::wstring outPath = dir / L"notify.out";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = ::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Child notify = Child::Start(wintest::StandIn(L"sentor-notify"), args, L"", out);
    ::CloseHandle(out);
    status = 99;
    if (notify.WaitExit(10000)) ::GetExitCodeProcess(notify.handle(), &status);
    return wintest::ReadBytes(outPath);
  }

  // The day's log, once Sentor has written its start line.
  std::wstring DayLog() {
    std::wstring path;
    EXPECT_TRUE(WaitUntil(
        [&] {
          WIN32_FIND_DATAW found{};
          win32::UniqueFind search(::FindFirstFileW((dir / L"Log\\*.WLOG").c_str(), &found));
          if (search) path = dir / (std::wstring(L"Log\\") + found.cFileName);
          return !path.empty();
        },
        5s));
    return path;
  }

  // Waits for Sentor to end, then gives every line it logged.
  std::string EndAndReadLog() {
    EXPECT_TRUE(sentor.WaitExit(20000)) << "Sentor did not end";
    std::string log;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((dir / L"Log\\*.WLOG").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return log;
    do log += wintest::ReadBytes(dir / (std::wstring(L"Log\\") + found.cFileName));
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return log;
  }

  wintest::TempFolder dir;
  Child sentor;
  HWND window = nullptr;
  DWORD thread = 0;
};

// Each of `lines` is logged, in this order.
inline void ExpectInOrder(const std::string& log, std::initializer_list<std::string> lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing after byte " << at << ": " << line << "\n" << log;
    at = found + line.size();
  }
}

}  // namespace sentor
