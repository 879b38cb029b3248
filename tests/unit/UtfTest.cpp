/*
 * Checks the decoding, encoding, measuring and cutting of UTF-8 and UTF-16 text through tables of
 * cases, most of them at the limits of a form. Decoding is tried in two modes, which differ only
 * in whether a lone surrogate is refused or carried through. The length and cut functions count
 * UTF-16 units while working on UTF-8 strings, and each invalid byte counts as one replacement
 * character.
 */
#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "text/Utf.h"

namespace sentor {
namespace {

using namespace std::string_literals;

constexpr char32_t kBad = kReplacementCharacter;

// The input size is not compared; it is only printed on failure, to help find the table row.
void ExpectDecoded(const DecodedChar& got, const DecodedChar& want, std::size_t inputSize) {
  EXPECT_EQ(got.codePoint, want.codePoint) << inputSize;
  EXPECT_EQ(got.size, want.size) << inputSize;
  EXPECT_EQ(got.valid, want.valid) << inputSize;
}

// A refused sequence always has size 1, however long it looked, so reading resumes at the very
// next byte. In E2 82 followed by a slash, the slash is therefore not swallowed.
TEST(UtfTest, DecodeUtf8OneCharacter) {
  // `carried` is as WTF-8 reads it, which differs from strict UTF-8 only for a surrogate.
  const struct {
    // The s suffix on the literals keeps an embedded NUL: as a plain C string the second case
    // would be empty.
    std::string bytes;
    DecodedChar strict;
    DecodedChar carried;
  } cases[] = {
      {"A"s, {U'A', 1, true}, {U'A', 1, true}},
      {"\0"s, {0, 1, true}, {0, 1, true}},
      {"\xC3\xA9"s, {0xE9, 2, true}, {0xE9, 2, true}},
      {"\xED\x94\x8C"s, {0xD50C, 3, true}, {0xD50C, 3, true}},
      {"\xEF\xBF\xBF"s, {0xFFFF, 3, true}, {0xFFFF, 3, true}},
      {"\xF0\x9D\x84\x9E"s, {0x1D11E, 4, true}, {0x1D11E, 4, true}},
      {"\xF4\x8F\xBF\xBF"s, {0x10FFFF, 4, true}, {0x10FFFF, 4, true}},
      {"\xED\xA0\x80"s, {kBad, 1, false}, {0xD800, 3, true}},
      {"\xED\xBF\xBF"s, {kBad, 1, false}, {0xDFFF, 3, true}},
      {"\xC0\x80"s, {kBad, 1, false}, {kBad, 1, false}},          // overlong NUL
      {"\xC1\xBF"s, {kBad, 1, false}, {kBad, 1, false}},          // overlong
      {"\xE0\x9F\xBF"s, {kBad, 1, false}, {kBad, 1, false}},      // overlong
      {"\xF0\x8F\xBF\xBF"s, {kBad, 1, false}, {kBad, 1, false}},  // overlong
      {"\xF4\x90\x80\x80"s, {kBad, 1, false}, {kBad, 1, false}},  // above U+10FFFF
      {"\xF5\x80\x80\x80"s, {kBad, 1, false}, {kBad, 1, false}},
      {"\xF8\x88\x80\x80\x80"s, {kBad, 1, false}, {kBad, 1, false}},
      {"\x80"s, {kBad, 1, false}, {kBad, 1, false}},              // stray continuation
      {"\xFF"s, {kBad, 1, false}, {kBad, 1, false}},
      {"\xE2\x82"s, {kBad, 1, false}, {kBad, 1, false}},          // cut short
      {"\xE2\x82/"s, {kBad, 1, false}, {kBad, 1, false}},
      {"\xF0\x9D\x84"s, {kBad, 1, false}, {kBad, 1, false}},
  };
  for (const auto& c : cases) {
    for (const auto& [mode, want] : {std::pair{Surrogates::Refused, c.strict},
                                     std::pair{Surrogates::Carried, c.carried}}) {
      ExpectDecoded(DecodeUtf8(c.bytes, 0, mode), want, c.bytes.size());
    }
  }
  // A character is read where it starts, and only up to the end of the view.
  EXPECT_EQ(DecodeUtf8("ab\xC3\xA9", 2).codePoint, 0xE9u);
  // The literal holds both bytes but the view ends after the first. A decoder that read past the
  // view would find a valid character here.
  EXPECT_FALSE(DecodeUtf8(std::string_view("\xC3\xA9", 1), 0).valid);
}

// A proper pair decodes to one character of two units in both modes: U+1D11E is D834 DD1E. An
// unpaired half takes one unit, so the unit after it is read afresh.
TEST(UtfTest, DecodeUtf16OneCharacter) {
  const struct {
    std::u16string units;
    DecodedChar strict;
    DecodedChar carried;
  } cases[] = {
      {u"A"s, {U'A', 1, true}, {U'A', 1, true}},
      {u"\xD55C"s, {0xD55C, 1, true}, {0xD55C, 1, true}},
      {u"\U0001D11E"s, {0x1D11E, 2, true}, {0x1D11E, 2, true}},
      {u"\xDBFF\xDFFF"s, {0x10FFFF, 2, true}, {0x10FFFF, 2, true}},
      {u"\xD800"s, {kBad, 1, false}, {0xD800, 1, true}},       // high at the end
      {u"\xD800z"s, {kBad, 1, false}, {0xD800, 1, true}},      // high before no low
      {u"\xD800\xD800"s, {kBad, 1, false}, {0xD800, 1, true}},
      {u"\xDC00\xD800"s, {kBad, 1, false}, {0xDC00, 1, true}},  // low first
  };
  for (const auto& c : cases) {
    for (const auto& [mode, want] : {std::pair{Surrogates::Refused, c.strict},
                                     std::pair{Surrogates::Carried, c.carried}}) {
      ExpectDecoded(DecodeUtf16(c.units, 0, mode), want, c.units.size());
    }
  }
}

// The values sit on either side of each change in length: 7F is the last with one UTF-8 byte, 7FF
// the last with two, and 10000 the first that needs four bytes and two UTF-16 units.
TEST(UtfTest, EncodeAndMeasureEachForm) {
  const struct {
    char32_t codePoint;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {0, "\0"s, u"\0"s},
      {0x7F, "\x7F", u"\x7F"},
      {0x80, "\xC2\x80", u"\x80"},
      {0x7FF, "\xDF\xBF", u"\x7FF"},
      {0x800, "\xE0\xA0\x80", u"\x800"},
      {0xD800, "\xED\xA0\x80", u"\xD800"},  // a lone surrogate keeps its value (WTF-8)
      {0xFFFD, "\xEF\xBF\xBD", u"\xFFFD"},
      {0x10000, "\xF0\x90\x80\x80", u"\xD800\xDC00"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  for (const auto& c : cases) {
    std::string utf8;
    AppendUtf8(utf8, c.codePoint);
    EXPECT_EQ(utf8, c.utf8) << static_cast<std::uint32_t>(c.codePoint);
    std::u16string utf16;
    AppendUtf16(utf16, c.codePoint);
    EXPECT_EQ(utf16, c.utf16) << static_cast<std::uint32_t>(c.codePoint);
    // The measured size must agree with what AppendUtf16 really wrote, since a length computed
    // without encoding is only useful if both match.
    EXPECT_EQ(Utf16Units(c.codePoint), c.utf16.size()) << static_cast<std::uint32_t>(c.codePoint);
  }
}

// Units are neither bytes nor characters: the three Hangul syllables take nine bytes but three
// units, while the clef is one character of two units.
TEST(UtfTest, LengthAndCutInUtf16Units) {
  const std::string clef = "\xF0\x9D\x84\x9E";  // two units
  const struct {
    std::string utf8;
    std::size_t length;
    // With a limit of 2, "a" uses one unit and the clef would need two more, so the cut stops at
    // one unit and leaves the other unused.
    std::size_t maxUnits;
    std::string cut;
  } cases[] = {
      {"", 0, 0, ""},
      {"abc", 3, 2, "ab"},
      {"런타임", 3, 3, "런타임"},
      {"a" + clef, 3, 2, "a"},  // the pair is never split
      {"a" + clef + "b", 4, 3, "a" + clef},
      {"a\x80z", 3, 2, "a\xEF\xBF\xBD"},              // each invalid byte: one unit, U+FFFD
      {"\xED\xA0\x80", 3, 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is invalid
      {"\xE2\x82", 2, 9, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16Length(c.utf8), c.length) << c.utf8;
    // The result is not always a prefix of the input: even when the limit of 9 exceeds the length
    // of 2, the two invalid bytes come back as replacement characters.
    EXPECT_EQ(LimitUtf16Units(c.utf8, c.maxUnits), c.cut) << c.utf8;
  }
}

}  // namespace
}  // namespace sentor
