/*
 * Runs the application's whole start on a simulated platform, with a temporary folder as the
 * installation. A test first writes the ini files and spawns the runtime's process, then calls
 * Run(), whose callback stands where the window would open and copies out what the dialog holds.
 * The log is read inside that callback and again after the run, which tells the line for the start
 * from the one for the end. The helpers that split paths and command lines are tested directly.
 */
#include <algorithm>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/SentorApp.h"
#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;

// Ways in which VoranX.exe can show itself: no process, a process whose module can be read, one
// that the snapshot alone finds, and one hidden because both ways of listing fail.
enum class Runtime { Absent, Running, SnapshotOnly, ListUnreadable };

// What the dialog held when the window would have opened.
struct Seen {
  std::string install;
  std::string project;
  // -1 is a value no test expects, so a callback that did not run cannot pass for a setting of 0.
  int enable = -1, timeout = -1, memoryCheck = -1, threshold = -1;
  std::string logSoFar;
};

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    fs::create_directories(dir / "Log");
    sim.system.moduleFileName = (dir / "Sentor").string();
  }

  void SetRuntime(Runtime r) {
    if (r == Runtime::Absent) return;
    const ProcessId pid = sim.processes.Spawn("VoranX.exe");
    sim.processes.Find(pid)->moduleReadable = r != Runtime::SnapshotOnly;
    // With the list unreadable only the -1 itself can say the runtime runs.
    sim.processes.enumerationFails = sim.processes.snapshotFails = r == Runtime::ListUnreadable;
  }

  Seen Run(std::optional<std::string> argument) {
    Seen seen;
    // The callback uses `app` from inside its own initialiser; this works because it runs within
    // InitInstance(), when the object is complete.
    CSentorApp app(sim.platform, std::move(argument), [&](CSentorDlg& dlg) {
      EXPECT_EQ(app.m_pMainWnd, &dlg);
      SupervisionState& s = dlg.state();
      seen.install = s.m_strInstallPath;
      seen.project = s.m_strProjectPath;
      seen.enable = s.m_nEnable;
      seen.timeout = s.m_nTimeout;
      seen.memoryCheck = s.m_bMemoryCheck;
      seen.threshold = s.m_nMemThreshold;
      seen.logSoFar = Log();
    });
    // False is the normal result too: the dialog has already run and ended, so no message loop has
    // to follow.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    return seen;
  }

  std::string Log() { return sim::ReadAll(dir / "Log" / "20260101.WLOG"); }

  sim::TempDir dir;
  sim::SimPlatform sim;
};

struct ProjectCase {
  const char* name;
  // No value means that no argument was given, which lets the ini files decide; an empty string is
  // an argument and wins with an empty path.
  std::optional<std::string> argument;
  Runtime runtime;
  std::optional<std::string> voranD;  // content of VoranD.ini, none: no file
  std::optional<std::string> voranX;
  std::string expected;
};
void PrintTo(const ProjectCase& c, std::ostream* os) { *os << c.name; }

const std::string kRecent = "[Recent Prject List]\r\nProject1=D:\\Plant\\Line1\r\n";
const std::string kProject = "[Project]\r\nD:\\Plant\\Line2\r\n";

class ProjectDirectoryTest : public StartupTest, public ::testing::WithParamInterface<ProjectCase> {};

// The argument comes first. Without one the runtime must be running; then the first line of
// VoranD.ini's recent list counts if it starts with "Project1=", and otherwise the first line of
// VoranX.ini's [Project]. ".PRJ" is added to what an ini file gives, even to an empty Project1,
// which does not fall through to VoranX.ini.
TEST_P(ProjectDirectoryTest, ComesFromTheArgumentOrTheIniFiles) {
  const ProjectCase& c = GetParam();
  SetRuntime(c.runtime);
  if (c.voranD) sim::WriteAll(dir / "VoranD.ini", *c.voranD);
  if (c.voranX) sim::WriteAll(dir / "VoranX.ini", *c.voranX);
  EXPECT_EQ(Run(c.argument).project, c.expected);
}

// Each syllable is one UTF-16 unit but three UTF-8 bytes, so a cut by units and one by bytes give
// different results. Of the 258 units kept, "Project1=" takes 9, leaving 249 syllables, or 249 * 3
// = 747 bytes.
const std::string kLongKorean = [] {
  std::string s;
  for (int i = 0; i < 300; ++i) s += "가";
  return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectDirectoryTest,
    ::testing::Values(
        ProjectCase{"ArgumentWins", "D:\\Plant\\Line1.PRJ", Runtime::Running, kRecent, kProject,
                    "D:\\Plant\\Line1.PRJ"},
        ProjectCase{"ArgumentWithoutRuntime", "/srv/plant/Line1.PRJ", Runtime::Absent, {}, {},
                    "/srv/plant/Line1.PRJ"},
        ProjectCase{"EmptyArgumentIsKept", "", Runtime::Running, kRecent, kProject, ""},
        ProjectCase{"NoArgumentAndNoRuntime", {}, Runtime::Absent, kRecent, kProject, ""},
        ProjectCase{"RecentList", {}, Runtime::Running, kRecent, kProject, "D:\\Plant\\Line1.PRJ"},
        ProjectCase{"SnapshotFindsRuntime", {}, Runtime::SnapshotOnly, kRecent, {},
                    "D:\\Plant\\Line1.PRJ"},
        ProjectCase{"UnreadableListCountsAsRunning", {}, Runtime::ListUnreadable, kRecent, {},
                    "D:\\Plant\\Line1.PRJ"},
        ProjectCase{"SecondEntryOfRecentListIsNeverRead", {}, Runtime::Running,
                    "[Recent Prject List]\r\nProject2=D:\\Old\r\nProject1=D:\\New\r\n", kProject,
                    "D:\\Plant\\Line2.PRJ"},
        ProjectCase{"ProjectEntryIsTakenWhole", {}, Runtime::Running,
                    "[Recent Prject List]\r\nProject2=D:\\Old\r\n", "[Project]\r\nPath=D:\\X\r\n",
                    "Path=D:\\X.PRJ"},
        ProjectCase{"PrefixIsCaseSensitive", {}, Runtime::Running,
                    "[Recent Prject List]\r\nproject1=D:\\Lower\r\n", {}, ""},
        ProjectCase{"EmptyFirstProject", {}, Runtime::Running,
                    "[Recent Prject List]\r\nProject1=\r\n", kProject, ".PRJ"},
        ProjectCase{"NoIniFiles", {}, Runtime::Running, {}, {}, ""},
        ProjectCase{"EmptySections", {}, Runtime::Running, "[Recent Prject List]\r\n",
                    "[Project]\r\n\r\n[WATCHDOG]\r\nEnable=1\r\n", ""},
        // The listing buffer holds 260 UTF-16 units: the entry keeps 258 of them.
        ProjectCase{"LongEntryIsCutInUnits", {}, Runtime::Running,
                    "[Recent Prject List]\r\nProject1=" + kLongKorean + "\r\n", {},
                    kLongKorean.substr(0, 249 * 3) + ".PRJ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, MissingSettingsFileGivesDefaultsAndByteExactLines) {
  const Seen seen = Run(std::nullopt);
  EXPECT_EQ(seen.install, dir.str());
  EXPECT_EQ(seen.logSoFar,
            "2026/01/01 00:00:00 [보고] [WATCHDOG] VORAN Watch-Dog 모듈 실행  됨. "
            "(Enable=0, Timeout=10, Memory Check=0, Threshold=90)\r\n");
  EXPECT_EQ(Log(), seen.logSoFar +
                       "2026/01/01 00:00:00 [보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.\r\n");
  EXPECT_FALSE(fs::exists(dir / "VoranX.ini"));
}

// Nothing is corrected on the way in. The section matches despite its lower case, the blanks
// around '=' and the quotes are dropped, "-3x" gives the -3 before the first non-digit, and 5 is
// kept though the dialog's Save would refuse it.
TEST_F(StartupTest, SettingsAreTakenAsStored) {
  sim::WriteAll(dir / "VoranX.ini",
                "[Project]\r\nD:\\P\r\n[watchdog]\r\nEnable = 2\r\nTimeout=-3x\r\n"
                "Memory Check=\"1\"\r\nMemory Threshold=5\r\n");
  const Seen seen = Run({});
  EXPECT_EQ(seen.enable, 2);
  EXPECT_EQ(seen.timeout, -3);
  EXPECT_EQ(seen.memoryCheck, 1);
  EXPECT_EQ(seen.threshold, 5);
  EXPECT_NE(seen.logSoFar.find("(Enable=2, Timeout=-3, Memory Check=1, Threshold=5)\r\n"),
            std::string::npos);
}

TEST_F(StartupTest, DialogIsSeenBeforeTheFirstLine) {
  std::string logAtCreate = "unset";
  CSentorApp app(
      sim.platform, {}, [](CSentorDlg&) {},
      [&](CSentorDlg& dlg) {
        dlg.supervisor().log.SetEcho([&](std::string_view line) {
          logAtCreate += '|';
          logAtCreate += line;
        });
        // The echo appends '|' and a line to this text, which starts as the log file's content.
        // Had anything been logged before the hook, the text would begin with that line and not
        // with "|2", where 2 is the first digit of the year.
        logAtCreate = Log();
      });
  app.InitInstance();
  EXPECT_EQ(logAtCreate.substr(0, 2), "|2") << "nothing logged before the hook, both lines echoed";
  EXPECT_EQ(std::count(logAtCreate.begin(), logAtCreate.end(), '|'), 2);
}

TEST(InstallDirectoryTest, IsTheTextBeforeTheLastSeparator) {
  EXPECT_EQ(InstallDirectory("/opt/voran/Sentor", '/'), "/opt/voran");
  EXPECT_EQ(InstallDirectory("C:\\VORAN\\Sentor.exe", '\\'), "C:\\VORAN");
  EXPECT_EQ(InstallDirectory("/Sentor", '/'), "");
  EXPECT_EQ(InstallDirectory("Sentor", '/'), "");
}

// "--" ends the options and is itself dropped, so "--x" after it is an argument. A lone "-" and an
// empty string are arguments as well.
TEST(CommandLineTest, SeparatesOptionsFromArguments) {
  const CommandLine line = ParseCommandLine({"-", "--headless", "", "--", "--x"});
  EXPECT_EQ(line.options, std::vector<std::string>{"--headless"});
  EXPECT_EQ(line.arguments, (std::vector<std::string>{"-", "", "--x"}));
  EXPECT_TRUE(line.Has("--headless"));
  EXPECT_FALSE(line.Has("--x"));
  EXPECT_EQ(ParseCommandLine({"--headless"}).FirstArgument(), std::nullopt);
  EXPECT_EQ(ParseCommandLine({"--headless", "-v", "D:\\A", "extra"}).FirstArgument(), "D:\\A");
  EXPECT_EQ(ParseCommandLine({"--headless", "--", "--odd"}).FirstArgument(), "--odd");
}

}  // namespace
}  // namespace sentor
