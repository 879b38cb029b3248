#include "platform/linux/WindowText.h"

#include <cstdint>

namespace sentor {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one character at `at` and moves past it; overlong forms, surrogates and values above
// U+10FFFF are invalid and consume a single byte.
char32_t DecodeOne(std::string_view s, std::size_t& at) {
  const auto b0 = static_cast<std::uint8_t>(s[at]);
  std::size_t length;
  char32_t c;
  char32_t min;
  if (b0 < 0x80) {
    ++at;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++at;
    return kReplacement;
  }
  if (at + length > s.size()) {
    ++at;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(s[at + i]);
    if ((b & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return c;
}

}  // namespace

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) AppendUtf8(out, static_cast<std::uint8_t>(c));
  return out;
}

std::string LimitUtf16Units(std::string_view utf8, std::size_t maxUnits) {
  std::string out;
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = DecodeOne(utf8, at);
    const std::size_t need = c >= 0x10000 ? 2 : 1;
    if (units + need > maxUnits) break;
    units += need;
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace sentor
