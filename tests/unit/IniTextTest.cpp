/*
 * Checks the INI rules on in-memory text, with no file involved. Two tables drive the integer
 * reads and the single-key edits; plain tests cover section listing and the conversion between
 * file bytes and text. The expected results are exact, so blanks, line endings and bytes that are
 * not valid text count as much as the values.
 */
#include <gtest/gtest.h>

#include "ini/IniEncoding.h"
#include "ini/IniText.h"

namespace sentor::ini {
namespace {

using namespace std::string_view_literals;

// `text` is a string_view so that rows with embedded NULs, written with the sv suffix, keep their
// full length.
struct IntCase {
  std::string_view text;
  const char* section;
  const char* key;
  // No row stores 77, so 77 means the default was used, while 0 means a value was found that does
  // not start with a number.
  int expected;  // read with default 77
};
// Found by GoogleTest through argument-dependent lookup; it prints the text quoted and escaped
// instead of dumping the struct's raw bytes.
void PrintTo(const IntCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class IniIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniIntTest, ReadsAsTheProfileFunctionsDo) {
  const IntCase& c = GetParam();
  // GetString finds the text and ParseInt turns it into a number, using 77 when that text is
  // empty. Digits are read up to the first other character, so 42abc gives 42 and 0x10 gives 0.
  // Overflow wraps to 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives the lowest
  // int, spelled -2147483647 - 1 because its positive literal does not fit an int.
  EXPECT_EQ(ParseInt(GetString(c.text, c.section, c.key), 77), c.expected) << c.text;
}

// Blanks around the names a caller passes are ignored, but blanks inside the brackets of a header
// are part of its name. One matching pair of quotes is removed; a lone quote stays and makes the
// number 0. A header has to begin its line: after ELF bytes on the same line it is missed, after a
// newline it is found, and leading \x1a bytes are skipped like blanks. The literal is split after
// \x7f because E and F would otherwise be read as further hex digits.
INSTANTIATE_TEST_SUITE_P(
    Table, IniIntTest,
    ::testing::Values(
        IntCase{"[WATCHDOG]\r\nTimeout=25\r\n", "WATCHDOG", "Timeout", 25},
        IntCase{"[watchdog]\ntimeout=25\n", "WATCHDOG", "Timeout", 25},
        IntCase{"  [WATCHDOG]  \n\t Timeout \t=\t 25 \t\n", "WATCHDOG", "Timeout", 25},
        IntCase{"[WATCHDOG]\nTimeout=25", " WATCHDOG ", " Timeout ", 25},
        IntCase{"[WATCHDOG]\nTimeout=\"25\"\n", "WATCHDOG", "Timeout", 25},
        IntCase{"[WATCHDOG]\nTimeout=' 25'\n", "WATCHDOG", "Timeout", 25},
        IntCase{"[WATCHDOG]\nTimeout=\"25\n", "WATCHDOG", "Timeout", 0},
        IntCase{"[WATCHDOG]\nTimeout=42abc\n", "WATCHDOG", "Timeout", 42},
        IntCase{"[WATCHDOG]\nTimeout=abc42\n", "WATCHDOG", "Timeout", 0},
        IntCase{"[WATCHDOG]\nTimeout=+7\n", "WATCHDOG", "Timeout", 7},
        IntCase{"[WATCHDOG]\nTimeout=-7\n", "WATCHDOG", "Timeout", -7},
        IntCase{"[WATCHDOG]\nTimeout=- 7\n", "WATCHDOG", "Timeout", 0},
        IntCase{"[WATCHDOG]\nTimeout=0x10\n", "WATCHDOG", "Timeout", 0},
        IntCase{"[WATCHDOG]\nTimeout=4294967297\n", "WATCHDOG", "Timeout", 1},
        IntCase{"[WATCHDOG]\nTimeout=2147483648\n", "WATCHDOG", "Timeout", -2147483647 - 1},
        IntCase{"[WATCHDOG]\nTimeout=-4294967297\n", "WATCHDOG", "Timeout", -1},
        // Empty, missing and "=" less keys give the default.
        IntCase{"[WATCHDOG]\nTimeout=\n", "WATCHDOG", "Timeout", 77},
        IntCase{"[WATCHDOG]\nTimeout=\"\"\n", "WATCHDOG", "Timeout", 77},
        IntCase{"[WATCHDOG]\nTimeout\n", "WATCHDOG", "Timeout", 77},
        IntCase{"[WATCHDOG]\nEnable=1\n", "WATCHDOG", "Timeout", 77},
        IntCase{"Timeout=5\n[WATCHDOG]\n", "WATCHDOG", "Timeout", 77},
        IntCase{"[Other]\nTimeout=5\n", "WATCHDOG", "Timeout", 77},
        IntCase{"", "WATCHDOG", "Timeout", 77},
        // The first of two equal sections counts, even when only the second has the key.
        IntCase{"[WATCHDOG]\nTimeout=1\n[Watchdog]\nTimeout=2\n", "WATCHDOG", "Timeout", 1},
        IntCase{"[WATCHDOG]\nEnable=1\n[WATCHDOG]\nTimeout=2\n", "WATCHDOG", "Timeout", 77},
        IntCase{"[WATCHDOG]\nTimeout=1\nTimeout=2\n", "WATCHDOG", "Timeout", 1},
        // Comments, brackets, blanks inside the header.
        IntCase{"[WATCHDOG]\n;Timeout=3\n#Timeout=4\nTimeout=5\n", "WATCHDOG", "Timeout", 5},
        IntCase{"[WATCHDOG] ; settings\nTimeout=5\n", "WATCHDOG", "Timeout", 5},
        IntCase{"[ WATCHDOG ]\nTimeout=5\n", "WATCHDOG", "Timeout", 77},
        IntCase{"[WATCHDOG\nTimeout=5\n", "WATCHDOG", "Timeout", 77},
        IntCase{"[WATCHDOG]\nMemory Check = 1\n", "WATCHDOG", "memory check", 1},
        // Not INI at all.
        IntCase{"\x7f" "ELF\x02\x01\x01\0\0\0[WATCHDOG]\0Timeout=9"sv, "WATCHDOG", "Timeout", 77},
        IntCase{"\x7f" "ELF\0\n[WATCHDOG]\nTimeout=9\0\n"sv, "WATCHDOG", "Timeout", 9},
        IntCase{"\x1a\x1a[WATCHDOG]\x1a\nTimeout=9\x1a\n", "WATCHDOG", "Timeout", 9}));

TEST(IniSectionTest, ListsEntriesAsTheSectionListingDoes) {
  const char* text =
      "[Recent Prject List]\r\n"
      "  Project1 = D:\\Plant\\Line1  \r\n"
      "\r\n"
      "; a comment\r\n"
      "# not a comment\r\n"
      "   just words   \r\n"
      "Path=\"quoted\"\r\n"
      "=nameless\r\n"
      "[Next]\r\n"
      "Other=1\r\n";
  // Blank lines and ; comments are dropped, while # lines and lines without = are kept. Blanks
  // around the key and value go, but quotes stay, unlike in a single-key read.
  EXPECT_EQ(GetSection(text, "recent prject list"),
            (std::vector<std::string>{"Project1=D:\\Plant\\Line1", "# not a comment", "just words",
                                      "Path=\"quoted\"", "=nameless"}));
  EXPECT_TRUE(GetSection(text, "Missing").empty());
  // A section ends at the next header, so x=1 belongs to B and A is empty.
  EXPECT_TRUE(GetSection("[A]\n[B]\nx=1\n", "A").empty());
  // The second header matches apart from case, yet its entries are not merged into the first.
  EXPECT_EQ(GetSection("[A]\nx=1\n[a]\ny=2\n", "A"), std::vector<std::string>{"x=1"});
}

// `name` becomes the test's suffix, so it must be unique and hold letters, digits or underscores,
// with no spaces.
struct WriteCase {
  const char* name;
  std::string_view before;
  const char* key;
  const char* value;
  std::string_view after;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyWhatItMust) {
  const WriteCase& c = GetParam();
  // SetString returns the whole new text, so this comparison also covers the lines that should
  // stay.
  EXPECT_EQ(SetString(c.before, "WATCHDOG", c.key, c.value), c.after);
}

// A changed line is rebuilt as key=value in the file's own key spelling, losing its blanks; an
// equal value leaves even the blanks alone. A new key goes after the section's last entry, before
// any blank or comment lines that follow. Added lines use the ending the text already has, CR LF
// when it is empty, and an unterminated last line is ended first.
INSTANTIATE_TEST_SUITE_P(
    Table, IniWriteTest,
    ::testing::Values(
        WriteCase{"KeyKeepsItsPlaceAndItsSpelling",
                  "[A]\r\nx=1\r\n[watchdog]\r\n  timeout = 10  \r\nEnable=0\r\n",
                  "Timeout", "20",
                  "[A]\r\nx=1\r\n[watchdog]\r\ntimeout=20\r\nEnable=0\r\n"},
        WriteCase{"UnchangedValueLeavesTheLine", "[WATCHDOG]\r\nTimeout = 10\r\n", "Timeout", "10",
                  "[WATCHDOG]\r\nTimeout = 10\r\n"},
        WriteCase{"NewKeyAfterTheLastEntryOfItsSection",
                  "[WATCHDOG]\r\nEnable=0\r\n\r\n; next\r\n[Project]\r\nD:\\P\r\n", "Timeout",
                  "20",
                  "[WATCHDOG]\r\nEnable=0\r\nTimeout=20\r\n\r\n; next\r\n[Project]\r\nD:\\P\r\n"},
        WriteCase{"NewKeyInAnEmptySection", "[WATCHDOG]\n[B]\n", "Enable", "1",
                  "[WATCHDOG]\nEnable=1\n[B]\n"},
        WriteCase{"NewKeyAtAnUnterminatedEnd", "[WATCHDOG]\r\nEnable=0", "Timeout", "5",
                  "[WATCHDOG]\r\nEnable=0\r\nTimeout=5\r\n"},
        WriteCase{"OnlyTheFirstOfTwoSections", "[WATCHDOG]\nA=1\n[WATCHDOG]\nTimeout=1\n",
                  "Timeout", "2", "[WATCHDOG]\nA=1\nTimeout=2\n[WATCHDOG]\nTimeout=1\n"},
        WriteCase{"NewSectionAtTheEnd", "[A]\nx=1", "Enable", "1", "[A]\nx=1\n[WATCHDOG]\nEnable=1\n"},
        WriteCase{"EmptyFileGetsCrLf", "", "Enable", "1", "[WATCHDOG]\r\nEnable=1\r\n"},
        WriteCase{"BinaryIsOnlyAppendedTo", "\x7f" "ELF\0\x01\xff\n"sv, "Enable", "1",
                  "\x7f" "ELF\0\x01\xff\n[WATCHDOG]\nEnable=1\n"sv}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniWriteTest, KeepsForeignBytesAndMixedEndingsOfOtherLines) {
  // "; 설정" in CP949, and a CR-only oddity on another line.
  const std::string before =
      "; \xBC\xB3\xC1\xA4\r\n[Project]\r\nD:\\\xC7\xC1\xB7\xCE\r\n[WATCHDOG]\r\nTimeout=10\r\nx=1\r \n";
  // Only the 10 becomes 30. The CP949 bytes pass through uninterpreted, and the odd "\r \n" after
  // x=1 is not normalised.
  const std::string after = SetString(before, "WATCHDOG", "Timeout", "30");
  EXPECT_EQ(after,
            "; \xBC\xB3\xC1\xA4\r\n[Project]\r\nD:\\\xC7\xC1\xB7\xCE\r\n[WATCHDOG]\r\nTimeout=30\r\nx=1\r \n");
}

TEST(IniEncodingTest, Utf16RoundTripsEveryUnit) {
  // BOM, "[A]\r\n", a lone high surrogate, a pair (U+1F600), "x=한" and an odd last byte.
  const std::string le("\xFF\xFE[\0A\0]\0\r\0\n\0\x00\xD8=\0\x3D\xD8\x00\xDEx\0=\0\x5C\xD5\x07", 27);
  const ProfileText p = DecodeProfileText(le);
  EXPECT_EQ(p.encoding, TextEncoding::Utf16Le);
  // The odd byte forms no unit, so it is kept apart from the text for the encoder to put back.
  EXPECT_EQ(p.trailing, "\x07");
  // The pair D83D DE00 becomes one four-byte sequence. The lone D800 becomes ED A0 80, which
  // strict UTF-8 forbids, because a replacement character could not be turned back into the same
  // unit.
  EXPECT_EQ(p.text, "[A]\r\n\xED\xA0\x80=\xF0\x9F\x98\x80x=\xED\x95\x9C");
  EXPECT_EQ(EncodeProfileText(p), le);

  const std::string be("\xFE\xFF\0[\0A\0]", 8);
  EXPECT_EQ(DecodeProfileText(be).text, "[A]");
  EXPECT_EQ(EncodeProfileText(DecodeProfileText(be)), be);

  const ProfileText bom = DecodeProfileText("\xEF\xBB\xBF[A]\nx=1\n");
  // The BOM is kept out of the text, so the first header starts its line; encoding restores it.
  EXPECT_EQ(bom.text, "[A]\nx=1\n");
  EXPECT_EQ(EncodeProfileText(bom), "\xEF\xBB\xBF[A]\nx=1\n");
  // FF FF is no byte order mark, so these bytes must come back unchanged.
  EXPECT_EQ(EncodeProfileText(DecodeProfileText("\xFF\xFF\xC7\xC1")), "\xFF\xFF\xC7\xC1");
}

}  // namespace
}  // namespace sentor::ini
