#include "platform/win32/InstallationMutex.h"

#include <cstdint>

#include "platform/win32/FileIdentity.h"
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
  const std::optional<win32::FileId> id = win32::TrustedFileId(folder);
  if (!id) return std::nullopt;
  std::wstring name = kPrefix;
  AppendHex(name, id->serial, 8);
  name += L'-';
  AppendHex(name, id->index, 16);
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
  return FolderTextMutexName(win32::FullPathKey(folder));
}

namespace {

// Shared with nobody: a second open, through whatever path, fails with a sharing violation for
// as long as this handle lives, and the system closes it (and deletes the file) however the
// process ends.
win32::UniqueHandle OpenLockFile(const std::wstring& folder, bool& heldByAnother) {
  const std::wstring path = folder + L"\\" + std::wstring(kInstallationLockName);
  win32::UniqueHandle file(::CreateFileW(
      path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  // Any other failure (a folder Sentor may not write to) leaves the mutex alone to decide.
  heldByAnother = !file && ::GetLastError() == ERROR_SHARING_VIOLATION;
  return file;
}

}  // namespace

bool InstallationLockHeld(const std::wstring& folder) {
  const std::wstring path = folder + L"\\" + std::wstring(kInstallationLockName);
  // Read access, since an open for the attributes alone passes every sharing check; every
  // sharing allowed, so only a holder that shares nothing makes it fail.
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const win32::UniqueHandle probe(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return !probe && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

InstallationMutex::InstallationMutex(const std::string& folder)
    : name_(InstallationMutexName(win32::Widen(folder))),
      mutex_(::CreateMutexW(nullptr, FALSE, name_.c_str())) {
  // ERROR_ACCESS_DENIED: a Sentor of another user (or an elevated one) made it, and its
  // default security does not let this one open it; it exists all the same.
  const DWORD error = ::GetLastError();
  heldByAnother_ = error == ERROR_ALREADY_EXISTS || (!mutex_ && error == ERROR_ACCESS_DENIED);
  // The mutex's name depends on the path where the file system gives no identity that every
  // path shares (a bind mount, a drive letter mapped later under Wine); the lock file is reached
  // by every path.
  if (!heldByAnother_) lock_ = OpenLockFile(win32::Widen(folder), heldByAnother_);
}

}  // namespace sentor
