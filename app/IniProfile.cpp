/*
 * Answers without touching a file: an integer read returns the caller's default, a section read
 * lists no entries, and a write stores nothing and reports false.
 */
#include "app/IniProfile.h"

// Placeholder until the INI reader and writer land.
namespace sentor {
int IniProfile::GetProfileInt(const std::string&, const std::string&, int defaultValue,
                              const std::string&) {
  return defaultValue;
}
std::vector<std::string> IniProfile::GetProfileSection(const std::string&, const std::string&) {
  return {};
}
bool IniProfile::WriteProfileString(const std::string&, const std::string&, const std::string&,
                                    const std::string&) {
  return false;
}
}  // namespace sentor
