// Evidence before a kill: which rules take it, that it comes before the kill and never delays it
// past its deadline, what the folder may hold, and that off means nothing at all.
#include <algorithm>

#include "log/FormatTime.h"
#include "tests/sim/SimEvidence.h"
#include "tests/unit/WatchLoopFixture.h"
#include "watch/EvidenceKeeper.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Sorts because directory_iterator gives entries in no fixed order, and the limits test compares
// the result with a sorted list. The iterator throws when the folder is missing, so a test that
// removes the folder must check that it exists first.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The conditions that lead to a kill. Fire turns each into simulated state, and the parameter
// table says which of them take evidence.
enum class Trigger { Hang, AliveSilence, Memory, NoWindow, NewDump, DumpNotice, WebServerSilence };

// Adds a simulated capture and an existing folder to the watch loop fixture. Evidence stays off
// until a test calls TurnOn.
class EvidenceTest : public WatchLoopTest {
 protected:
  EvidenceTest() {
    // The pointer is to a member declared further down, which is already built when the
    // constructor body runs.
    platform.evidence = &evidence;
    fs::create_directories(folder);
  }
  void TurnOn(EvidenceSettings settings = {}) {
    // Overwrites whatever folder the caller passed, so a test names just the limits it cares
    // about, as in TurnOn({.seconds = 2}).
    settings.folder = folder.string();
    sup.evidence.Configure(std::move(settings));
  }
  // A runtime seen and watched for one pass.
  ProcessId WatchedRuntime() {
    const ProcessId pid = StartRuntime();
    InitWindow();
    Pass();
    return pid;
  }
  // Sets up the condition without waiting for the kill; callers follow it with PassUntilKilled.
  void Fire(Trigger trigger, ProcessId pid) {
    switch (trigger) {
      case Trigger::Hang:
        WindowOf(pid).hung = true;
        break;
      case Trigger::AliveSilence:
        // One signal is present for a pass and none is sent afterwards, so the passes that follow
        // see silence.
        state.m_nAliveSignal = 1;
        Pass();
        break;
      case Trigger::Memory:
        state.m_bMemoryCheck = 1;
        state.m_nMemThreshold = 90;
        state.m_nMemLoad = 95;
        break;
      case Trigger::NoWindow:
        // The process keeps running and just loses its windows, which sets this apart from an
        // exit.
        sim.processes.windows.clear();
        break;
      case Trigger::NewDump:
        Dump("project", "1_VORANX.DMP");
        break;
      case Trigger::DumpNotice:
        // The value OnWatchdogAlive stores for a non-zero wParam.
        state.m_nAliveSignal = -1;
        break;
      case Trigger::WebServerSilence:
        sim.processes.Spawn("WebServer.exe");
        state.m_bWebAlive = 1;
        Pass();
        break;
    }
  }
  // A failed ASSERT leaves just this helper, so the calling test goes on to its own checks. A
  // refused kill also counts, because kills records attempts.
  void PassUntilKilled() {
    ASSERT_TRUE(PassUntil([&] { return !sim.processes.kills.empty(); }));
  }
  std::uint64_t Count(EvidenceCount c) {
    return state.m_counters.evidence[static_cast<std::size_t>(c)].load();
  }

  // Shares the clock and process table with the rest of the simulation, so a capture's start can
  // be compared with kill ticks, and killsBefore with the kills made so far.
  sim::SimEvidence evidence{sim.clock, sim.processes};
  // dir comes from the base class, so it is ready before this initializer uses it.
  fs::path folder = dir / "evidence";
};

struct RuleCase {
  const char* name;
  Trigger trigger;
  const char* rule;  // the rule the capture names; nullptr: no capture
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// EvidenceTest already brings the GoogleTest base class, so just the parameter interface is added.
class EvidenceRuleTest : public EvidenceTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(EvidenceRuleTest, CapturedBeforeTheKillOnlyUnderTheHangAliveAndMemoryRules) {
  TurnOn();
  const ProcessId pid = WatchedRuntime();
  Fire(GetParam().trigger, pid);
  PassUntilKilled();
  // A case without a rule ends here, after the kill has happened, so the absence of a capture is
  // not just a matter of looking too early. The return also keeps the null pointer out of the
  // string building below.
  if (GetParam().rule == nullptr) {
    EXPECT_THAT(evidence.captures, IsEmpty());
    EXPECT_THAT(Names(folder), IsEmpty());
    return;
  }
  ASSERT_THAT(evidence.captures, SizeIs(1));
  const auto& taken = evidence.captures[0];
  // Zero kills at the time of the capture is what proves the order.
  EXPECT_EQ(taken.killsBefore, 0u);
  EXPECT_EQ(taken.request.pid, pid);
  EXPECT_EQ(taken.request.rule, GetParam().rule);
  // Time, rule, program and pid, such as 20261217-041500-hang-VoranX-1234. The time comes from the
  // request itself, so clock movement since the capture does not matter.
  EXPECT_EQ(taken.request.baseName, FormatTime(sim.clock, "%Y%m%d-%H%M%S", taken.request.when) +
                                        "-" + GetParam().rule + "-VoranX-" + std::to_string(pid));
  const std::string path = (folder / (taken.request.baseName + ".txt")).string();
  EXPECT_EQ(sup.evidence.LastFile(), path);
  // Finds the exact line with its full path. The two asserts that follow keep saved[1] from
  // reading past the end of lines.
  const auto saved =
      std::find(lines.begin(), lines.end(), Rep("강제 종료 전 VORAN 상태 기록 저장됨(" + path + ")"));
  ASSERT_NE(saved, lines.end());
  // One order for every rule: the evidence, then the rule's line, whichever side of its kill
  // the rule writes that.
  ASSERT_NE(saved + 1, lines.end());
  EXPECT_THAT(saved[1], ::testing::HasSubstr(": 강제 종료 시도"));
  EXPECT_EQ(Count(EvidenceCount::Saved), 1u);
}

// The first three rows name the rule expected in the file name; the other four expect a kill
// without evidence. The lambda supplies test names, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Evidence, EvidenceRuleTest,
                         ::testing::Values(RuleCase{"Hang", Trigger::Hang, "hang"},
                                           RuleCase{"AliveSilence", Trigger::AliveSilence, "alive"},
                                           RuleCase{"Memory", Trigger::Memory, "memory"},
                                           RuleCase{"NoWindow", Trigger::NoWindow, nullptr},
                                           RuleCase{"NewDump", Trigger::NewDump, nullptr},
                                           RuleCase{"DumpNotice", Trigger::DumpNotice, nullptr},
                                           RuleCase{"WebServerSilence", Trigger::WebServerSilence,
                                                    nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixture has already supplied a capture and a folder, so the lack of a TurnOn call is the
// sole thing that keeps evidence off.
TEST_F(EvidenceTest, OffMeansNoCaptureNoFileNoLine) {
  const ProcessId pid = WatchedRuntime();
  TakeLines();
  WindowOf(pid).hung = true;
  PassUntilKilled();
  EXPECT_THAT(evidence.captures, IsEmpty());
  EXPECT_THAT(Names(folder), IsEmpty());
  // ElementsAre accepts exactly this one line, so an extra line about evidence would fail the
  // test.
  EXPECT_THAT(lines, ElementsAre(kMsg5));
  EXPECT_EQ(sup.evidence.LastFile(), "");
}

// The capture would need 60000 ms but is allowed 2 s. It is cut at 2000 ms, what was gathered is
// kept under a partial name, and the kill goes ahead.
TEST_F(EvidenceTest, CaptureBeyondItsDeadlineIsCutThereAndTheKillFollowsAtOnce) {
  TurnOn({.seconds = 2});
  evidence.captureMs = 60000;
  const ProcessId pid = WatchedRuntime();
  WindowOf(pid).hung = true;
  PassUntilKilled();
  ASSERT_THAT(evidence.captures, SizeIs(1));
  EXPECT_EQ(evidence.captures[0].request.deadlineMs, 2000u);
  ASSERT_THAT(sim.processes.killTicks, SizeIs(1));
  // Exact equality covers both sides: the kill neither waits past the deadline nor comes while the
  // capture still has time left.
  EXPECT_EQ(TickDiff(sim.processes.killTicks[0], evidence.captures[0].start), 2000u);
  // The suffix goes between the base name and the extension, so the name still counts as evidence
  // under IsEvidenceName.
  const std::string path =
      (folder / (evidence.captures[0].request.baseName + "-partial.txt")).string();
  EXPECT_THAT(lines, ::testing::Contains(Err("강제 종료 전 VORAN 상태 기록 일부만 저장됨(" + path +
                                             " : deadline)")));
  EXPECT_EQ(Count(EvidenceCount::Partial), 1u);
  EXPECT_EQ(sup.evidence.LastFile(), path);
}

// The process can end by itself while its state is being written. The record still counts as
// saved, but there is nothing left to kill.
TEST_F(EvidenceTest, ARuntimeThatEndsDuringTheCaptureIsNotKilledAfterIt) {
  TurnOn();
  const ProcessId pid = WatchedRuntime();
  // The hook runs in the middle of the capture, after the decision to kill and before the kill.
  evidence.during = [&] { sim.processes.Exit(pid); };
  WindowOf(pid).hung = true;
  // Waits for the capture rather than a kill, since no kill is expected here.
  ASSERT_TRUE(PassUntil([&] { return !evidence.captures.empty(); }));
  EXPECT_THAT(sim.processes.kills, IsEmpty());
  EXPECT_EQ(Count(EvidenceCount::Saved), 1u);
}

TEST_F(EvidenceTest, OneCapturePerRuntimeProcessWhileTheKillIsTriedAgain) {
  TurnOn();
  const ProcessId pid = WatchedRuntime();
  // Kill attempts are recorded but the process survives them, so the rule fires again on the
  // following passes.
  sim.processes.Find(pid)->killable = false;
  WindowOf(pid).hung = true;
  PassUntilKilled();
  Pass(3);
  // One attempt from PassUntilKilled and one from each of the three further passes make four, all
  // for the same pid and with a single capture.
  EXPECT_THAT(sim.processes.kills, SizeIs(4));
  EXPECT_THAT(evidence.captures, SizeIs(1));
}

struct LimitCase {
  const char* name;
  EvidenceSettings limits;
  std::vector<int> keptOld;  // which of the three older files stay
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class EvidenceLimitTest : public EvidenceTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(EvidenceLimitTest, TheFolderKeepsTheNewestWithinItsCountAndSize) {
  // Listed oldest first, so the indexes in keptOld run from oldest to newest. Rules and extensions
  // are mixed because the limits apply across them.
  const std::string old[] = {"20251231-100000-hang-VoranX-1.txt",
                             "20251231-110000-alive-VoranX-2.dmp",
                             "20251231-120000-memory-VoranX-3.txt"};
  // Each old file is 1 << 20 bytes, which is 1 MB, and the new one gets the same size below, so
  // megabytes and file counts match.
  for (const std::string& name : old) sim::WriteAll(folder / name, std::string(1 << 20, 'o'));
  // Files Sentor did not name are never touched, whatever the limits.
  sim::WriteAll(folder / "notes.txt", "an engineer's notes");
  // Looks like evidence but lacks the full date and time. Neither foreign file uses up the count:
  // with maxFiles = 3, two old files and the new one stay beside both.
  sim::WriteAll(folder / "2025-hang.txt", "");
  evidence.fileBytes = 1 << 20;
  TurnOn(GetParam().limits);
  // Calls the keeper directly, without the watch loop, so just the folder's handling is under
  // test.
  sup.evidence.BeforeKill(sup, sim.processes.Spawn("VoranX.exe"), KillRule::Hang);
  ASSERT_THAT(evidence.captures, SizeIs(1));
  std::vector<std::string> expected = {"2025-hang.txt", "notes.txt",
                                       evidence.captures[0].request.baseName + ".txt"};
  for (const int i : GetParam().keptOld) expected.push_back(old[i]);
  // Names returns its list sorted, so the expectation must be too.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(folder), expected);
}

// With maxFiles = 3, three old files and the new one make four, so index 0 goes and 1 and 2 stay.
// WithinBoth has four files and 4 MB against limits of five, so nothing goes.
INSTANTIATE_TEST_SUITE_P(
    Evidence, EvidenceLimitTest,
    ::testing::Values(
        // Room for the new file is made before it is written.
        LimitCase{"Count", {.maxFiles = 3}, {1, 2}}, LimitCase{"OneFile", {.maxFiles = 1}, {}},
        // 1 MB each: three old ones and the new one exceed 3 MB.
        LimitCase{"Size", {.maxMegabytes = 3}, {1, 2}},
        // The new file alone may exceed the size: it stays, the older ones go.
        LimitCase{"NewFileAloneFillsTheSize", {.maxMegabytes = 1}, {}},
        LimitCase{"WithinBoth", {.maxFiles = 5, .maxMegabytes = 5}, {0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Obstacle {
  LowDisk,
  FreeSpaceUnknown,
  ProjectDumps,
  UnderInstallLog,
  NoCapture,
  MissingFolder,
  CaptureFails
};

// One obstacle with the single error line and the one counter it must produce.
struct ObstacleCase {
  const char* name;
  Obstacle obstacle;
  const char* line;  // the line's text after its level, "{folder}" for the folder
  EvidenceCount counted;
};

void PrintTo(const ObstacleCase& c, std::ostream* os) { *os << c.name; }

class EvidenceObstacleTest : public EvidenceTest,
                             public ::testing::WithParamInterface<ObstacleCase> {
 protected:
  // Must run after TurnOn, because some cases replace the settings that TurnOn made.
  void SetUpObstacle() {
    switch (GetParam().obstacle) {
      case Obstacle::LowDisk:
        // 100u << 20 bytes is the 100MB quoted in the expected line, below the 256MB it asks for.
        evidence.freeBytes = 100u << 20;
        break;
      case Obstacle::FreeSpaceUnknown:
        evidence.freeBytes.reset();
        break;
      case Obstacle::ProjectDumps:
        sup.evidence.Configure({.folder = state.m_strProjectPath + "/Dumps"});
        break;
      case Obstacle::UnderInstallLog:
        // The extra "/./", the double slash and the trailing slash check that the path is reduced
        // to its steps before it is compared with the Log folder.
        sup.evidence.Configure({.folder = state.m_strInstallPath + "/./Log//evidence/"});
        break;
      case Obstacle::NoCapture:
        platform.evidence = nullptr;
        break;
      case Obstacle::MissingFolder:
        fs::remove_all(folder);
        break;
      case Obstacle::CaptureFails:
        // This text must reach the log line unchanged, as the reason in the parentheses.
        evidence.failure = "ptrace: Operation not permitted";
        break;
    }
  }
};

TEST_P(EvidenceObstacleTest, NoFileWhereItMustNotGoOrCannotGoAndALineSaysWhy) {
  TurnOn();
  SetUpObstacle();
  sup.evidence.BeforeKill(sup, sim.processes.Spawn("VoranX.exe"), KillRule::Memory);
  std::string line = GetParam().line;
  // The temporary folder is not known when the table is built, so its place is held by "{folder}",
  // which is 8 characters long.
  if (const auto at = line.find("{folder}"); at != std::string::npos)
    line.replace(at, 8, folder.string());
  EXPECT_THAT(lines, ElementsAre(Err(line)));
  EXPECT_EQ(Count(GetParam().counted), 1u);
  EXPECT_EQ(sup.evidence.LastFile(), "");
  // The MissingFolder case removed the folder and the keeper does not create it, and listing a
  // missing folder would throw.
  if (fs::exists(folder)) {
    EXPECT_THAT(Names(folder), IsEmpty());
  }
}

// Skipped stands for a condition that rules the record out beforehand, Failed for an attempt that
// ended in an error.
INSTANTIATE_TEST_SUITE_P(
    Evidence, EvidenceObstacleTest,
    ::testing::Values(
        ObstacleCase{"LowDisk", Obstacle::LowDisk,
                     "강제 종료 전 VORAN 상태 기록 생략(디스크 여유 공간 100MB, 최소 256MB 필요)",
                     EvidenceCount::Skipped},
        ObstacleCase{"FreeSpaceUnknown", Obstacle::FreeSpaceUnknown,
                     "강제 종료 전 VORAN 상태 기록 생략(디스크 여유 공간을 알 수 없음)",
                     EvidenceCount::Skipped},
        ObstacleCase{"ProjectDumps", Obstacle::ProjectDumps,
                     "강제 종료 전 VORAN 상태 기록 생략(DUMP 폴더에는 기록하지 않음)",
                     EvidenceCount::Skipped},
        ObstacleCase{"UnderInstallLog", Obstacle::UnderInstallLog,
                     "강제 종료 전 VORAN 상태 기록 생략(Log 폴더에는 기록하지 않음)",
                     EvidenceCount::Skipped},
        ObstacleCase{"NoCapture", Obstacle::NoCapture,
                     "강제 종료 전 VORAN 상태 기록 생략(이 플랫폼에서는 기록할 수 없음)",
                     EvidenceCount::Skipped},
        ObstacleCase{"MissingFolder", Obstacle::MissingFolder,
                     "강제 종료 전 VORAN 상태 기록 실패({folder} : No such file or directory)",
                     EvidenceCount::Failed},
        ObstacleCase{"CaptureFails", Obstacle::CaptureFails,
                     "강제 종료 전 VORAN 상태 기록 실패(ptrace: Operation not permitted)",
                     EvidenceCount::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EvidenceNames, OnlyNamesSentorGivesAreEvidence) {
  struct Case {
    const char* name;
    bool evidence;
  };
  for (const Case c : {Case{"20261217-041500-hang-VoranX-1234.txt", true},
                       Case{"20261217-041500-memory-VoranX-1.dmp", true},
                       Case{"20261217-041500-hang-VoranX-1234-partial.txt", true},
                       Case{"20261217-041500-.txt", false},  // nothing after the time
                       Case{"20261217-041500-hang-VoranX-1234.log", false},
                       Case{".20261217-041500-hang-VoranX-1234.tmp", false},
                       Case{"2026121-041500-hang-VoranX-1234.txt", false},
                       Case{"20261217_041500-hang-VoranX-1234.txt", false}}) {
    EXPECT_EQ(IsEvidenceName(c.name), c.evidence) << c.name;
  }
}

// Whole steps are compared after ".." is resolved: /opt/voran/Log/../evidence becomes
// /opt/voran/evidence and is allowed, while /opt/voran/evidence/../Log is refused. Dumps2 is a
// different step from Dumps, although it begins the same.
TEST(EvidenceNames, FolderRefusalFollowsTheStepsOfThePath) {
  struct Case {
    std::string folder;
    char sep;
    bool refused;
  };
  for (const Case& c :
       {Case{"/opt/voran/Dumps", '/', true}, Case{"/opt/voran/Dumps/x", '/', true},
        Case{"/opt/voran/Dumps2", '/', false}, Case{"/opt/voran/dumps", '/', false},
        Case{"/opt/voran/Log/../evidence", '/', false},
        Case{"/opt/voran/evidence/../Log", '/', true}, Case{"/srv/project/Dumps", '/', true},
        Case{"/opt/voran", '/', false}, Case{"C:\\voran\\dumps\\", '\\', true},
        Case{"c:/VORAN/log/ev", '\\', true}, Case{"C:\\voran\\evidence", '\\', false}}) {
    // The separator selects the rules, so Windows paths can be checked on other systems. With a
    // backslash, case is ignored and forward slashes are accepted as well; with a slash, "dumps"
    // differs from "Dumps".
    const bool windows = c.sep == '\\';
    const std::string refusal = EvidenceFolderRefusal(
        c.folder, windows ? "C:\\voran" : "/opt/voran", windows ? "" : "/srv/project", c.sep);
    EXPECT_EQ(!refusal.empty(), c.refused) << c.folder;
  }
}

}  // namespace
}  // namespace sentor::test
