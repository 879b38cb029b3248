#include "platform/win32/Win32FileSystem.h"

#include "platform/win32/Windows.h"

#include <io.h>

#include "platform/NativeFileSystem.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileIdentity.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideText.h"

namespace sentor {
namespace {

using win32::LastErrorText;
using win32::Narrow;
using win32::UniqueFind;
using win32::UniqueHandle;
using win32::Widen;

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::string DirectoryPart(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

Time64 FileTimeToTime64(std::uint32_t low, std::uint32_t high) {
  constexpr std::int64_t kEpochDifference = 11'644'473'600;  // seconds from 1601 to 1970
  const std::uint64_t steps = (static_cast<std::uint64_t>(high) << 32) | low;
  return static_cast<Time64>(steps / 10'000'000) - kEpochDifference;
}

bool Win32FileSystem::Exists(const std::string& path) {
  return _waccess_s(Widen(path).c_str(), 0) == 0;
}

bool Win32FileSystem::AppendExclusive(const std::string& path, std::string_view bytes) {
  // Sharing read only: the open fails with a sharing violation while another program has the
  // file open for writing, and no writer can open it while this line is written; a viewer that
  // follows the log (reading, sharing read and write) neither stops the line nor is stopped.
  // OPEN_ALWAYS creates the file, never its folder.
  UniqueHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(file.get(), zero, nullptr, FILE_END)) return false;
  return WriteAll(file.get(), bytes);
}

std::vector<FoundFile> Win32FileSystem::FindFiles(const std::string& pattern) {
  std::vector<FoundFile> found;
  WIN32_FIND_DATAW data{};
  UniqueFind search(::FindFirstFileW(Widen(pattern).c_str(), &data));
  if (!search) return found;
  const std::string directory = DirectoryPart(pattern);
  do {
    FoundFile file;
    file.name = Narrow(data.cFileName);
    file.path = directory + file.name;
    file.dots = file.name == "." || file.name == "..";
    file.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    file.hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    file.lastWrite =
        FileTimeToTime64(data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime);
    found.push_back(std::move(file));
  } while (::FindNextFileW(search.get(), &data));
  return found;
}

namespace {

// Readers let the runtime go on writing and replacing its own settings file. Only a file on a
// disk is read: a read from a named pipe or a device (`\\.\pipe\x`, COM1) can wait for ever.
UniqueHandle OpenDiskFile(const std::string& path) {
  UniqueHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file && ::GetFileType(file.get()) != FILE_TYPE_DISK) return UniqueHandle();
  return file;
}

}  // namespace

std::optional<std::string> Win32FileSystem::ReadFile(const std::string& path) {
  const UniqueHandle file = OpenDiskFile(path);
  if (!file) return std::nullopt;
  std::string content;
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    content.append(chunk, got);
  }
  return content;
}

std::optional<std::string> Win32FileSystem::ReadFileStart(const std::string& path,
                                                          std::size_t limit) {
  const UniqueHandle file = OpenDiskFile(path);
  if (!file) return std::nullopt;
  std::string content(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const DWORD want = limit - got > 0x10000 ? 0x10000 : static_cast<DWORD>(limit - got);
    DWORD n = 0;
    if (!::ReadFile(file.get(), content.data() + got, want, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    got += n;
  }
  content.resize(got);
  return content;
}

// The volume and the file index name a file or folder whatever path reaches it; where the file
// system gives none, the full path does. Two folders that still differ are asked once more with
// a mark made in `b` for the moment: Wine reports for one folder the serial number of whichever
// drive letter the path goes through (Z:, a letter mapped to it), and a fresh letter's as 0.
bool Win32FileSystem::SameFile(const std::string& a, const std::string& b) {
  const std::wstring wa = Widen(a);
  const std::wstring wb = Widen(b);
  if (win32::SameFileOrFolder(wa, wb)) return true;
  const auto folder = [](const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  return folder(wa) && folder(wb) && win32::SameFolderByMark(wb, wa);
}

namespace {

// The temporary file sits in the same folder, so MoveFileExW renames within one volume and the
// replacement is a single step. On failure `why` names the call that failed.
bool ReplaceThroughTemporary(const std::string& path, std::string_view bytes, bool flush,
                             std::string& why) {
  std::wstring folder = Widen(DirectoryPart(path));
  if (folder.empty()) folder = L".";
  wchar_t temp[MAX_PATH + 16] = {};
  if (::GetTempFileNameW(folder.c_str(), L"snt", 0, temp) == 0) {
    why = LastErrorText("GetTempFileNameW");
    return false;
  }
  const char* failed = nullptr;
  {
    UniqueHandle file(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    failed = !file                                      ? "CreateFileW"
             : !WriteAll(file.get(), bytes)             ? "WriteFile"
             : flush && !::FlushFileBuffers(file.get()) ? "FlushFileBuffers"
                                                        : nullptr;
  }
  const DWORD through = flush ? MOVEFILE_WRITE_THROUGH : 0;
  if (failed == nullptr &&
      ::MoveFileExW(temp, Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | through)) {
    return true;
  }
  why = LastErrorText(failed != nullptr ? failed : "MoveFileExW");
  ::DeleteFileW(temp);
  return false;
}

}  // namespace

bool Win32FileSystem::ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string why;
  return ReplaceThroughTemporary(path, bytes, true, why);
}

// Windows has no FIFO at a file path: only a folder is refused here (a device name cannot be the
// target of a rename).
bool Win32FileSystem::PublishFile(const std::string& path, std::string_view bytes,
                                  std::string& why) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    why = "a folder";
    return false;
  }
  return ReplaceThroughTemporary(path, bytes, false, why);
}

std::unique_ptr<FileSystem> MakeNativeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace sentor
