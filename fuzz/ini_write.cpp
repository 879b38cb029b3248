// Saving one key into a settings file of any content, through the same profile code the dialog's
// Save uses: the encoding stays, every line other than the key's own (or the lines added for it)
// keeps each of its bytes, the key reads back as written, the other keys keep their values, and
// a second identical write changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "ini/IniEncoding.h"
#include "ini/IniProfile.h"
#include "ini/IniText.h"
#include "fuzz/FuzzSupport.h"

namespace {

using sentor::fuzz::LinesWithEndings;

constexpr const char* kPath = "/opt/voran/VoranX.ini";
constexpr const char* kSections[] = {"WATCHDOG", "watchdog", "Project", "New Section"};
constexpr const char* kKeys[] = {"Enable", "Timeout", "Memory Check", "Memory Threshold", "timeout"};

bool IsLineEnd(std::string_view s) { return s == "\n" || s == "\r\n"; }

// The blanks of the profile functions, ^Z included; line breaks cannot reach a write.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A line the write may add or rewrite: the file's unterminated last line now ended so that a new
// line can follow it, a section header, or an entry holding the value.
bool IsWrittenLine(std::string_view line, std::string_view section, std::string_view value,
                   std::string_view oldLine) {
  if (!oldLine.empty() && oldLine.back() != '\n' && line.starts_with(oldLine) &&
      IsLineEnd(line.substr(oldLine.size())))
    return true;
  // A key rewritten on the unterminated last line stays without an ending.
  std::string_view body = line;
  if (body.ends_with('\n')) body.remove_suffix(body.ends_with("\r\n") ? 2 : 1);
  if (body.starts_with('[') && body.ends_with(']') &&
      body.find(Trim(section)) != std::string_view::npos)
    return true;
  // The key may itself hold "=", so the value is what follows the last one written.
  const std::string_view v = TrimLeft(value);
  return body.size() > v.size() && body.ends_with(v) && body[body.size() - v.size() - 1] == '=';
}

void CheckLines(std::string_view before, std::string_view after, const std::string& section,
                const std::string& value, bool exactText) {
  const auto oldLines = LinesWithEndings(before), newLines = LinesWithEndings(after);
  std::size_t prefix = 0;
  while (prefix < oldLines.size() && prefix < newLines.size() &&
         oldLines[prefix] == newLines[prefix])
    ++prefix;
  std::size_t suffix = 0;
  while (suffix + prefix < oldLines.size() && suffix + prefix < newLines.size() &&
         oldLines[oldLines.size() - 1 - suffix] == newLines[newLines.size() - 1 - suffix])
    ++suffix;
  const std::size_t oldChanged = oldLines.size() - prefix - suffix;
  const std::size_t newChanged = newLines.size() - prefix - suffix;
  // At most one line of the file is touched: the key's own, or an unterminated last line.
  FUZZ_CHECK(oldChanged <= 1);
  // At most the ended last line, a section header and the key.
  FUZZ_CHECK(newChanged <= 3);
  if (!exactText) return;
  const std::string_view oldLine = oldChanged == 1 ? oldLines[prefix] : std::string_view();
  for (std::size_t i = prefix; i < prefix + newChanged; ++i)
    FUZZ_CHECK(IsWrittenLine(newLines[i], section, value, oldLine));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool plain = in.ConsumeBool();
  std::string section, key, value;
  if (plain) {
    section = in.PickValueInArray(kSections);
    key = in.PickValueInArray(kKeys);
    value = std::to_string(in.ConsumeIntegralInRange<int>(-5, 1000));
  } else {
    section = in.ConsumeRandomLengthString(24);
    key = in.ConsumeRandomLengthString(24);
    value = in.ConsumeRandomLengthString(24);
  }
  const std::string file = in.ConsumeRemainingBytesAsString();

  sentor::fuzz::MemoryFileSystem files;
  files.files[kPath] = file;
  sentor::IniProfile profile(files);
  if (!profile.WriteProfileString(section, key, value, kPath)) {
    FUZZ_CHECK(files.files[kPath] == file);
    FUZZ_CHECK((section + key + value).find_first_of(std::string_view("\r\n\0", 3)) !=
               std::string::npos);
    return 0;
  }
  const std::string after = files.files[kPath];

  const auto oldText = sentor::ini::DecodeProfileText(file);
  const auto newText = sentor::ini::DecodeProfileText(after);
  FUZZ_CHECK(oldText.encoding == newText.encoding);
  FUZZ_CHECK(oldText.trailing == newText.trailing);
  // Text written into a UTF-16 file is converted; bytes that are not UTF-8 cannot stay as they were.
  const bool exactText = oldText.encoding == sentor::ini::TextEncoding::Bytes ||
                         oldText.encoding == sentor::ini::TextEncoding::Utf8Bom ||
                         (sentor::fuzz::DecodeUtf8(section) && sentor::fuzz::DecodeUtf8(key) &&
                          sentor::fuzz::DecodeUtf8(value));
  CheckLines(oldText.text, newText.text, section, value, exactText);

  if (!plain) return 0;
  FUZZ_CHECK(sentor::ini::GetString(newText.text, section, key) == value);
  for (const char* other : kKeys) {
    if (SameName(other, key)) continue;
    FUZZ_CHECK(sentor::ini::GetString(oldText.text, section, other) ==
               sentor::ini::GetString(newText.text, section, other));
  }
  FUZZ_CHECK(profile.WriteProfileString(section, key, value, kPath));
  FUZZ_CHECK(files.files[kPath] == after);
  return 0;
}
