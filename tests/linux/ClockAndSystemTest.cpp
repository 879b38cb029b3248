#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxSystemInfo.h"

namespace sentor {
namespace {

void NoteSignal(int) {}

TEST(LinuxClockTest, SleepLastsItsTimeThroughSignals) {
  struct sigaction action {}, old {};
  action.sa_handler = NoteSignal;  // no SA_RESTART: nanosleep returns EINTR
  ::sigaction(SIGUSR2, &action, &old);
  LinuxClock clock;
  const pthread_t sleeper = ::pthread_self();
  std::thread interrupter([sleeper] {
    // The signals land at about 40 to 200 ms, all inside the 300 ms sleep, so a sleep that gave up
    // at the first would last only about 40 ms.
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      ::pthread_kill(sleeper, SIGUSR2);
    }
  });
  const Tick before = clock.GetTickCount();
  const auto start = std::chrono::steady_clock::now();
  clock.Sleep(300);
  const auto slept = std::chrono::steady_clock::now() - start;
  const Tick ticks = TickDiff(clock.GetTickCount(), before);
  // Joined before the old action returns: SIGUSR2 ends the process by default, so a late signal
  // would kill the test.
  interrupter.join();
  ::sigaction(SIGUSR2, &old, nullptr);
  EXPECT_GE(slept, std::chrono::milliseconds(300));
  EXPECT_GE(ticks, 299u);  // the tick counts whole milliseconds
  EXPECT_LT(ticks, 1000u);
}

TEST(LinuxClockTest, LocalTimeWithinTheRangeOfTheCrt) {
  LinuxClock clock;
  std::tm tm{};
  EXPECT_TRUE(clock.ToLocalTime(clock.Now(), tm));
  // tm_year counts from 1900, so 125 is 2025.
  EXPECT_GE(tm.tm_year, 125);
  EXPECT_TRUE(clock.ToLocalTime(0, tm));
  EXPECT_FALSE(clock.ToLocalTime(-1, tm));
  EXPECT_TRUE(clock.ToLocalTime(32'535'215'999, tm));  // 3000-12-31 23:59:59 UTC
  EXPECT_FALSE(clock.ToLocalTime(32'535'216'000, tm));
}

TEST(LinuxSystemInfoTest, FiguresOfThisMachineAndProcess) {
  LinuxSystemInfo system;
  MemoryStatus memory;
  ASSERT_TRUE(system.GetMemoryStatus(memory));
  EXPECT_GT(memory.totalPhys, 64ull << 20);
  EXPECT_LE(memory.availPhys, memory.totalPhys);
  EXPECT_LE(memory.load, 100u);
  // Integer division rounds down: 1000 in total with 335 available gives 66.
  EXPECT_EQ(memory.load, (memory.totalPhys - memory.availPhys) * 100 / memory.totalPhys);

  std::uint64_t workingSet = 0;
  ASSERT_TRUE(system.GetOwnWorkingSet(workingSet));
  EXPECT_GT(workingSet, 1u << 20);
  EXPECT_LT(workingSet, 1ull << 30);

  EXPECT_EQ(system.GetModuleFileName(), std::filesystem::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace sentor
