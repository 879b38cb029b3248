#include <string>

#include <gtest/gtest.h>

#include "watch/InboundSignals.h"

namespace sentor {
namespace {

using namespace std::string_literals;

TEST(InboundPathTest, Utf8TextUpToTheFirstNulWithinTheDeliveredBytes) {
  const std::string ko = "\xED\x94\x8C";    // one UTF-16 unit in three bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, a surrogate pair in UTF-16
  const struct {
    std::string delivered;
    PathRefusal refusal;
    std::string text;
  } cases[] = {
      {"/srv/plant\0"s, PathRefusal::None, "/srv/plant"},
      {"/srv/plant"s, PathRefusal::None, "/srv/plant"},  // no terminator delivered
      {"/a\0/b\0"s, PathRefusal::None, "/a"},
      {"\0"s, PathRefusal::None, ""},
      {"\0\xFF"s, PathRefusal::None, ""},  // what follows the terminator is not looked at
      {""s, PathRefusal::Missing, ""},
      {std::string(259, 'a') + '\0', PathRefusal::None, std::string(259, 'a')},
      {std::string(260, 'a') + '\0', PathRefusal::TooLong, ""},
      {std::string(260, 'a'), PathRefusal::TooLong, ""},
      {std::string(259, 'a') + '\0' + std::string(500, 'b'), PathRefusal::None,
       std::string(259, 'a')},
  };
  for (const auto& c : cases) {
    const AnnouncedPath p = ParseAnnouncedPathUtf8(c.delivered);
    EXPECT_EQ(p.refusal, c.refusal) << c.delivered.size();
    EXPECT_EQ(p.text, c.text) << c.delivered.size();
  }

  std::string korean;
  for (int i = 0; i < 259; ++i) korean += ko;
  EXPECT_EQ(ParseAnnouncedPathUtf8(korean).text, korean);
  EXPECT_EQ(ParseAnnouncedPathUtf8(korean + ko).refusal, PathRefusal::TooLong);
  // A character outside the BMP counts two units, as it does in the 260-unit buffer.
  EXPECT_EQ(ParseAnnouncedPathUtf8(std::string(257, 'a') + clef).refusal, PathRefusal::None);
  EXPECT_EQ(ParseAnnouncedPathUtf8(std::string(258, 'a') + clef).refusal, PathRefusal::TooLong);
}

TEST(InboundPathTest, Utf8MustBeWellFormedAndHoldNoControlCharacter) {
  for (const std::string& bad : {
           "\xC0\x80"s,          // overlong NUL
           "\xE0\x80\xAF"s,      // overlong '/'
           "/a/\x80"s,           // stray continuation byte
           "\xED\xA0\x80"s,      // a surrogate
           "\xF4\x90\x80\x80"s,  // above U+10FFFF
           "\xF5\x80\x80\x80"s,
           "/a\xE2\x82"s,        // cut off at the end of the delivered bytes
           "\xE2\x82/"s,
           "\xFF"s,
           "/a\r\n2026/01/01 00:00:00 [오류] [WATCHDOG] forged"s,  // a line of its own in the log
           "/a\tb"s,
           "/a\x7F"s,
           "/a\xC2\x85" "b"s,      // U+0085, a C1 control and a line break to some viewers
       }) {
    EXPECT_EQ(ParseAnnouncedPathUtf8(bad).refusal, PathRefusal::InvalidText) << bad;
  }
}

// What a name may hold besides letters, the marks of right-to-left text above all, is part of the
// name: taken as sent, in either encoding. Only the log line quoting it is cleaned.
TEST(InboundPathTest, FormatCharactersOfANameAreTakenAsSent) {
  for (const std::string& name : {
           "/srv/\xD7\xA4\xD7\xA8\xD7\x95\xD7\x99\xD7\xA7\xD7\x98\xE2\x80\x8F/1"s,  // Hebrew, U+200F
           "/srv/\xE2\x80\x8E" "abc"s,                 // U+200E
           "/a\xE2\x80\xA8" "b"s,                      // U+2028
           "/a\xE2\x80\xAE" "b"s,                      // U+202E
           "/a\xE2\x81\xA6" "b\xEF\xBB\xBF"s,           // U+2066, U+FEFF
       }) {
    const AnnouncedPath p = ParseAnnouncedPathUtf8(name + '\0');
    EXPECT_EQ(p.refusal, PathRefusal::None) << name;
    EXPECT_EQ(p.text, name);
  }
  const AnnouncedPath wide = ParseAnnouncedPathUtf16(u"C:\\\u05E4\u200F\\x"s);
  EXPECT_EQ(wide.refusal, PathRefusal::None);
  EXPECT_EQ(wide.text, "C:\\\xD7\xA4\xE2\x80\x8F\\x");
}

TEST(InboundPathTest, Utf16IsCountedInUnitsAndConverted) {
  const struct {
    std::u16string delivered;
    PathRefusal refusal;
    std::string text;
  } cases[] = {
      {u"D:\\Plant\\Line1.PRJ"s + u'\0', PathRefusal::None, "D:\\Plant\\Line1.PRJ"},
      {u"C:\\플랜트"s, PathRefusal::None, "C:\\\xED\x94\x8C\xEB\x9E\x9C\xED\x8A\xB8"},
      {u"\U0001D11E"s, PathRefusal::None, "\xF0\x9D\x84\x9E"},
      {u"x\0\xD800"s, PathRefusal::None, "x"},
      {u""s, PathRefusal::Missing, ""},
      {u"a\xD800"s, PathRefusal::InvalidText, ""},
      {u"\xDC00z"s, PathRefusal::InvalidText, ""},
      {u"/a\r\nforged"s, PathRefusal::InvalidText, ""},
      {std::u16string(259, u'a'), PathRefusal::None, std::string(259, 'a')},
      {std::u16string(260, u'a') + u'\0', PathRefusal::TooLong, ""},
  };
  for (const auto& c : cases) {
    const AnnouncedPath p = ParseAnnouncedPathUtf16(c.delivered);
    EXPECT_EQ(p.refusal, c.refusal) << c.delivered.size();
    EXPECT_EQ(p.text, c.text) << c.delivered.size();
  }
}

}  // namespace
}  // namespace sentor
