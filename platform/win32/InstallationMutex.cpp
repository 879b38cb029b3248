#include "platform/win32/InstallationMutex.h"

#include <cstdint>

#include "platform/win32/WideText.h"

namespace sentor {
namespace {

constexpr wchar_t kPrefix[] = L"Global\\Sentor-";

void AppendHex(std::wstring& out, std::uint64_t value, int digits) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::optional<std::wstring> FolderIdentityMutexName(const std::wstring& folder) {
  // No access asked for beyond the attributes, so a folder Sentor may only list still opens;
  // backup semantics are what lets CreateFile open a folder at all.
  const win32::UniqueHandle opened(::CreateFileW(
      folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!opened || !::GetFileInformationByHandle(opened.get(), &info)) return std::nullopt;
  const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  // Some network redirectors report no file index at all.
  if (index == 0) return std::nullopt;
  std::wstring name = kPrefix;
  AppendHex(name, info.dwVolumeSerialNumber, 8);
  name += L'-';
  AppendHex(name, index, 16);
  return name;
}

std::wstring FolderTextMutexName(std::wstring_view folder) {
  std::wstring upper(folder);
  if (!upper.empty()) ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const wchar_t unit : upper) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 0x100000001b3ull;
  }
  std::wstring name = kPrefix;
  AppendHex(name, hash, 16);
  return name;
}

std::wstring InstallationMutexName(const std::wstring& folder) {
  if (std::optional<std::wstring> identity = FolderIdentityMutexName(folder)) return *identity;
  return FolderTextMutexName(folder);
}

InstallationMutex::InstallationMutex(const std::string& folder)
    : name_(InstallationMutexName(win32::Widen(folder))),
      mutex_(::CreateMutexW(nullptr, FALSE, name_.c_str())) {
  // ERROR_ACCESS_DENIED: a Sentor of another user (or an elevated one) made it, and its
  // default security does not let this one open it; it exists all the same.
  const DWORD error = ::GetLastError();
  heldByAnother_ = error == ERROR_ALREADY_EXISTS || (!mutex_ && error == ERROR_ACCESS_DENIED);
}

}  // namespace sentor
