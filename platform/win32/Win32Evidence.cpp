/*
 * Opens an evidence folder, looks after the files in it and captures a process's minidump there.
 * OpenFolder returns an object that keeps the folder's handle open and works by path beneath it.
 * Capture creates an empty hidden temporary file, starts a child process to fill it, waits up to
 * the deadline and renames the file to its final name. WriteMinidump is the writing end: it
 * expects its file to exist already, so the creation must come first.
 */
#include "platform/win32/Win32Evidence.h"

#include "platform/win32/Windows.h"
// After windows.h, which it needs.
#include <dbghelp.h>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideText.h"

namespace sentor {
namespace {

using win32::Narrow;
using win32::UniqueHandle;
using win32::Widen;

constexpr const char* kExtension = ".dmp";
constexpr const char* kPartialSuffix = "-partial";

std::string ErrorText(const char* call, DWORD error) {
  return std::string(call) + ": error " + std::to_string(error);
}

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A return equal to the buffer's size means the path was cut, so the buffer doubles, 260 to
    // 520 and on, until it fits; a failed call returns 0 and gives an empty path.
    if (n < path.size()) return path.substr(0, n);
    path.resize(path.size() * 2);
  }
}

class Win32EvidenceFolder final : public EvidenceFolder {
 public:
  Win32EvidenceFolder(std::wstring path, UniqueHandle handle, const std::wstring& writer)
      : path_(std::move(path)), handle_(std::move(handle)), writer_(writer) {}

  std::optional<std::vector<EvidenceFile>> List() override {
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((path_ + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<EvidenceFile> files;
    do {
      if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        continue;
      files.push_back({Narrow(data.cFileName),
                       (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return files;
  }

  bool Remove(const std::string& name) override { return ::DeleteFileW(In(name).c_str()) != 0; }

  std::optional<std::uint64_t> FreeBytes() override {
    ULARGE_INTEGER free{};
    if (!::GetDiskFreeSpaceExW(path_.c_str(), &free, nullptr, nullptr)) return std::nullopt;
    return free.QuadPart;
  }

  EvidenceResult Capture(const EvidenceRequest& request) override {
    EvidenceResult result;
    const std::wstring temporary = In('.' + request.baseName + ".tmp");
    {
      // CREATE_NEW fails if the name is taken, so no earlier file is written over. The block
      // closes the handle before the child starts, because WriteMinidump opens the file without
      // sharing and would fail while it is open here.
      const UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
      if (!file) {
        result.reason = ErrorText("CreateFileW", ::GetLastError());
        return result;
      }
    }
    // CreateProcessW may write into the command line, so it gets a buffer that can be changed. The
    // path is quoted, as it may hold blanks.
    std::wstring command = L"\"" + writer_ + L"\" " + std::wstring(kMinidumpWord) +
                           std::to_wstring(request.pid) + L" \"" + std::wstring(kMinidumpFileWord) +
                           temporary + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(writer_.c_str(), command.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
      result.reason = ErrorText("CreateProcessW", ::GetLastError());
      ::DeleteFileW(temporary.c_str());
      return result;
    }
    const UniqueHandle child(info.hProcess);
    const UniqueHandle thread(info.hThread);
    // Anything but an exit within the deadline counts as unfinished. The child is then ended and
    // waited for, so that its handle on the file is gone before the rename.
    const bool whole = ::WaitForSingleObject(child.get(), request.deadlineMs) == WAIT_OBJECT_0;
    if (!whole) {
      ::TerminateProcess(child.get(), 1);
      ::WaitForSingleObject(child.get(), INFINITE);
    }
    DWORD exitCode = 1;
    ::GetExitCodeProcess(child.get(), &exitCode);
    if (whole && exitCode != 0) {
      ::DeleteFileW(temporary.c_str());
      result.reason = ErrorText("minidump writer", exitCode);
      return result;
    }
    // A base name of "run" gives "run.dmp", or "run-partial.dmp" when the child was ended; its
    // exit code then plays no part.
    const std::string name = request.baseName + (whole ? "" : kPartialSuffix) + kExtension;
    // Never over a file already there.
    if (!::MoveFileExW(temporary.c_str(), In(name).c_str(), 0)) {
      result.reason = ErrorText("MoveFileExW", ::GetLastError());
      ::DeleteFileW(temporary.c_str());
      return result;
    }
    result.outcome = whole ? EvidenceOutcome::Saved : EvidenceOutcome::Partial;
    result.name = name;
    if (!whole)
      result.reason =
          "the capture did not finish within " + std::to_string(request.deadlineMs) + " ms";
    return result;
  }

 private:
  std::wstring In(const std::string& name) const { return path_ + L"\\" + Widen(name); }

  std::wstring path_;
  UniqueHandle
      handle_;  // held without delete sharing: the folder cannot be renamed or replaced meanwhile
  // Refers to the string inside the Win32Evidence that opened the folder, which must therefore
  // outlive this object.
  const std::wstring& writer_;
};

}  // namespace

std::unique_ptr<EvidenceFolder> Win32Evidence::OpenFolder(const std::string& path,
                                                          std::string& why) {
  // "C:\Ev\" becomes "C:\Ev", but "C:\" has three characters and stays, since "C:" alone would
  // mean the drive's current folder.
  std::wstring wide = Widen(path);
  while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all; FILE_FLAG_OPEN_REPARSE_POINT
  // opens a link itself, not its target, so the attributes read next can show it.
  UniqueHandle handle(::CreateFileW(
      wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    why = ErrorText("CreateFileW", ::GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    why = "not a folder (a link or a file)";
    return nullptr;
  }
  return std::make_unique<Win32EvidenceFolder>(std::move(wide), std::move(handle), writer_);
}

Win32Evidence::Win32Evidence(std::wstring writer)
    : writer_(writer.empty() ? OwnPath() : std::move(writer)) {}

unsigned long WriteMinidump(unsigned long pid, const std::wstring& path) {
  const UniqueHandle process(
      ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, FALSE, pid));
  if (!process) return ::GetLastError();
  const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr));
  if (!file) return ::GetLastError();
  const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpWithHandleData | MiniDumpWithThreadInfo |
                                               MiniDumpWithUnloadedModules);
  if (!::MiniDumpWriteDump(process.get(), pid, file.get(), type, nullptr, nullptr, nullptr)) {
    const DWORD error = ::GetLastError();
    // 0 would read as success, so a failure that sets no error gets a code of its own.
    return error != 0 ? error : ERROR_GEN_FAILURE;
  }
  return 0;
}

}  // namespace sentor
