/*
 * Reads and writes a settings file through Win32's private-profile functions. Each method widens
 * its arguments, makes the system call on the path it was given and narrows what comes back, so no
 * state is shared and calls may come in any order.
 */
#include "platform/win32/Win32Profile.h"

#include "platform/win32/Windows.h"

#include "platform/win32/WideText.h"

namespace sentor {

using win32::Narrow;
using win32::Widen;

int Win32Profile::GetProfileInt(const std::string& section, const std::string& key,
                                int defaultValue, const std::string& path) {
  return static_cast<int>(::GetPrivateProfileIntW(Widen(section).c_str(), Widen(key).c_str(),
                                                  defaultValue, Widen(path).c_str()));
}

std::vector<std::string> Win32Profile::GetProfileSection(const std::string& section,
                                                         const std::string& path) {
  // The listing is "key=value\0key=value\0\0". When it does not fit, the call cuts it and
  // returns the buffer size less two; the buffer then grows until the whole section fits.
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = 0;
  for (;;) {
    n = ::GetPrivateProfileSectionW(Widen(section).c_str(), buffer.data(),
                                    static_cast<DWORD>(buffer.size()), Widen(path).c_str());
    // A cut listing fills all but two characters: with 260, n is 258 and 258 + 2 is not below 260.
    // The size then goes 1040, 4160, 16640, 66560, and that last read is kept whatever it holds.
    if (n + 2 < buffer.size() || buffer.size() >= 65536) break;
    buffer.assign(buffer.size() * 4, L'\0');
  }
  std::vector<std::string> entries;
  // For "a=1\0b=2\0" n is 8: the entries start at 0 and 4, and at 8 the loop ends.
  for (std::size_t at = 0; at < n;) {
    const std::size_t end = buffer.find(L'\0', at);
    if (end == std::wstring::npos || end == at) break;
    entries.push_back(Narrow(std::wstring_view(buffer).substr(at, end - at)));
    at = end + 1;
  }
  return entries;
}

bool Win32Profile::WriteProfileString(const std::string& section, const std::string& key,
                                      const std::string& value, const std::string& path) {
  return ::WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                      Widen(value).c_str(), Widen(path).c_str()) != FALSE;
}

}  // namespace sentor
