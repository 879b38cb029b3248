// Launching again after a spent launch budget (--backoff=): the waits, their lines, the new
// budgets, and what returns the wait to its first length.
#include "tests/unit/WatchLoopFixture.h"

#include "log/LogTexts.h"
#include "watch/BackoffPolicy.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string WaitLine(int seconds, int round) {
  return Rep(ComposeLog(LogId::BackoffWait, {std::to_string(seconds), std::to_string(round)}));
}
std::string BudgetLine(int round) {
  return Rep(ComposeLog(LogId::BackoffNewBudget, {"5", std::to_string(round)}));
}

TEST(BackoffWaitSeconds, DoublesFromTheFirstUpToTheMaximum) {
  const BackoffSettings s{.maxSeconds = 200};
  EXPECT_EQ(BackoffWaitSeconds(s, 1), 30u);
  EXPECT_EQ(BackoffWaitSeconds(s, 2), 60u);
  EXPECT_EQ(BackoffWaitSeconds(s, 3), 120u);
  EXPECT_EQ(BackoffWaitSeconds(s, 4), 200u);
  EXPECT_EQ(BackoffWaitSeconds(s, 1000), 200u);  // no overflow however long it lasts
  EXPECT_EQ(BackoffWaitSeconds({.maxSeconds = 86400}, 40), 86400u);
}

// A runtime that ends at once after every launch; time-out 10 s.
class BackoffLoop : public WatchLoopTest {
 protected:
  BackoffLoop() {
    sim.processes.onLaunch = [](const std::string&) { return 1; };  // accepted, never shows up
    InitWindow();
  }
  // Runs passes until `n` launches more have been made; false if they did not come.
  bool Launches(std::size_t n) {
    const std::size_t want = sim.processes.launches.size() + n;
    return PassUntil([&] { return sim.processes.launches.size() >= want; }, 400).has_value();
  }
  std::size_t Count(const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
};

TEST_F(BackoffLoop, OffNothingFollowsTheFifthLaunch) {
  ASSERT_TRUE(Launches(5));
  Pass(3600);  // an hour of passes
  EXPECT_EQ(sim.processes.launches.size(), 5u);
  EXPECT_EQ(lines.back(), kMsg4);
  EXPECT_EQ(state.m_nBackoffSeconds.load(), 0u);
  EXPECT_EQ(state.m_counters.backoffRounds.load(), 0u);
}

TEST_F(BackoffLoop, WaitsThirtySecondsThenGrantsFiveMoreEachWaitTwiceAsLong) {
  sup.backoff.Configure({.maxSeconds = 100});
  ASSERT_TRUE(Launches(5));
  // The wait begins when the sixth launch would have been due, a time-out after the fifth.
  const auto waitPass =
      PassUntil([&] { return !lines.empty() && lines.back() == WaitLine(30, 1); });
  ASSERT_TRUE(waitPass);
  EXPECT_EQ(state.m_nBackoffSeconds.load(), 30u);
  EXPECT_EQ(state.m_nBackoffRound.load(), 1);
  EXPECT_EQ(state.m_tBackoffUntil.load(), sim.clock.now - 1 + 30);  // from the pass's start
  EXPECT_EQ(state.m_counters.backoffRounds.load(), 1u);
  EXPECT_EQ(state.m_nRestartCount.load(), 5);

  const auto sixthPass = PassUntil([&] { return sim.processes.launches.size() == 6; });
  ASSERT_TRUE(sixthPass);
  EXPECT_EQ(TickDiff(*sixthPass, *waitPass), 30000u);
  EXPECT_EQ(Count(BudgetLine(1)), 1u);
  EXPECT_EQ(lines.back(), Msg3(1));  // the new budget counts from one again
  EXPECT_EQ(state.m_nBackoffSeconds.load(), 0u);

  ASSERT_TRUE(Launches(4));
  ASSERT_TRUE(PassUntil([&] { return lines.back() == WaitLine(60, 2); }));
  ASSERT_TRUE(Launches(5));
  ASSERT_TRUE(PassUntil([&] { return lines.back() == WaitLine(100, 3); }));  // at most the maximum
  EXPECT_EQ(Count(kMsg4), 3u);  // the last-attempt line ends every budget
  EXPECT_EQ(state.m_counters.backoffRounds.load(), 3u);
}

TEST_F(BackoffLoop, ARuntimeThatHoldsReturnsTheWaitToThirtySeconds) {
  sup.backoff.Configure({.maxSeconds = 3600});
  ASSERT_TRUE(Launches(5));
  ASSERT_TRUE(PassUntil([&] { return !lines.empty() && lines.back() == WaitLine(30, 1); }));
  ASSERT_TRUE(Launches(5));
  ASSERT_TRUE(PassUntil([&] { return lines.back() == WaitLine(60, 2); }));

  // The next launch brings a runtime that runs and sends two alive messages.
  sim.processes.onLaunch = nullptr;
  ASSERT_TRUE(Launches(1));
  Pass(2);
  state.m_nAliveSignal = 1;
  Pass();
  state.m_nAliveSignal = 1;
  Pass();
  EXPECT_EQ(state.m_nRestartCount.load(), 0);

  // It goes for good: five launches, and the wait is 30 s again.
  sim.processes.Exit(sim.processes.processes.front().pid);
  sim.processes.onLaunch = [](const std::string&) { return 1; };
  lines.clear();
  ASSERT_TRUE(Launches(5));
  ASSERT_TRUE(PassUntil([&] { return !lines.empty() && lines.back() == WaitLine(30, 1); }));
}

TEST_F(BackoffLoop, APauseEndsTheWaitAndResumeStartsAFreshBudget) {
  sup.backoff.Configure({.maxSeconds = 3600});
  ASSERT_TRUE(Launches(5));
  ASSERT_TRUE(PassUntil([&] { return !lines.empty() && lines.back() == WaitLine(30, 1); }));
  PauseSupervision();
  Pass();
  EXPECT_EQ(state.m_nBackoffSeconds.load(), 0u);
  Pass(100);
  EXPECT_EQ(sim.processes.launches.size(), 5u);  // nothing is launched while paused
  ResumeSupervision();
  lines.clear();
  ASSERT_TRUE(Launches(5));
  EXPECT_EQ(Count(BudgetLine(1)), 0u);  // a budget the operator gave, not the wait
  ASSERT_TRUE(PassUntil([&] { return lines.back() == WaitLine(30, 1); }));
}

TEST_F(BackoffLoop, APauseBetweenTwoPassesStillEndsTheWait) {
  sup.backoff.Configure({.maxSeconds = 3600});
  ASSERT_TRUE(Launches(5));
  ASSERT_TRUE(PassUntil([&] { return !lines.empty() && lines.back() == WaitLine(30, 1); }));
  // Paused and resumed while the worker sleeps: no pass sees the pause.
  PauseSupervision();
  ResumeSupervision();
  lines.clear();
  ASSERT_TRUE(Launches(1));
  EXPECT_THAT(lines, ElementsAre(Msg3(1)));
  EXPECT_EQ(state.m_nBackoffSeconds.load(), 0u);
}

}  // namespace
}  // namespace sentor::test
