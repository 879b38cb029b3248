// The rules that end a running runtime: hang, no window, new dump, memory load; and what happens
// when its window cannot be checked at all.
#include "tests/unit/WatchLoopFixture.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The simulator records a termination attempt here even when the target is not killable, so this
// reads as "tried to kill", not "process gone".
bool Killed(const sim::SimProcesses& p) { return !p.kills.empty(); }

class WindowRuleTiming : public TickStartTest {};

TEST_P(WindowRuleTiming, HungWindowIsKilledOnTheFirstPassBeyondTheTimeout) {
  const ProcessId pid = StartRuntime();
  InitWindow();
  // The order matters: 30 sets both extremes, 12 then lowers only the minimum and 45 raises only
  // the maximum.
  for (std::uint32_t answerMs : {30u, 12u, 45u}) {
    WindowOf(pid).answerMs = answerMs;
    Pass();
  }
  EXPECT_EQ(state.m_dwMinDelay, 12u);
  EXPECT_EQ(state.m_dwMaxDelay, 45u);
  // Taken before the window hangs, because the timeout is measured from this last answer.
  const Tick lastAnswer = state.LastResponseTick();

  WindowOf(pid).hung = true;
  // Hung pass n starts 1000 + 1500 * (n - 1) ms after the answer, so the seventh, at 10000, spares
  // the runtime and the eighth kills it.
  const auto killPass = PassUntil([&] { return Killed(sim.processes); });
  ASSERT_TRUE(killPass);
  // Hung passes last 1500 ms and start 1000 ms after the answer: 10000 is not beyond, 11500 is.
  EXPECT_EQ(TickDiff(*killPass, lastAnswer), 11500u);
  EXPECT_THAT(TakeLines(), ElementsAre(kMsg5));
  EXPECT_THAT(sim.processes.kills, ElementsAre(pid));
  // The kill pass does not log the disappearance; the next pass, which finds no runtime, does.
  Pass();
  EXPECT_THAT(lines, ElementsAre(kMsg2));
}

TEST_P(WindowRuleTiming, WindowlessRuntimeIsKilledOnTheFirstPassBeyondTheTimeout) {
  const ProcessId pid = sim.processes.Spawn("VoranX.exe");
  InitWindow();
  // With no window there is never an answer, so the wait counts from the first pass that sees the
  // process.
  const Tick firstSight = sim.clock.tick;
  const auto killPass = PassUntil([&] { return Killed(sim.processes); });
  ASSERT_TRUE(killPass);
  // These passes start 1000 ms apart: at 10000 the limit is only reached, at 11000 it is exceeded.
  EXPECT_EQ(TickDiff(*killPass, firstSight), 11000u);
  EXPECT_THAT(lines, ElementsAre(kMsg6));
  EXPECT_THAT(sim.processes.kills, ElementsAre(pid));
}

// Expectations are tick differences, so the same numbers must hold from either starting tick.
INSTANTIATE_TEST_SUITE_P(WatchLoop, WindowRuleTiming, ::testing::Values(Tick{1000}, kWrapStart),
                         TickStartName);

TEST_F(WatchLoopTest, TimeoutZeroKillsAsSoonAsTheTickMoves) {
  state.m_nTimeout = 0;
  const ProcessId pid = sim.processes.Spawn("VoranX.exe");
  // Keeps the process alive after the first attempt, so that a second pass can try again.
  sim.processes.Find(pid)->killable = false;
  InitWindow();
  Pass();  // first sight: the reset is this very tick
  EXPECT_THAT(sim.processes.kills, IsEmpty());
  Pass(2);
  // A termination that fails is tried again on every pass.
  EXPECT_THAT(lines, ElementsAre(kMsg6, kMsg6));
  EXPECT_THAT(sim.processes.kills, ElementsAre(pid, pid));
}

TEST_F(WatchLoopTest, UncheckableWindowStandsTheWindowRulesAsideAndSaysSoOnce) {
  sim.processes.displayUnavailable = "X 디스플레이에 연결할 수 없음";
  const ProcessId pid = sim.processes.Spawn("VoranX.exe");  // no window either
  sim.processes.Find(pid)->killable = false;
  InitWindow();
  // Long enough to go well past the timeout, so a window rule still at work would have killed by
  // now.
  Pass(30);
  EXPECT_THAT(TakeLines(), ElementsAre(Unchecked("X 디스플레이에 연결할 수 없음")));
  EXPECT_THAT(sim.processes.kills, IsEmpty());

  // The other rules still act.
  state.m_bMemoryCheck = 1;
  state.m_nMemThreshold = 90;
  state.m_nMemLoad = 95;
  Pass();
  EXPECT_THAT(lines, ElementsAre(Msg8(95, 90)));
  EXPECT_THAT(sim.processes.kills, ElementsAre(pid));
}

TEST_F(WatchLoopTest, WindowWithoutPingIsReportedOncePerAppearance) {
  // Serves both the direct call below and the loop's own relaunch, so the replacement runtime gets
  // the same uncheckable window.
  sim.processes.onLaunch = [this](const std::string&) {
    sim.processes.AddWindow(sim.processes.Spawn("VoranX.exe")).cannotJudge = "_NET_WM_PING 미지원";
    return 1;
  };
  sim.processes.onLaunch("");
  const ProcessId first = sim.processes.processes.back().pid;
  InitWindow();
  Pass(20);
  EXPECT_THAT(TakeLines(), ElementsAre(Unchecked("_NET_WM_PING 미지원")));
  sim.processes.Exit(first);
  Pass(5);  // vanish, launch, first sight of the new one
  // The new process is reported afresh, although its message is identical to the one already
  // logged for the first.
  EXPECT_THAT(lines, ElementsAre(kMsg2, Msg3(1), Unchecked("_NET_WM_PING 미지원")));
  EXPECT_THAT(sim.processes.kills, IsEmpty());
}

TEST_F(WatchLoopTest, WindowThatBecomesCheckableGetsAFullTimeoutBeforeItCounts) {
  const ProcessId pid = StartRuntime();
  WindowOf(pid).cannotJudge = "_NET_WM_PING 미지원";
  InitWindow();
  Pass(20);
  // The clock already stands at the start of the next pass, so the last unchecked one began 1000
  // ms earlier.
  const Tick lastUnchecked = sim.clock.tick - 1000;
  WindowOf(pid).cannotJudge.clear();
  WindowOf(pid).hung = true;
  const auto killPass = PassUntil([&] { return Killed(sim.processes); });
  ASSERT_TRUE(killPass);
  // Had the unchecked passes counted towards the timeout, the first hung pass would have killed,
  // only 1000 ms after the last unchecked one.
  EXPECT_GT(TickDiff(*killPass, lastUnchecked), 10000u);
  EXPECT_LE(TickDiff(*killPass, lastUnchecked), 11500u);
}

TEST_F(WatchLoopTest, DumpsPresentAtFirstSightNeverCount) {
  Dump("project", "early_VORANX.DMP");
  Dump("install", "early_VORANX.DMP");
  StartRuntime();
  InitWindow();
  Pass(5);
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(sim.processes.kills, IsEmpty());
}

TEST_F(WatchLoopTest, NewFreshDumpKillsTheRuntimeOnce) {
  const ProcessId pid = StartRuntime();
  // The runtime must survive the first attempt: only then do the remaining passes show that one
  // dump triggers one kill, without the retries of the window and memory rules.
  sim.processes.Find(pid)->killable = false;
  InitWindow();
  // The runtime has to be seen before the dump appears, or the file would count as present at
  // first sight.
  Pass(2);
  const fs::path dump = Dump("project", "0316_VORANX.DMP");
  Pass(3);
  EXPECT_THAT(lines, ElementsAre(Rep("VORAN 프로젝트 경로에서 DUMP 파일 검출됨(" + dump.string() + ")."),
                                 kMsg7));
  EXPECT_THAT(sim.processes.kills, ElementsAre(pid));
}

TEST_F(WatchLoopTest, MemoryRuleFiresOnlyAboveTheThresholdFromTheSecondPass) {
  struct Case {
    int check;
    std::uint32_t load;
    int threshold;
    bool fires;
  };
  const ProcessId pid = StartRuntime();
  sim.processes.Find(pid)->killable = false;
  state.m_bMemoryCheck = 1;
  state.m_nMemThreshold = 90;
  state.m_nMemLoad = 95;
  InitWindow();
  // The load is already 95 against 90 here, yet the pass that first sees the runtime does not
  // apply the rule.
  Pass();  // first sight
  EXPECT_THAT(sim.processes.kills, IsEmpty());

  // The comparison is strict: 91 fires against 90, but 90 does not. A threshold of -1 turns the
  // rule off even at load 100, while 0 is a real threshold that load 1 exceeds.
  for (const Case c : {Case{1, 95, 90, true}, Case{1, 91, 90, true}, Case{1, 90, 90, false},
                       Case{0, 95, 90, false}, Case{1, 100, -1, false}, Case{1, 1, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.check << " " << c.load << " " << c.threshold);
    state.m_bMemoryCheck = c.check;
    state.m_nMemLoad = c.load;
    state.m_nMemThreshold = c.threshold;
    // One runtime serves all cases, so earlier attempts are dropped to leave only this case's two
    // passes.
    sim.processes.kills.clear();
    lines.clear();
    Pass(2);
    if (c.fires) {
      EXPECT_THAT(lines, ElementsAre(Msg8(static_cast<int>(c.load), c.threshold),
                                     Msg8(static_cast<int>(c.load), c.threshold)));
      EXPECT_THAT(sim.processes.kills, ElementsAre(pid, pid));
    } else {
      EXPECT_THAT(lines, IsEmpty());
      EXPECT_THAT(sim.processes.kills, IsEmpty());
    }
  }
}

}  // namespace
}  // namespace sentor::test
