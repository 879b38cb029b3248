#include "platform/win32/InstallationMutex.h"

#include <cstdint>

#include "platform/win32/WideText.h"

namespace sentor {

std::wstring InstallationMutexName(std::wstring_view folder) {
  std::wstring upper(folder);
  if (!upper.empty()) ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const wchar_t unit : upper) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 0x100000001b3ull;
  }
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring name = L"Global\\Sentor-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
  return name;
}

InstallationMutex::InstallationMutex(const std::string& folder)
    : mutex_(::CreateMutexW(nullptr, FALSE, InstallationMutexName(win32::Widen(folder)).c_str())) {
  // ERROR_ACCESS_DENIED: a Sentor of another user (or an elevated one) made it, and its
  // default security does not let this one open it; it exists all the same.
  const DWORD error = ::GetLastError();
  heldByAnother_ = error == ERROR_ALREADY_EXISTS || (!mutex_ && error == ERROR_ACCESS_DENIED);
}

}  // namespace sentor
