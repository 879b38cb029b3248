/*
 * Feeds literal /proc text to the Linux parsers and compares what they extract, so the results do
 * not depend on the machine's live processes. Parsers whose text may be unusable answer with an
 * empty optional, which the tests keep apart from a found but empty or zero value. Further tests
 * judge whether a process belongs to the installation, and turn window text into UTF-8 of bounded
 * length. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/linux/ProcText.h"
#include "platform/linux/ProcessIdentity.h"
#include "platform/linux/WindowText.h"

namespace sentor {
namespace {

using namespace std::string_literals;

// The load is the used share of the total: (8000000 - 2000000) / 8000000 = 75%. MemAvailable is
// preferred to MemFree, which would give 93 here. The kB figures come back as bytes, hence the
// factor 1024.
TEST(ProcTextTest, MemInfoLoadTotalAndAvailable) {
  const auto status = proc::ParseMemInfo(
      "MemTotal:        8000000 kB\n"
      "MemFree:          500000 kB\n"
      "MemAvailable:    2000000 kB\n"
      "Buffers:          100000 kB\n");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->load, 75u);
  EXPECT_EQ(status->totalPhys, 8000000ull * 1024);
  EXPECT_EQ(status->availPhys, 2000000ull * 1024);
}

// Without MemAvailable, MemFree stands in: (1000 - 333) / 1000 is 66.7%, cut to 66. With neither
// of them, or with no total, there is no result. The huge total is 2^54 + 1 kB, whose byte count
// would wrap round to 1024.
TEST(ProcTextTest, MemInfoEdges) {
  // Kernels before 3.14 have no MemAvailable.
  const auto old = proc::ParseMemInfo("MemTotal: 1000 kB\nMemFree: 333 kB\n");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->load, 66u);  // truncated, as dwMemoryLoad
  // A key that merely begins like another must not be taken for it.
  const auto prefixed = proc::ParseMemInfo("MemTotalX: 5 kB\nMemTotal: 100 kB\nMemAvailable: 100 kB\n");
  ASSERT_TRUE(prefixed);
  EXPECT_EQ(prefixed->load, 0u);
  // Figures that do not add up never give a load above 100 or wrap around.
  const auto odd = proc::ParseMemInfo("MemTotal: 100 kB\nMemAvailable: 200 kB\n");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->load, 0u);
  EXPECT_FALSE(proc::ParseMemInfo("MemFree: 10 kB\n"));
  // A total of zero would be the divisor of the load.
  EXPECT_FALSE(proc::ParseMemInfo("MemTotal: 0 kB\nMemFree: 0 kB\n"));
  EXPECT_FALSE(proc::ParseMemInfo("MemTotal: 100 kB\n"));
  // A total whose byte count would wrap.
  EXPECT_FALSE(proc::ParseMemInfo("MemTotal: 18014398509481985 kB\nMemAvailable: 1 kB\n"));
  EXPECT_FALSE(proc::ParseMemInfo(""));
}

// The second field is the resident size in pages, not bytes. Text that ends before it or has no
// number there gives no result.
TEST(ProcTextTest, StatmResidentPages) {
  EXPECT_EQ(proc::ParseStatmResidentPages("5834 1223 890 12 0 700 0\n"), 1223u);
  EXPECT_FALSE(proc::ParseStatmResidentPages("5834"));
  EXPECT_FALSE(proc::ParseStatmResidentPages("5834 x"));
}

// A process name may itself contain parentheses and spaces, so splitting at blanks or at the first
// ")" would misplace the state. In "43 (a) b) (c) Z" the name runs to the last ")" and the state
// is Z. A missing state reads as '?'.
TEST(ProcTextTest, StatCommIsBetweenFirstAndLastParenthesis) {
  struct Case {
    std::string text;
    std::string comm;
    char state;
  };
  const Case cases[] = {
      {"42 (VoranX.exe) S 1 42 42 0 -1", "VoranX.exe", 'S'},
      {"43 (a) b) (c) Z 1 43", "a) b) (c", 'Z'},
      {"44 (with space) R 1", "with space", 'R'},
      {"45 () S 1", "", 'S'},
      {"46 (x)", "x", '?'},
  };
  for (const auto& c : cases) {
    const auto fields = proc::ParseStat(c.text);
    ASSERT_TRUE(fields) << c.text;
    EXPECT_EQ(fields->comm, c.comm) << c.text;
    EXPECT_EQ(fields->state, c.state) << c.text;
  }
  EXPECT_FALSE(proc::ParseStat("47 no parentheses S"));
  // Both parentheses are present, but the last ")" stands before the first "(", so they enclose no
  // name.
  EXPECT_FALSE(proc::ParseStat("48 )wrong( S"));
}

// Linux keeps at most 15 bytes of a process name, so a name of exactly 15 may have been cut. Only
// then is the file name of argv[0] looked at, and it is used only if it begins with those 15
// bytes.
TEST(ProcTextTest, SnapshotNameTakesArgv0OnlyWhereTheKernelCutTheName) {
  struct Case {
    std::string comm;
    std::string cmdline;
    std::string name;
  };
  const Case cases[] = {
      {"VoranX.exe", "/opt/voran/VoranX.exe\0"s, "VoranX.exe"},
      {"VoranXRuntimeLo", "/opt/VoranXRuntimeLongName.exe\0--x\0"s, "VoranXRuntimeLongName.exe"},
      {"VoranXRuntimeLo", "VoranXRuntimeLongName.exe\0"s, "VoranXRuntimeLongName.exe"},
      // argv[0] that does not continue the kernel's name is someone else's word: keep the comm.
      {"VoranXRuntimeLo", "/usr/bin/python3\0script\0"s, "VoranXRuntimeLo"},
      {"VoranXRuntimeLo", ""s, "VoranXRuntimeLo"},
      {"exactly15bytes!", "/x/exactly15bytes!\0"s, "exactly15bytes!"},
      // Short names are never replaced, whatever argv[0] says.
      {"sh", "/bin/sharp\0"s, "sh"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(proc::SnapshotName(c.comm, c.cmdline), c.name) << c.comm;
}

TEST(ProcTextTest, ExeFileName) {
  EXPECT_EQ(proc::ExeFileName("/opt/voran/VoranX.exe"), "VoranX.exe");
  EXPECT_EQ(proc::ExeFileName("/opt/voran/VoranX.exe (deleted)"), "VoranX.exe");
  EXPECT_EQ(proc::ExeFileName("VoranX.exe"), "VoranX.exe");
  EXPECT_EQ(proc::StripDeleted("/opt/Sentor (deleted)"), "/opt/Sentor");
  // Text that is nothing but the suffix is left whole, so stripping does not produce an empty
  // path.
  EXPECT_EQ(proc::StripDeleted(" (deleted)"), " (deleted)");
}

// Only A to Z are folded. The Hangul names match because their bytes are equal, while É and é
// differ in their bytes and stay different.
TEST(ProcTextTest, SameImageNameIsWholeAndIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(proc::SameImageName("VoranX.exe", "voranx.EXE"));
  EXPECT_FALSE(proc::SameImageName("VoranX.exe", "VoranX"));
  EXPECT_FALSE(proc::SameImageName("VoranX", "VoranX.exe"));
  EXPECT_FALSE(proc::SameImageName("VoranX.exe", "xVoranX.exe"));
  EXPECT_TRUE(proc::SameImageName("런타임.exe", "런타임.EXE"));
  EXPECT_FALSE(proc::SameImageName("É.exe", "é.exe"));
}

TEST(ProcTextTest, ParsePid) {
  EXPECT_EQ(proc::ParsePid("1"), 1u);
  EXPECT_EQ(proc::ParsePid("4194304"), 4194304u);
  // The whole text must be a nonzero decimal number without sign or leading zero; 99999999999 does
  // not fit 32 bits.
  for (const char* bad : {"", "0", "self", "12a", "-1", "99999999999", "01"})
    EXPECT_FALSE(proc::ParsePid(bad)) << bad;
}

// A lock is matched by its FLOCK type, device and inode. The device numbers in the text are
// hexadecimal, so fd:1a is asked for as 0xfd and 0x1a, while the inode is decimal and compared
// whole: 1234 does not match 12345, nor 123 either of them.
TEST(ProcTextTest, FlockHolderIsTheHolderOfThatFileOnly) {
  const std::string_view locks =
      "1: POSIX  ADVISORY  WRITE 700 08:01:1234 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 800 08:02:1234 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF\n"
      "3: -> FLOCK  ADVISORY  WRITE 4343 08:01:1234 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE -1 fd:1a:99 0 EOF\n"
      "5: FLOCK  ADVISORY  READ  77 08:01:12345 0 EOF";
  EXPECT_EQ(proc::FlockHolder(locks, 8, 1, 1234), 4242) << "not the POSIX lock, not the waiter";
  // The -1 in the text becomes 0: the lock is held, but by a process with no visible pid. That
  // differs from nullopt, which says that no such lock was found.
  EXPECT_EQ(proc::FlockHolder(locks, 0xfd, 0x1a, 99), 0) << "a holder outside the namespace";
  EXPECT_EQ(proc::FlockHolder(locks, 8, 1, 12345), 77) << "no final line break";
  EXPECT_EQ(proc::FlockHolder(locks, 8, 1, 123), std::nullopt);
  EXPECT_EQ(proc::FlockHolder("", 8, 1, 1234), std::nullopt);
}

TEST(ProcTextTest, ReportedPidFollowsDashP) {
  using namespace std::string_literals;
  // The arguments are separated by NULs. The literal is split after \0 because an octal escape
  // takes up to three digits, so \04242 would begin with the character \042.
  EXPECT_EQ(proc::ReportedPid("C:\\Windows\\WerFault.exe\0-u\0-p\0" "4242\0-s\0" "120\0"s), 4242u);
  EXPECT_EQ(proc::ReportedPid("WerFault.exe\0-p\0"s), std::nullopt) << "nothing after -p";
  EXPECT_EQ(proc::ReportedPid("WerFault.exe\0-p\0x12\0"s), std::nullopt);
  // The option has to be the whole argument: -pid is not -p.
  EXPECT_EQ(proc::ReportedPid("WerFault.exe\0-pid\0" "12\0"s), std::nullopt);
  EXPECT_EQ(proc::ReportedPid("WerFault.exe\0-p\0" "7"s), 7u) << "no final NUL";
  EXPECT_EQ(proc::ReportedPid(""), std::nullopt);
}

// The drive letter is lowered and backslashes become slashes, leaving a path relative to the
// drive. Refused are "..", empty components, a drive without a following backslash, network paths,
// and names with no drive letter.
TEST(ProcTextTest, WindowsPathOfWinesCommandLine) {
  using Path = std::optional<std::pair<std::string, std::string>>;
  const struct {
    std::string_view path;
    Path parsed;
  } cases[] = {
      {"C:\\VORAN\\VoranX.exe", Path({"c:", "VORAN/VoranX.exe"})},
      {"z:\\opt\\voran 2\\VoranX.exe", Path({"z:", "opt/voran 2/VoranX.exe"})},
      {"C:\\VoranX.exe", Path({"c:", "VoranX.exe"})},
      {"C:\\VORAN\\..\\..\\etc\\VoranX.exe", std::nullopt},
      {"C:\\VORAN\\\\VoranX.exe", std::nullopt},
      {"C:\\", std::nullopt},
      {"C:VoranX.exe", std::nullopt},
      {"\\\\server\\share\\VoranX.exe", std::nullopt},
      {"/opt/voran/VoranX.exe", std::nullopt},
      {"VoranX.exe", std::nullopt},
      {"1:\\VoranX.exe", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = proc::ParseWindowsPath(c.path);
    // The result becomes an optional pair, so one comparison covers a refused path as well as a
    // wrong drive or rest.
    EXPECT_EQ(parsed ? Path({parsed->drive, parsed->rest}) : std::nullopt, c.parsed) << c.path;
  }
}

// A key is compared up to its "=", so WINE does not find WINEPREFIX, and WINEPREFIX passes over
// WINEPREFIX_OLD. A key set to nothing gives an empty value, not nullopt.
TEST(ProcTextTest, EnvironValueIsAWholeKey) {
  using namespace std::string_literals;
  const std::string environ = "HOME=/home/op\0WINEPREFIX_OLD=/x\0WINEPREFIX=/srv/wine\0EMPTY=\0"s;
  EXPECT_EQ(proc::EnvironValue(environ, "WINEPREFIX"), "/srv/wine");
  EXPECT_EQ(proc::EnvironValue(environ, "HOME"), "/home/op");
  EXPECT_EQ(proc::EnvironValue(environ, "EMPTY"), "");
  EXPECT_EQ(proc::EnvironValue(environ, "WINE"), std::nullopt);
  EXPECT_EQ(proc::EnvironValue("HOME=/h"s, "HOME"), "/h") << "no final NUL";
}

// One process's facts against the installation's: launched wins, then the user, then the file.
TEST(ProcessIdentityTest, OursOnlyByLaunchOrUserAndFile) {
  const FileIdentity own{8, 100}, other{8, 200};
  const OwnProgram program{{1000, 0}, own};
  // Two empty optionals compare equal in C++, so the last case makes sure that an unreadable own
  // file is not matched by a process whose file is unreadable too.
  const OwnProgram unreadable{{1000}, std::nullopt};
  const struct {
    const char* what;
    // In order: whether it was launched by us, its user, the file it runs, and the file found
    // under Wine. Under Wine the third is not our file even for our own program, so the fourth can
    // decide instead.
    ProcessFacts facts;
    const OwnProgram& program;
    Belonging expected;
  } cases[] = {
      {"launched, whatever it runs now", {true, 4242, other, std::nullopt}, program, Belonging::Ours},
      {"launched, the file gone", {true, std::nullopt, std::nullopt, std::nullopt}, unreadable,
       Belonging::Ours},
      {"own user, own file", {false, 1000, own, std::nullopt}, program, Belonging::Ours},
      {"root, own file", {false, 0, own, std::nullopt}, program, Belonging::Ours},
      {"another user, own file", {false, 4242, own, std::nullopt}, program, Belonging::OtherUser},
      {"user unknown", {false, std::nullopt, own, std::nullopt}, program, Belonging::OtherUser},
      {"own user, another file", {false, 1000, other, std::nullopt}, program,
       Belonging::OtherImage},
      {"own user, exe unreadable", {false, 1000, std::nullopt, std::nullopt}, program,
       Belonging::OtherImage},
      {"under Wine, own file", {false, 1000, other, own}, program, Belonging::Ours},
      {"under Wine, another file", {false, 1000, other, other}, program, Belonging::OtherImage},
      {"own file unreadable", {false, 1000, std::nullopt, std::nullopt}, unreadable,
       Belonging::OtherImage},
  };
  for (const auto& c : cases) EXPECT_EQ(Judge(c.facts, c.program), c.expected) << c.what;
}

// Latin-1 bytes equal the first 256 code points, so E9 becomes U+00E9, which takes two bytes in
// UTF-8.
TEST(WindowTextTest, Latin1ToUtf8) {
  EXPECT_EQ(Latin1ToUtf8("Caf\xE9"), "Café");
  EXPECT_EQ(Latin1ToUtf8("plain"), "plain");
}

TEST(WindowTextTest, LimitUtf16Units) {
  const std::string korean = "런타임 오류";  // 6 units
  EXPECT_EQ(LimitUtf16Units(korean, 255), korean);
  EXPECT_EQ(LimitUtf16Units(korean, 3), "런타임");
  // The title limit is 255 units, so 300 one-unit letters lose their last 45.
  EXPECT_EQ(LimitUtf16Units(std::string(300, 'a'), kMaxTitleUnits), std::string(255, 'a'));
  // A character outside the BMP takes two units and is never cut in half.
  EXPECT_EQ(LimitUtf16Units("ab\xF0\x9F\x98\x80", 3), "ab");
  // The two letters and the two units of the emoji make exactly 4, so it fits here, while a limit
  // of 3 drops it whole.
  EXPECT_EQ(LimitUtf16Units("ab\xF0\x9F\x98\x80", 4), "ab\xF0\x9F\x98\x80");
  // Invalid bytes (a lone continuation, a truncated sequence, an overlong '/') become U+FFFD.
  EXPECT_EQ(LimitUtf16Units("a\x80z", 10), "a\xEF\xBF\xBDz");
  // The cut sequence is replaced byte by byte: E3 and 85 give one U+FFFD each, not one for both.
  EXPECT_EQ(LimitUtf16Units("a\xE3\x85", 10), "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(LimitUtf16Units("\xC0\xAF", 10), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace sentor
