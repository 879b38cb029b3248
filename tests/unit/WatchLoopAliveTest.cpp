// The alive watches of the runtime and of the web server, and the runtime's dump signal.
#include "tests/unit/WatchLoopFixture.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AliveTiming : public TickStartTest {
 protected:
  // A runtime that has been seen and is watched, whose termination fails so that rules repeat.
  ProcessId RunningRuntime() {
    const ProcessId pid = StartRuntime();
    sim.processes.Find(pid)->killable = false;
    InitWindow();
    Pass();
    return pid;
  }
};

TEST_P(AliveTiming, RuntimeAliveStartsTheWatchResetsTheBudgetAndSilenceKills) {
  const ProcessId pid = RunningRuntime();
  state.m_nRestartCount = 3;
  state.m_nMemLoad = 37;

  state.m_nAliveSignal = 1;
  const Tick firstAlive = sim.clock.tick;
  Pass();
  EXPECT_THAT(TakeLines(), ElementsAre(kMsg9));
  EXPECT_EQ(state.m_nInitialMemLoad, 37);
  EXPECT_EQ(state.m_nRestartCount, 3);  // the first signal leaves the budget alone
  EXPECT_EQ(state.m_dwAliveTick.load(), firstAlive);

  state.m_nAliveSignal = 1;
  const Tick secondAlive = sim.clock.tick;
  Pass();
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_EQ(state.m_nRestartCount, 0);

  const auto killPass = PassUntil([&] { return !sim.processes.kills.empty(); });
  ASSERT_TRUE(killPass);
  EXPECT_GT(TickDiff(*killPass, secondAlive), 70000u);
  EXPECT_LE(TickDiff(*killPass, secondAlive), 71001u);  // the first pass beyond, passes are 1001 ms
  EXPECT_THAT(TakeLines(), ElementsAre(kMsg11));
  Pass();  // the alive tick stays, so it repeats while the runtime is there
  EXPECT_THAT(lines, ElementsAre(kMsg11));
  EXPECT_THAT(sim.processes.kills, ElementsAre(pid, pid));
}

TEST_P(AliveTiming, WebServerSilenceKillsItOnceAndStopsItsWatch) {
  RunningRuntime();
  const ProcessId web = sim.processes.Spawn("WebServer.exe");
  state.m_bWebAlive = 1;
  const Tick alive = sim.clock.tick;
  Pass();
  EXPECT_THAT(TakeLines(), ElementsAre(kMsg12));

  const auto killPass = PassUntil([&] { return !sim.processes.kills.empty(); });
  ASSERT_TRUE(killPass);
  EXPECT_GT(TickDiff(*killPass, alive), 20000u);
  EXPECT_LE(TickDiff(*killPass, alive), 21001u);
  EXPECT_THAT(sim.processes.kills, ElementsAre(web));
  EXPECT_THAT(TakeLines(), ElementsAre(kMsg13));
  EXPECT_EQ(state.m_dwWebAliveTick.load(), 0u);
  Pass(30);
  EXPECT_THAT(lines, IsEmpty());

  // The next signal starts a new watch and says so again.
  state.m_bWebAlive = 1;
  Pass();
  EXPECT_THAT(lines, ElementsAre(kMsg12));
}

INSTANTIATE_TEST_SUITE_P(WatchLoop, AliveTiming, ::testing::Values(Tick{1000}, kWrapStart),
                         TickStartName);

TEST_F(WatchLoopTest, WebServerAlreadyGoneIsStillReported) {
  StartRuntime();
  InitWindow();
  Pass();
  state.m_bWebAlive = 1;
  Pass(25);
  EXPECT_THAT(lines, ElementsAre(kMsg12, kMsg13));
  EXPECT_THAT(sim.processes.kills, IsEmpty());
}

TEST_F(WatchLoopTest, WebServerFoundOnlyByTheSnapshotIsKilled) {
  StartRuntime();
  const ProcessId web = sim.processes.Spawn("WebServer.exe");
  sim.processes.Find(web)->moduleReadable = false;
  InitWindow();
  Pass();
  state.m_bWebAlive = 1;
  Pass(25);
  EXPECT_THAT(sim.processes.kills, ElementsAre(web));
}

TEST_F(WatchLoopTest, DumpSignalKillsOnce) {
  const ProcessId pid = StartRuntime();
  sim.processes.Find(pid)->killable = false;
  InitWindow();
  Pass();
  state.m_nAliveSignal = -1;
  Pass(3);
  EXPECT_THAT(lines, ElementsAre(kMsg10));
  EXPECT_THAT(sim.processes.kills, ElementsAre(pid));
}

}  // namespace
}  // namespace sentor::test
