#include "platform/win32/Win32Evidence.h"

#include "platform/win32/Windows.h"
// After windows.h, which it needs.
#include <dbghelp.h>

#include <condition_variable>
#include <mutex>
#include <thread>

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

// What the dump thread and the worker share; the thread may outlive the worker's wait.
struct DumpJob {
  UniqueHandle process;
  UniqueHandle file;
  std::wstring temporary, whole, partial;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
  DWORD error = 0;  // of MiniDumpWriteDump, 0 when it succeeded
};

void WriteDump(const std::shared_ptr<DumpJob>& job, DWORD pid) {
  const MINIDUMP_TYPE type = static_cast<MINIDUMP_TYPE>(MiniDumpWithHandleData | MiniDumpWithThreadInfo |
                                                        MiniDumpWithUnloadedModules);
  const BOOL written =
      ::MiniDumpWriteDump(job->process.get(), pid, job->file.get(), type, nullptr, nullptr, nullptr);
  const DWORD error = written ? 0 : ::GetLastError();
  std::lock_guard hold(job->lock);
  job->error = error;
  job->finished = true;
  if (job->abandoned) {
    // The worker has gone on to the kill and named the file partial: keep what there is.
    job->file.reset();
    ::MoveFileExW(job->temporary.c_str(), job->partial.c_str(), 0);
  }
  job->done.notify_all();
}

class Win32EvidenceFolder final : public EvidenceFolder {
 public:
  Win32EvidenceFolder(std::wstring path, UniqueHandle handle)
      : path_(std::move(path)), handle_(std::move(handle)) {}

  std::optional<std::vector<EvidenceFile>> List() override {
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((path_ + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<EvidenceFile> files;
    do {
      if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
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
    auto job = std::make_shared<DumpJob>();
    job->process = UniqueHandle(::OpenProcess(
        PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, FALSE, request.pid));
    if (!job->process) {
      result.reason = ErrorText("OpenProcess", ::GetLastError());
      return result;
    }
    job->temporary = In('.' + request.baseName + ".tmp");
    job->whole = In(request.baseName + kExtension);
    job->partial = In(request.baseName + kPartialSuffix + kExtension);
    job->file = UniqueHandle(::CreateFileW(job->temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!job->file) {
      result.reason = ErrorText("CreateFileW", ::GetLastError());
      return result;
    }
    std::thread(WriteDump, job, static_cast<DWORD>(request.pid)).detach();

    std::unique_lock hold(job->lock);
    const bool finished = job->done.wait_for(hold, std::chrono::milliseconds(request.deadlineMs),
                                             [&] { return job->finished; });
    if (!finished) {
      job->abandoned = true;
      result.outcome = EvidenceOutcome::Partial;
      result.name = request.baseName + kPartialSuffix + kExtension;
      result.reason = "the capture did not finish within " + std::to_string(request.deadlineMs) + " ms";
      return result;
    }
    job->file.reset();
    if (job->error != 0) {
      ::DeleteFileW(job->temporary.c_str());
      result.reason = ErrorText("MiniDumpWriteDump", job->error);
      return result;
    }
    // Never over a file already there.
    if (!::MoveFileExW(job->temporary.c_str(), job->whole.c_str(), 0)) {
      result.reason = ErrorText("MoveFileExW", ::GetLastError());
      ::DeleteFileW(job->temporary.c_str());
      return result;
    }
    result.outcome = EvidenceOutcome::Saved;
    result.name = request.baseName + kExtension;
    return result;
  }

 private:
  std::wstring In(const std::string& name) const { return path_ + L"\\" + Widen(name); }

  std::wstring path_;
  UniqueHandle handle_;  // held without delete sharing: the folder cannot be renamed or replaced meanwhile
};

}  // namespace

std::unique_ptr<EvidenceFolder> Win32Evidence::OpenFolder(const std::string& path, std::string& why) {
  std::wstring wide = Widen(path);
  while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  UniqueHandle handle(::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING,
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
  return std::make_unique<Win32EvidenceFolder>(std::move(wide), std::move(handle));
}

}  // namespace sentor
