// The restart rule: when the runtime is launched, how often, and what a failed launch does.
#include "tests/unit/WatchLoopFixture.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LaunchTiming : public TickStartTest {};

TEST_P(LaunchTiming, AbsentAtStartIsLaunchedOnTheFirstPassBeyondTheTimeout) {
  const Tick init = sim.clock.tick;
  InitWindow();
  const auto launchPass = PassUntil([&] { return !sim.processes.launches.empty(); });
  ASSERT_TRUE(launchPass);
  // Passes are 1000 ms apart: 10000 ms is not yet beyond the time-out, 11000 ms is.
  EXPECT_EQ(TickDiff(*launchPass, init), 11000u);
  EXPECT_THAT(TakeLines(), ElementsAre(Msg3(1)));
  EXPECT_THAT(sim.processes.launches, ElementsAre((dir / "install" / "VoranX.exe").string()));
  EXPECT_EQ(state.FaultCode(), FAULT_RESTARTED);
  EXPECT_EQ(state.m_nRestartCount, 1);

  // The launched runtime is first seen silently and watched from then on.
  Pass();
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_EQ(state.RunState(), RUN_WATCHING);
}

INSTANTIATE_TEST_SUITE_P(WatchLoop, LaunchTiming, ::testing::Values(Tick{1000}, kWrapStart),
                         TickStartName);

// How long after the vanish pass the launch comes, by time-out: from 3 s upward the launch is
// brought forward to the first pass more than 2000 ms after the vanish; below that the time-out
// counts from the last answer (999 ms before the vanish pass here).
struct ShortcutCase {
  int timeout;
  Tick delay;
};

class VanishShortcut : public WatchLoopTest,
                       public ::testing::WithParamInterface<std::tuple<Tick, ShortcutCase>> {};

TEST_P(VanishShortcut, LaunchComesThisLongAfterTheVanish) {
  const auto [startTick, c] = GetParam();
  sim.clock.tick = startTick;
  state.m_nTimeout = c.timeout;
  const ProcessId pid = StartRuntime();
  InitWindow();
  Pass(2);
  sim.processes.Exit(pid);
  lines.clear();

  const Tick vanish = sim.clock.tick;
  const Time64 vanishTime = sim.clock.now;
  const auto launchPass = PassUntil([&] { return !sim.processes.launches.empty(); });
  ASSERT_TRUE(launchPass);
  EXPECT_EQ(TickDiff(*launchPass, vanish), c.delay);
  EXPECT_EQ(lines.front(), kMsg2);
  EXPECT_EQ(state.m_tLastStop.load(), vanishTime);
}

std::string ShortcutName(const ::testing::TestParamInfo<VanishShortcut::ParamType>& info) {
  const Tick startTick = std::get<0>(info.param);
  const ShortcutCase c = std::get<1>(info.param);
  return (startTick == kWrapStart ? "TickWraps" : "Tick1000") + std::string("Timeout") +
         std::to_string(c.timeout);
}

INSTANTIATE_TEST_SUITE_P(
    WatchLoop, VanishShortcut,
    ::testing::Combine(::testing::Values(Tick{1000}, kWrapStart),
                       ::testing::Values(ShortcutCase{10, 3000}, ShortcutCase{60, 3000},
                                         ShortcutCase{2, 2000}, ShortcutCase{0, 0})),
    ShortcutName);

TEST_F(WatchLoopTest, VanishEmptiesTheSeenDumpsAndSetsWaiting) {
  const ProcessId pid = StartRuntime();
  Dump("install", "old_VORANX.DMP");
  InitWindow();
  Pass();
  EXPECT_THAT(state.m_listInstallDumps, ElementsAre("old_VORANX.DMP"));
  EXPECT_EQ(state.RunState(), RUN_WATCHING);
  sim.processes.Exit(pid);
  Pass();
  EXPECT_THAT(state.m_listInstallDumps, IsEmpty());
  EXPECT_EQ(state.RunState(), RUN_WAITING);
  EXPECT_THAT(lines, ElementsAre(kMsg2));
}

TEST_F(WatchLoopTest, FiveLaunchesThenNoneUntilPause) {
  state.m_nTimeout = 0;
  sim.processes.onLaunch = [](const std::string&) { return 1; };  // never shows up
  InitWindow();
  Pass(9);
  EXPECT_THAT(TakeLines(), ElementsAre(Msg3(1), Msg3(2), Msg3(3), Msg3(4), kMsg4));
  EXPECT_EQ(sim.processes.launches.size(), 5u);
  EXPECT_EQ(state.m_nRestartCount, 5);

  PauseSupervision();
  Pass(3);
  EXPECT_EQ(sim.processes.launches.size(), 5u);
  ResumeSupervision();
  Pass(2);  // the first pass comes 0 ms after the resume, which is not beyond a time-out of 0
  EXPECT_THAT(lines, ElementsAre(Msg3(1)));
  EXPECT_EQ(sim.processes.launches.size(), 6u);
}

// The reason of a refusal is told once per run of refusals; a launch that succeeds ends the run.
TEST_F(WatchLoopTest, FailedLaunchIsRetriedEveryTimeoutWithTheSameNumberAndSaysWhyOnce) {
  state.m_nRestartCount = 2;
  sim.processes.onLaunch = [](const std::string&) { return 0; };
  sim.processes.launchRefusal = "execve: ENOEXEC (Exec format error)\n";
  InitWindow();
  const auto first = PassUntil([&] { return sim.processes.launches.size() == 1; });
  const auto second = PassUntil([&] { return sim.processes.launches.size() == 2; });
  ASSERT_TRUE(first && second);
  EXPECT_EQ(TickDiff(*second, *first), 11000u);
  const std::string why = LaunchRefused("execve: ENOEXEC (Exec format error) ");
  EXPECT_THAT(TakeLines(), ElementsAre(Msg3(3), why, Msg3(3)));
  EXPECT_EQ(state.FaultCode(), FAULT_LAUNCH_FAILED);
  EXPECT_EQ(state.m_nRestartCount, 2);

  sim.processes.onLaunch = nullptr;
  PassUntil([&] { return sim.processes.launches.size() == 3; });
  EXPECT_THAT(TakeLines(), ElementsAre(Msg3(3)));
  EXPECT_EQ(state.FaultCode(), FAULT_RESTARTED);
  EXPECT_EQ(state.m_nRestartCount, 3);

  Pass();  // the runtime is seen
  sim.processes.onLaunch = [](const std::string&) { return 0; };
  sim.processes.launchRefusal.clear();
  sim.processes.Exit(sim.processes.processes.back().pid);
  PassUntil([&] { return sim.processes.launches.size() == 5; });
  EXPECT_THAT(lines, ElementsAre(kMsg2, Msg3(4), LaunchRefused("원인 미상"), Msg3(4)));
}

TEST_F(WatchLoopTest, NothingIsLaunchedWhilePaused) {
  const ProcessId pid = StartRuntime();
  InitWindow();
  Pass();
  PauseSupervision();
  sim.processes.Exit(pid);
  Pass(30);
  // The vanish is still tracked; the shortcut and the restart rule are not.
  EXPECT_THAT(TakeLines(), ElementsAre(kMsg2));
  EXPECT_EQ(state.RunState(), RUN_WAITING);
  EXPECT_THAT(sim.processes.launches, IsEmpty());

  // After resuming, the full time-out counts from the resume.
  const Tick resume = sim.clock.tick;
  ResumeSupervision();
  const auto launchPass = PassUntil([&] { return !sim.processes.launches.empty(); });
  ASSERT_TRUE(launchPass);
  EXPECT_EQ(TickDiff(*launchPass, resume), 11000u);
}

}  // namespace
}  // namespace sentor::test
