#pragma once
// UTF-8 and UTF-16, one character at a time. The core holds UTF-8; the limits Windows sets in
// UTF-16 units (a 260-unit path, a 256-unit title buffer) are measured with these.
#include <cstddef>
#include <string>
#include <string_view>

namespace sentor {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// What a lone surrogate is. RFC 3629 refuses it in UTF-8 and well-formed UTF-16 has none;
// WTF-8 carries it as a character of its own, so that any sequence of 16-bit units goes to bytes
// and back unchanged.
enum class Surrogates { Refused, Carried };

struct DecodedChar {
  char32_t codePoint;  // kReplacementCharacter when not valid
  std::size_t size;    // code units taken; an invalid one takes a single unit
  bool valid;
};

// The character that starts at `at` (before the end of `s`). Overlong forms, values above
// U+10FFFF, sequences cut short and stray continuation bytes are invalid.
DecodedChar DecodeUtf8(std::string_view s, std::size_t at,
                       Surrogates surrogates = Surrogates::Refused);
DecodedChar DecodeUtf16(std::u16string_view s, std::size_t at,
                        Surrogates surrogates = Surrogates::Refused);

void AppendUtf8(std::string& out, char32_t codePoint);
void AppendUtf16(std::u16string& out, char32_t codePoint);

constexpr std::size_t Utf16Units(char32_t codePoint) { return codePoint >= 0x10000 ? 2 : 1; }

// Number of UTF-16 units the UTF-8 text takes (invalid bytes count as one unit each).
std::size_t Utf16Length(std::string_view utf8);

// Valid UTF-8 of at most `maxUnits` UTF-16 units: invalid sequences become U+FFFD, and a
// character whose surrogate pair would not fit whole is left out.
std::string LimitUtf16Units(std::string_view utf8, std::size_t maxUnits);

}  // namespace sentor
