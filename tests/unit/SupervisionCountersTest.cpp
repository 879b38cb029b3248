// The counters a station's monitoring reads: each rule counts under its own name and no other,
// launches and removed pop-ups count when they happen, refusals and lost log lines where they
// are made.
#include <filesystem>

#include "tests/unit/WatchLoopFixture.h"
#include "watch/InboundSignals.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAreArray;

// Sets up, for the rule given as parameter, the conditions under which the watch loop kills, and
// runs passes until the first kill.
class RuleCounterTest : public WatchLoopTest, public ::testing::WithParamInterface<KillRule> {
 protected:
  // Makes the rule fire once; false when no kill came.
  bool Fire(KillRule rule) {
    // The no-window rule needs a process that has none, so it is spawned bare; StartRuntime
    // supplies the window that the hang case marks as hung.
    const ProcessId pid = rule == KillRule::NoWindow ? sim.processes.Spawn("VoranX.exe")
                                                     : StartRuntime();
    InitWindow();
    // Lets the loop see the runtime running before the trouble starts.
    Pass();
    switch (rule) {
      case KillRule::Hang: WindowOf(pid).hung = true; break;
      case KillRule::NoWindow: break;
      case KillRule::Dump: Dump("project", "0316_VORANX.DMP"); break;
      case KillRule::DumpNotice: state.m_nAliveSignal = -1; break;
      // One signal is enough: it starts the alive watch, and the silence that follows leads to the
      // kill.
      case KillRule::Alive: state.m_nAliveSignal = 1; break;
      // The load of 95 lies above the threshold of 90, and the check must be switched on as well.
      case KillRule::Memory:
        state.m_bMemoryCheck = 1;
        state.m_nMemThreshold = 90;
        state.m_nMemLoad = 95;
        break;
      case KillRule::Web:
        state.m_bWebAlive = 1;
        // This rule kills the web server and not the runtime. With no such process there would be
        // no kill to wait for.
        sim.processes.Spawn("WebServer.exe");
        break;
    }
    return PassUntil([&] { return !sim.processes.kills.empty(); }).has_value();
  }
};

TEST_P(RuleCounterTest, CountsUnderItsOwnNameOnly) {
  ASSERT_TRUE(Fire(GetParam()));
  std::array<std::uint64_t, kKillRuleCount> expected{};
  // The whole array is compared, so a kill that also raised another rule's counter would fail the
  // test.
  expected[static_cast<std::size_t>(GetParam())] = 1;
  std::array<std::uint64_t, kKillRuleCount> counted{};
  for (std::size_t i = 0; i < kKillRuleCount; ++i) counted[i] = state.m_counters.kills[i].load();
  EXPECT_THAT(counted, ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(WatchLoop, RuleCounterTest,
                         ::testing::Values(KillRule::Hang, KillRule::NoWindow, KillRule::Dump,
                                           KillRule::DumpNotice, KillRule::Alive,
                                           KillRule::Memory, KillRule::Web),
                         [](const auto& info) {
                           // The names become part of the test names, so googletest needs them to
                           // be unique and made of letters, digits or underscores.
                           return std::string(kKillRuleNames[static_cast<int>(info.param)]);
                         });

TEST_F(WatchLoopTest, LaunchesCountWhenTheSystemTakesThemAndRuntimeUpFollowsThePasses) {
  // With no time-out to wait for, the next pass can try a launch again.
  state.m_nTimeout = 0;
  sim.processes.onLaunch = [](const std::string&) { return 0; };  // refused
  InitWindow();
  Pass(2);
  EXPECT_EQ(state.m_counters.launches, 0u);
  EXPECT_EQ(state.m_counters.runtimeUp, 0);

  sim.processes.onLaunch = nullptr;
  Pass(2);
  // The simulation records refused attempts too, so it holds at least two launches where the
  // counter holds one.
  EXPECT_GE(sim.processes.launches.size(), 2u);
  EXPECT_EQ(state.m_counters.launches, 1u);
  EXPECT_EQ(state.m_counters.runtimeUp, 1);
}

TEST_F(WatchLoopTest, OnlyARemovedPopupCounts) {
  // Five launches are a spent budget, so no new launch disturbs these passes.
  state.m_nRestartCount = 5;
  InitWindow();
  const ProcessId stuck = sim.processes.Spawn("WerFault.exe");
  sim.processes.AddWindow(stuck, "VoranX.exe");
  // The removal fails while this is false, and a failed attempt must leave the counter at 0.
  sim.processes.Find(stuck)->killable = false;
  Pass(2);
  EXPECT_EQ(state.m_counters.popupsRemoved, 0u);
  sim.processes.Find(stuck)->killable = true;
  Pass();
  EXPECT_EQ(state.m_counters.popupsRemoved, 1u);
}

TEST_F(WatchLoopTest, RefusedMessagesAndLostLogLinesCountEvenWhenNotLogged) {
  InboundSignals inbound(sup);
  for (int i = 0; i < 3; ++i) {
    inbound.OnForeignSender(65534);
    inbound.OnOversized();
    inbound.OnMalformed(WireError::BadMagic);
    inbound.OnCopyData(COPYDATA_PROJECT_PATH, "");
  }
  // Four kinds of refusal, three times each, make 12, although only the first of each kind is
  // logged.
  EXPECT_EQ(state.m_counters.messagesRefused, 12u);
  EXPECT_EQ(lines.size(), 4u);  // once a minute per kind

  // Without its folder the log cannot be written, so both calls below count as lost.
  std::filesystem::remove_all(dir / "install" / "Log");
  sup.WriteLog("lost", 0);
  sup.WriteLog("lost", 0);
  EXPECT_EQ(state.m_counters.logLinesLost, 2u);
}

}  // namespace
}  // namespace sentor::test
