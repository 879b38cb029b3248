#include "ini/IniProfile.h"

#include "ini/IniEncoding.h"
#include "ini/IniText.h"

namespace sentor {
namespace {

// A line break would split the entry into lines of its own choosing, and a NUL ends the text on
// Windows; neither can stand in a name or a value.
bool FitsOnOneLine(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

int IniProfile::GetProfileInt(const std::string& section, const std::string& key, int defaultValue,
                              const std::string& path) {
  const std::optional<std::string> bytes = files_.ReadFile(path);
  if (!bytes) return defaultValue;
  const ini::ProfileText profile = ini::DecodeProfileText(*bytes);
  return ini::ParseInt(ini::GetString(profile.text, section, key), defaultValue);
}

std::vector<std::string> IniProfile::GetProfileSection(const std::string& section,
                                                       const std::string& path) {
  const std::optional<std::string> bytes = files_.ReadFile(path);
  if (!bytes) return {};
  return ini::GetSection(ini::DecodeProfileText(*bytes).text, section);
}

bool IniProfile::WriteProfileString(const std::string& section, const std::string& key,
                                    const std::string& value, const std::string& path) {
  if (!FitsOnOneLine(section) || !FitsOnOneLine(key) || !FitsOnOneLine(value)) return false;
  std::optional<std::string> bytes = files_.ReadFile(path);
  // A file that exists but cannot be read must not be replaced by one holding only this key.
  if (!bytes) {
    if (files_.Exists(path)) return false;
    bytes.emplace();
  }
  ini::ProfileText profile = ini::DecodeProfileText(*bytes);
  std::string changed = ini::SetString(profile.text, section, key, value);
  if (changed == profile.text) return true;
  profile.text = std::move(changed);
  return files_.ReplaceFile(path, ini::EncodeProfileText(profile));
}

}  // namespace sentor
