// Reading a settings file of any content: decoding its bytes and encoding them again gives the
// same bytes, and the section listing and the single-key lookup agree with each other.
#include <cstddef>
#include <cstdint>

#include "ini/IniEncoding.h"
#include "ini/IniText.h"
#include "fuzz/FuzzSupport.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view WithoutQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

void CheckSection(std::string_view text, std::string_view section) {
  const std::vector<std::string> entries = sentor::ini::GetSection(text, section);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    const std::size_t eq = entry.find('=');
    const std::string_view name = entry.substr(0, eq);
    // The lookup finds the first entry of that name; later ones are shadowed.
    bool shadowed = false;
    for (std::size_t k = 0; k < i && !shadowed; ++k)
      shadowed = SameName(std::string_view(entries[k]).substr(0, entries[k].find('=')), name);
    if (shadowed) continue;
    const auto value = sentor::ini::GetString(text, section, name);
    FUZZ_CHECK(value.has_value());
    const std::string_view expected =
        eq == std::string_view::npos ? std::string_view() : WithoutQuotes(entry.substr(eq + 1));
    FUZZ_CHECK(*value == expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const sentor::ini::ProfileText profile = sentor::ini::DecodeProfileText(bytes);
  FUZZ_CHECK(sentor::ini::EncodeProfileText(profile) == bytes);

  CheckSection(profile.text, "WATCHDOG");
  CheckSection(profile.text, "Recent Prject List");
  for (const char* key : {"Enable", "Timeout", "Memory Check", "Memory Threshold"})
    (void)sentor::ini::ParseInt(sentor::ini::GetString(profile.text, "WATCHDOG", key), 7);
  return 0;
}
