// What a watching service manager hears, on the simulated platform: the worker's passes and the
// window's once-a-second refresh, stepped on the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/SentorDlgTestView.h"
#include "watch/ServiceWatchdog.h"
#include "watch/WatchLoop.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;

constexpr std::uint32_t kIntervalMs = 4000;

class RecordingNotifier final : public ServiceNotifier {
 public:
  RecordingNotifier(sim::SimClock& clock, std::uint32_t intervalMs)
      : clock_(clock), intervalMs_(intervalMs) {}
  struct Sent {
    Tick tick;
    std::string assignments;
  };
  std::vector<Sent> sent;

  std::uint32_t WatchdogIntervalMs() const override { return intervalMs_; }
  void Notify(std::string assignments) override { sent.push_back({clock_.tick, assignments}); }

  // The ticks of every notification carrying `assignment`.
  std::vector<Tick> Ticks(const std::string& assignment) const {
    std::vector<Tick> ticks;
    for (const Sent& s : sent) {
      if (("\n" + s.assignments + "\n").find("\n" + assignment + "\n") != std::string::npos) {
        ticks.push_back(s.tick);
      }
    }
    return ticks;
  }

 private:
  sim::SimClock& clock_;
  std::uint32_t intervalMs_;
};

class ServiceNotifyTest : public DialogFixture, public ::testing::WithParamInterface<Tick> {
 protected:
  ServiceNotifyTest() {
    sim.clock.tick = GetParam();
    dlg.SetServiceNotifier(notifier);
  }
  // Seconds of the program: the worker's pass, whose sleep moves the clock on, or a worker
  // stuck inside one; then the window's refresh.
  void Run(int seconds, bool workerStuck = false) {
    for (int i = 0; i < seconds; ++i) {
      if (workerStuck) {
        sim.clock.Advance(1000);
      } else {
        loop.RunPass();
      }
      dlg.OnTimer(TIMER_STATUS);
    }
  }

  RecordingNotifier notifier{sim.clock, kIntervalMs};
  WatchLoop loop{dlg.supervisor()};
};

// The largest gap between consecutive ticks, counted across the wrap.
std::uint32_t LargestGap(const std::vector<Tick>& ticks) {
  std::uint32_t gap = 0;
  for (std::size_t i = 1; i < ticks.size(); ++i) gap = std::max(gap, TickDiff(ticks[i], ticks[i - 1]));
  return gap;
}

TEST_P(ServiceNotifyTest, PingsOnlyWhileTheWorkerCompletesPasses) {
  Init();
  dlg.OnTimer(TIMER_STATUS);
  ASSERT_EQ(notifier.sent.size(), 1u);  // the status line; no pass has run yet
  EXPECT_EQ(notifier.sent[0].assignments.rfind("STATUS=[Monitoring] ", 0), 0u);

  Run(20);
  EXPECT_EQ(notifier.Ticks("READY=1").size(), 1u);
  const std::vector<Tick> running = notifier.Ticks("WATCHDOG=1");
  ASSERT_GE(running.size(), 19u);
  EXPECT_LE(LargestGap(running), kIntervalMs / 2);
  EXPECT_EQ(TickDiff(sim.clock.tick, running.back()), 0u);

  // Stuck for three intervals: not one ping, so the manager restarts Sentor.
  Run(12, true);
  EXPECT_EQ(notifier.Ticks("WATCHDOG=1").size(), running.size());

  // A worker that gets going again before the manager acted is pinged for at once.
  Run(1);
  ASSERT_EQ(notifier.Ticks("WATCHDOG=1").size(), running.size() + 1);
  EXPECT_EQ(notifier.Ticks("WATCHDOG=1").back(), sim.clock.tick);

  dlg.OnClose();
  EXPECT_EQ(notifier.sent.back().assignments, "STOPPING=1");
  const std::size_t count = notifier.sent.size();
  dlg.OnTimer(TIMER_STATUS);
  EXPECT_EQ(notifier.sent.size(), count);
}

// A pass that waits out a close request's grace (with a capture before it, up to 40 s) completes
// late, but each step of its wait is the worker at work: the pings go on.
TEST_P(ServiceNotifyTest, AWorkerWaitingOutACloseGraceIsStillPinged) {
  Init();
  Run(3);
  const std::size_t before = notifier.Ticks("WATCHDOG=1").size();
  for (int i = 0; i < 20; ++i) {
    sim.clock.Advance(1000);
    dlg.state().m_nWorkerSteps.fetch_add(5);
    dlg.OnTimer(TIMER_STATUS);
  }
  EXPECT_EQ(notifier.Ticks("WATCHDOG=1").size(), before + 20);
}

INSTANTIATE_TEST_SUITE_P(StartTicks, ServiceNotifyTest, ::testing::Values(Tick{1000}, Tick{0xFFFFE000u}));

TEST(ServiceWatchdogTest, AssignmentsOneALineAndNoPingsWithoutAWatchdog) {
  ServiceWatchdog unwatched(0);
  EXPECT_EQ(unwatched.Check(0, "a\nb"), "STATUS=a b");
  EXPECT_EQ(unwatched.Check(1, "a\nb"), "READY=1");
  EXPECT_EQ(unwatched.Check(2, "c"), "STATUS=c");
  EXPECT_EQ(unwatched.Check(3, "c"), "");
}

}  // namespace
}  // namespace sentor::test
