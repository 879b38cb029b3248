/*
 * Checks that OneLine turns a byte string into one line of valid UTF-8: control characters, line
 * separators and the listed direction marks become one space each, and bytes that do not form
 * valid UTF-8 are spelled out as \xNN text.
 */
#include "text/OneLine.h"

#include <gtest/gtest.h>

namespace sentor {
namespace {

using namespace std::string_literals;

TEST(OneLineTest, NamesAreQuotedAsOneLineOfValidUtf8) {
  // Some literals are split after an escape because \x takes as many hex digits as follow it:
  // \x85b would be one escape.
  const struct {
    std::string name, quoted;
  } cases[] = {
      {"plain_VORANX.DMP", "plain_VORANX.DMP"},
      {"한글 덤프.DMP", "한글 덤프.DMP"},
      {"a\r\nb\tc\x7F", "a  b c "},
      {"caf\xE9_VORANX.DMP", "caf\\xE9_VORANX.DMP"},       // Latin-1
      {"\xB0\xA1.DMP", "\\xB0\\xA1.DMP"},  // CP949 for 가
      {"cut\xE2\x82", "cut\\xE2\\x82"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", "a b c d"},
      {"\xE2\x80\xAE" "PMD.exe\xE2\x81\xA6\xE2\x81\xA9", " PMD.exe  "},
      // LRM, RLM, the Arabic letter mark and U+FEFF
      {"a\xE2\x80\x8E" "b\xE2\x80\x8F" "c\xD8\x9C" "d\xEF\xBB\xBF" "e", "a b c d e"},
      {"\xE2\x80\xAF\xE2\x81\xA5", "\xE2\x80\xAF\xE2\x81\xA5"},  // neighbours are kept
      {"\xE2\x80\x8D\xD8\x9B\xEF\xBB\xBE", "\xE2\x80\x8D\xD8\x9B\xEF\xBB\xBE"},
      {"nul\0in"s, "nul in"},
  };
  for (const auto& c : cases) EXPECT_EQ(OneLine(c.name), c.quoted) << c.name;
}

}  // namespace
}  // namespace sentor
