/*
 * Checks the starting values of the supervision state, its resets, and the unsigned 32-bit
 * arithmetic behind its tick differences and time-out. Each state is built on a simulated clock,
 * from which it takes its start and stop times and, on a reset, its last response tick.
 */
#include <gtest/gtest.h>

#include "tests/sim/SimPlatform.h"
#include "watch/SupervisionState.h"

namespace sentor {
namespace {

TEST(SupervisionStateTest, ConstructionValues) {
  sim::SimClock clock;
  SupervisionState s(clock);
  EXPECT_EQ(s.RunState(), RUN_WAITING);
  EXPECT_EQ(s.FaultCode(), FAULT_NONE);
  EXPECT_EQ(s.m_nTimeout, 10);
  EXPECT_EQ(s.m_nRestartCount, 0);
  EXPECT_EQ(s.m_nAliveSignal, 0);
  EXPECT_EQ(s.m_bWebAlive, 0);
  EXPECT_EQ(s.m_dwAliveTick, 0u);
  EXPECT_EQ(s.m_dwWebAliveTick, 0u);
  EXPECT_EQ(s.m_bRunThread, 1);
  EXPECT_EQ(s.m_bPause, 0);
  EXPECT_EQ(s.m_bMemoryCheck, 0);
  EXPECT_EQ(s.m_nMemThreshold, 0);
  EXPECT_EQ(s.m_tLastStart.load(), clock.now);
  EXPECT_EQ(s.m_tLastStop.load(), clock.now);
  EXPECT_TRUE(s.m_strInstallPath.empty());
  EXPECT_TRUE(s.m_strProjectPath.empty());
}

// A clock whose second turns between two readings gives both times the same second.
TEST(SupervisionStateTest, StartAndStopTimesComeFromOneReading) {
  struct TurningClock final : Clock {
    Time64 now = 1'767'225'599;
    Tick GetTickCount() override { return 0; }
    // Each reading moves the clock on by a second, so a constructor that read it twice would store
    // two different times.
    Time64 Now() override { return now++; }
    bool ToLocalTime(Time64, std::tm&) override { return false; }
    void Sleep(std::uint32_t) override {}
  } clock;
  SupervisionState s(clock);
  EXPECT_EQ(s.m_tLastStart.load(), s.m_tLastStop.load());
}

TEST(SupervisionStateTest, ResetsSetTimersAndClearSignals) {
  sim::SimClock clock;
  clock.tick = 123456;
  SupervisionState s(clock);
  s.m_nAliveSignal = -1;
  s.m_bWebAlive = 1;
  s.m_dwAliveTick = 5;
  s.m_dwWebAliveTick = 6;
  s.m_dwMaxDelay = 40;
  s.m_dwMinDelay = 3;
  s.ResetDelayStats();
  s.ResetWatchTimers();
  // The minimum restarts at the largest value so that any measured delay can lower it; the maximum
  // restarts at 0 for the opposite reason.
  EXPECT_EQ(s.m_dwMinDelay, 0xFFFFFFFFu);
  EXPECT_EQ(s.m_dwMaxDelay, 0u);
  EXPECT_EQ(s.LastResponseTick(), 123456u);
  EXPECT_EQ(s.m_nAliveSignal, 0);
  EXPECT_EQ(s.m_bWebAlive, 0);
  EXPECT_EQ(s.m_dwAliveTick, 0u);
  EXPECT_EQ(s.m_dwWebAliveTick, 0u);
  EXPECT_EQ(s.RunState(), RUN_WAITING);
}

TEST(SupervisionStateTest, TickDifferencesAreRightAcrossTheWrap) {
  // The earlier tick is 1000 short of the wrap and the later one 1000 past it; unsigned
  // subtraction gives 2000.
  EXPECT_EQ(TickDiff(1000u, 0xFFFFFFFFu - 999u), 2000u);
  EXPECT_EQ(TickDiff(5u, 5u), 0u);
  EXPECT_GT(TickDiff(1u, 0xFFFFFFFFu), 0u);
}

// The enumerators index these tables directly, so the order of the names must follow that of the
// values.
TEST(SupervisionStateTest, NameTablesHoldTheDisplayNames) {
  EXPECT_STREQ(g_pszRunStateNames[RUN_STOPPED], "정지 (감시안함)");
  EXPECT_STREQ(g_pszFaultCodeNames[FAULT_LOG_FILE], "LOG 파일 생성 오류");
  EXPECT_STREQ(g_pszFaultCodeNames[FAULT_PID_SEARCH], "PID 검색오류 (시스템 메모리 부족 점검 필요)");
  EXPECT_STREQ(g_pszFaultCodeNames[FAULT_LAUNCH_FAILED], "VoranX 실행 실패");
}

TEST(SupervisionStateTest, TimeoutIsAnUnsignedProduct) {
  sim::SimClock clock;
  SupervisionState s(clock);
  s.m_nTimeout = -1;
  // -1 times 1000 wraps to 4294966296 ms, so a negative setting gives a wait of about 49 days, not
  // an immediate time-out.
  EXPECT_EQ(s.TimeoutMs(), 0xFFFFFFFFu - 999u);
}

}  // namespace
}  // namespace sentor
