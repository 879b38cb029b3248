/*
 * Walks the text one decoded character at a time and copies it, blanks it or writes it in
 * hexadecimal.
 */
#include "text/OneLine.h"

#include "text/Utf.h"

namespace sentor {

bool IsControlLike(char32_t c) {
  return IsControlCharacter(c) || c == 0x2028 || c == 0x2029 || c == 0x200E ||
         c == 0x200F || c == 0x061C || c == 0xFEFF || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string OneLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = DecodeUtf8(text, i);
    if (!c.valid) {
      const auto byte = static_cast<unsigned char>(text[i]);
      // A failed decode has size 1, so one byte is escaped and decoding resumes at the next: 0xFF
      // gives `\xFF`.
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    } else if (IsControlLike(c.codePoint)) {
      line += ' ';
    } else {
      line.append(text.substr(i, c.size));
    }
    i += c.size;
  }
  return line;
}

}  // namespace sentor
