// The close request before the memory rule's and the web server silence's kills (--close-grace=):
// a program that heeds it ends by itself, one that does not is killed when the grace is over, and
// the other rules still kill at once.
#include "tests/unit/WatchLoopFixture.h"

#include "log/LogTexts.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds the report-level line for a program that closed within the grace. `seconds` is the time
// it took, in whole seconds: the 1500 ms case below expects 2.
std::string Ended(const char* image, int seconds) {
  return Rep(ComposeLog(LogId::CloseEndedItself, {image, std::to_string(seconds)}));
}
// The error-level counterpart, for a program that was still running when the grace ran out.
std::string GraceOver(const char* image, int seconds) {
  return Err(ComposeLog(LogId::CloseGraceOver, {image, std::to_string(seconds)}));
}

// Starts each test with a five second grace and a runtime that has already had its first sight, so
// the next pass applies the rules to it.
class CloseGraceLoop : public WatchLoopTest {
 protected:
  CloseGraceLoop() {
    sup.closeGrace.Configure({.seconds = 5});
    runtime = StartRuntime();
    InitWindow();
    Pass();  // first sight
    // The tests compare complete line lists, so nothing from the setup may remain.
    lines.clear();
  }
  // Puts the load of 95 above the threshold of 90. Nothing happens until the next pass reads these
  // values.
  void MemoryOver() {
    state.m_bMemoryCheck = 1;
    state.m_nMemThreshold = 90;
    state.m_nMemLoad = 95;
  }
  ProcessId runtime = 0;
};

TEST_F(CloseGraceLoop, ARuntimeThatHeedsTheRequestEndsByItself) {
  // 1500 ms lies inside the 5000 ms grace, so the program is gone before a kill is due.
  sim.processes.Find(runtime)->endsAfterCloseMs = 1500;
  MemoryOver();
  Pass();
  EXPECT_THAT(sim.processes.closeRequests, ElementsAre(runtime));
  EXPECT_THAT(sim.processes.kills, IsEmpty());
  EXPECT_FALSE(sim.processes.Running("VoranX.exe"));
  EXPECT_THAT(TakeLines(), ElementsAre(Msg8(95, 90), Ended("VoranX.exe", 2)));
  // The rule's counter goes up even though the runtime closed by itself and the list of kills
  // stays empty.
  EXPECT_EQ(state.m_counters.kills[static_cast<int>(KillRule::Memory)].load(), 1u);
}

TEST_F(CloseGraceLoop, ARuntimeThatIgnoresItIsKilledWhenTheGraceIsOver) {
  MemoryOver();
  // Read before the pass because only the steps added during the wait matter; the setup has
  // already run a pass.
  const std::uint64_t stepsBefore = state.m_nWorkerSteps.load();
  Pass();
  // An ASSERT, because the next line indexes the first kill.
  ASSERT_THAT(sim.processes.kills, ElementsAre(runtime));
  EXPECT_EQ(TickDiff(sim.processes.killTicks[0], sim.processes.closeTicks[0]), 5000u);
  EXPECT_THAT(TakeLines(), ElementsAre(Msg8(95, 90), GraceOver("VoranX.exe", 5)));
  // The wait tells the service watchdog the worker is at work, several times a second.
  EXPECT_GE(state.m_nWorkerSteps.load() - stepsBefore, 5u);
}

TEST_F(CloseGraceLoop, AStopRequestCutsTheGraceShort) {
  MemoryOver();
  // The pass is called directly, so it still runs with the flag cleared. The grace wait then ends
  // without any time passing, and the kill falls on the tick of the request.
  state.m_bRunThread = 0;
  Pass();
  ASSERT_THAT(sim.processes.kills, ElementsAre(runtime));
  EXPECT_EQ(sim.processes.killTicks[0], sim.processes.closeTicks[0]);
}

TEST_F(CloseGraceLoop, ARuntimeThatCannotBeAskedIsKilledAtOnce) {
  sim.processes.Find(runtime)->askable = false;
  MemoryOver();
  Pass();
  EXPECT_THAT(sim.processes.kills, ElementsAre(runtime));
  EXPECT_THAT(TakeLines(),
              ElementsAre(Msg8(95, 90),
                          Err(ComposeLog(LogId::CloseNotAsked, {"VoranX.exe", "no visible window"}))));
}

TEST_F(CloseGraceLoop, TheSilentWebServerIsAskedFirstToo) {
  const ProcessId web = sim.processes.Spawn("WebServer.exe");
  // Counts as the first alive message, so the next pass starts the silence watch; the line
  // announcing that is then cleared.
  state.m_bWebAlive = 1;
  Pass();
  lines.clear();
  // The grace is waited out inside the pass that asks, so the kill is already recorded when this
  // returns.
  ASSERT_TRUE(PassUntil([&] { return !sim.processes.closeRequests.empty(); }));
  EXPECT_THAT(sim.processes.closeRequests, ElementsAre(web));
  EXPECT_THAT(sim.processes.kills, ElementsAre(web));
  // The rule's own line follows the grace line here, whereas the memory rule writes its line
  // before asking.
  EXPECT_THAT(TakeLines(), ElementsAre(GraceOver("WebServer.exe", 5), kMsg13));
}

// A hung or broken program cannot close itself: these rules kill at once, grace or not.
TEST_F(CloseGraceLoop, TheOtherRulesKillAtOnce) {
  // Each entry sets up one rule's condition. The lambdas read `runtime` when they are called, so
  // they act on the process started in that round.
  const std::vector<std::pair<const char*, std::function<void()>>> rules = {
      {"hang", [&] { WindowOf(runtime).hung = true; }},
      {"no window", [&] { sim.processes.windows.clear(); }},
      {"dump", [&] { Dump("install", "new_VORANX.DMP"); }},
      {"dump notice", [&] { state.m_nAliveSignal = -1; }},
      {"alive silence", [&] { state.m_dwAliveTick = sim.clock.tick - 71000; }},
  };
  for (const auto& [name, make] : rules) {
    sim.processes.processes.clear();
    sim.processes.windows.clear();
    // A kill left from the previous round would satisfy the condition below after the first pass.
    sim.processes.kills.clear();
    runtime = StartRuntime();
    // Comes before make(), so that the reset cannot undo the condition make() sets up.
    state.ResetWatchTimers();
    make();
    ASSERT_TRUE(PassUntil([&] { return !sim.processes.kills.empty(); }, 30)) << name;
    EXPECT_THAT(sim.processes.closeRequests, IsEmpty()) << name;
  }
}

// Uses the plain fixture, where closeGrace is never configured.
TEST_F(WatchLoopTest, WithoutTheOptionTheMemoryRuleKillsAtOnce) {
  const ProcessId pid = StartRuntime();
  InitWindow();
  Pass();
  state.m_bMemoryCheck = 1;
  state.m_nMemThreshold = 90;
  state.m_nMemLoad = 95;
  Pass();
  EXPECT_THAT(sim.processes.closeRequests, IsEmpty());
  EXPECT_THAT(sim.processes.kills, ElementsAre(pid));
  EXPECT_THAT(lines, ElementsAre(Msg8(95, 90)));
}

}  // namespace
}  // namespace sentor::test
