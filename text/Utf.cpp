/*
 * Converts between UTF-8, UTF-16 and code points. The decoders read one character at an index and
 * say how many units it took; the appenders write one code point. The two functions that measure
 * text step through it by that size, and since a failed decode has size 1, they move on even
 * through broken input.
 */
#include "text/Utf.h"

namespace sentor {
namespace {

constexpr DecodedChar kInvalid{kReplacementCharacter, 1, false};

constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

DecodedChar DecodeUtf8(std::string_view s, std::size_t at, Surrogates surrogates) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t size = 0;
  char32_t c = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    size = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    size = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    size = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  // `at` lies before the end, so the subtraction cannot wrap; the test keeps the loop below from
  // reading past the text.
  if (size > s.size() - at) return kInvalid;
  for (std::size_t k = 1; k < size; ++k) {
    const auto b = static_cast<unsigned char>(s[at + k]);
    if ((b & 0xC0) != 0x80) return kInvalid;
    c = (c << 6) | (b & 0x3F);
  }
  // `min` catches overlong forms: C0 80 decodes to 0, which is below 0x80. The upper bound catches
  // F4 90 80 80, which decodes to 0x110000.
  if (c < min || c > 0x10FFFF) return kInvalid;
  if (IsSurrogate(c) && surrogates == Surrogates::Refused) return kInvalid;
  return {c, size, true};
}

DecodedChar DecodeUtf16(std::u16string_view s, std::size_t at, Surrogates surrogates) {
  const char32_t u = s[at];
  if (IsHighSurrogate(u) && at + 1 < s.size() && IsLowSurrogate(s[at + 1])) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return {0x10000 + ((u - 0xD800) << 10) + (s[at + 1] - 0xDC00), 2, true};
  }
  if (IsSurrogate(u) && surrogates == Surrogates::Refused) return kInvalid;
  return {u, 1, true};
}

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

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const DecodedChar c = DecodeUtf8(utf8, at);
    units += Utf16Units(c.codePoint);
    at += c.size;
  }
  return units;
}

std::string LimitUtf16Units(std::string_view utf8, std::size_t maxUnits) {
  std::string out;
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const DecodedChar c = DecodeUtf8(utf8, at);
    units += Utf16Units(c.codePoint);
    // Tested before appending, so no character is split: with a limit of 3, "ab" and U+1F600 count
    // 2 + 2 = 4 units, and "ab" is returned.
    if (units > maxUnits) break;
    AppendUtf8(out, c.codePoint);
    at += c.size;
  }
  return out;
}

}  // namespace sentor
