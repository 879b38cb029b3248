#include "platform/win32/FileIdentity.h"

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Windows.h"

namespace sentor::win32 {

std::optional<FileId> TrustedFileId(const std::wstring& path) {
  // No access asked for beyond the attributes, so a folder Sentor may only list still opens;
  // backup semantics are what lets CreateFile open a folder at all.
  const UniqueHandle opened(::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!opened || !::GetFileInformationByHandle(opened.get(), &info)) return std::nullopt;
  const FileId id{info.dwVolumeSerialNumber,
                  (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  if (id.serial == 0 || id.index == 0) return std::nullopt;
  return id;
}

std::wstring FullPathKey(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  const DWORD size =
      ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(size > 0 && size < full.size() ? size : 0);
  if (full.empty()) full = path;
  // "C:\" keeps its separator: without it the text names the current folder of drive C:.
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  if (!full.empty()) ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  return full;
}

bool SameFileOrFolder(const std::wstring& a, const std::wstring& b) {
  const std::optional<FileId> ia = TrustedFileId(a);
  const std::optional<FileId> ib = TrustedFileId(b);
  if (ia && ib) return *ia == *ib;
  const auto exists = [](const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  return exists(a) && exists(b) && FullPathKey(a) == FullPathKey(b);
}

bool SameFolderByMark(const std::wstring& a, const std::wstring& b) {
  const std::wstring name = L"\\.sentor-mark-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(::GetTickCount64());
  // Gone with the handle, however this program ends.
  const UniqueHandle mark(
      ::CreateFileW((a + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return mark && ::GetFileAttributesW((b + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace sentor::win32
