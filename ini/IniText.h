#pragma once
// The INI text form as the Windows profile functions read and write it, on text already decoded
// to 8-bit units (see IniEncoding.h). Every function here is pure: no file is touched.
//
// Reading follows GetPrivateProfileStringW / GetPrivateProfileIntW / GetPrivateProfileSectionW:
// names match without regard to ASCII letter case, the first of two equal sections is the one
// that counts, values are trimmed and lose one pair of surrounding quotes. Writing follows
// WritePrivateProfileStringW, except that it changes only the one line it must (or inserts one):
// every other byte of the file stays as it was.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sentor::ini {

// The value of `key` in `section`, trimmed, one pair of matching quotes ('' or "") removed;
// nullopt when the section or the key is missing. A key line without "=" has an empty value.
std::optional<std::string> GetString(std::string_view text, std::string_view section,
                                     std::string_view key);

// The integer reading of a value: optional blanks, an optional sign, then the leading decimal
// digits, wrapping modulo 2^32. A missing or empty value gives `defaultValue`.
int ParseInt(const std::optional<std::string>& value, int defaultValue);

// The entries of `section` in file order: "name=value" (blanks around "=" removed) or the trimmed
// line when it has no "="; blank lines and lines starting with ";" are left out.
std::vector<std::string> GetSection(std::string_view text, std::string_view section);

// `text` with `key` in `section` set to `value`: the key's line becomes "name=value" in place; a
// new key goes after the last entry of its section, a new section at the end of the text.
std::string SetString(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace sentor::ini
