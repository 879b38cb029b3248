/*
 * Checks the wording of four dialog lines and of the half-hourly log line, first by calling the
 * formatting functions with fixed values, then by driving the dialog's timer. The fixture sets a
 * simulated clock and memory figures; its tests call Init, change the simulation or the dialog's
 * state, refresh with Tick, and read back the view's texts, write counts, posted closes and logged
 * lines. State persists from one tick to the next, so the order of the ticks within a test
 * matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/SentorDlgTestView.h"
#include "ui/StatusRefresh.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Time64 k20260101_1000 = 1'767'225'600 + 10 * 3600;  // 2026-01-01 10:00:00 (sim local = UTC)

class StatusRefreshFixture : public DialogFixture {
 protected:
  // The base fixture has built the dialog before this body runs. Its start and stop times
  // therefore come from the clock's earlier value, which is why the history lines below show
  // 00:00:00 and not 10:05.
  StatusRefreshFixture() {
    sim.clock.now = k20260101_1000 + 5 * 60;  // 10:05, away from the half-hour line
    // Used memory is 8192 MB less 3072 MB, shown as 5120 MB. The extra 12345 bytes make the exact
    // difference slightly smaller, so subtracting bytes and then truncating would show 5119.
    sim.system.memory = {37, 8192ull << 20, (3072ull << 20) + 12345};
    // The 999 bytes beyond five units must drop out of the displayed figure.
    sim.system.workingSet = 5 * kOwnMemoryUnit + 999;
  }
  // Calls the timer handler directly, so a refresh happens exactly when a test asks for it.
  void Tick() { dlg.OnTimer(TIMER_STATUS); }
};

TEST(StatusRefreshTextTest, MemoryLines) {
  EXPECT_EQ(FormatMemoryLine(false, 37, false, 0, 5120, 8192),
            "사용율 (미감시) : 37% [사용 5120MB / 전체 8192MB]");
  EXPECT_EQ(FormatMemoryLine(true, 37, true, 31, 5120, 8192),
            "사용율 (감시중) : 37% (초기 31%) [사용 5120MB / 전체 8192MB]");
  EXPECT_EQ(FormatOwnMemoryCaption(5), "시스템 메모리 현황 (Sentor.exe 사용 메모리 : 5 MB)");
  EXPECT_EQ(FormatHalfHourLine(37, 5120, 8192, 5),
            "시스템 메모리 사용 현황 : 사용율=37% (사용 5120MB / 전체 8192MB, Sentor 사용량 : 5MB)");
}

// The third case sets both leading flags and expects [PAUSED], so a pause outranks the alive
// watch. It also passes a restart count of 2, which stays hidden because only the restarted fault
// shows the count.
TEST(StatusRefreshTextTest, StatusLines) {
  EXPECT_EQ(FormatStatusLine(false, false, RUN_WAITING, FAULT_NONE, 0, 0),
            "[Monitoring] 대기중 (최대 응답지연 : 0 mSec., 이상없음) ");
  EXPECT_EQ(FormatStatusLine(false, true, RUN_WATCHING, FAULT_RESTARTED, 312, 2),
            "[MONITORING] 감시중 (최대 응답지연 : 312 mSec., 재시작 2회) ");
  EXPECT_EQ(FormatStatusLine(true, true, RUN_STOPPED, FAULT_LOG_FILE, 7, 2),
            "[PAUSED] 정지 (감시안함) (최대 응답지연 : 7 mSec., LOG 파일 생성 오류) ");
}

// The start stands first only when it is strictly earlier, as with 10 and 20. Equal times fall
// into the same order as a later start.
TEST(StatusRefreshTextTest, RunHistoryPutsTheLaterEventSecond) {
  EXPECT_EQ(FormatRunHistory(10, 20, "S", "T"), "VORAN 운전 현황 (최근기동=[S]    최근정지=[T])");
  EXPECT_EQ(FormatRunHistory(20, 10, "S", "T"), "VORAN 운전 현황 (최근정지=[T]    최근기동=[S])");
  EXPECT_EQ(FormatRunHistory(10, 10, "S", "T"), "VORAN 운전 현황 (최근정지=[T]    최근기동=[S])");
}

TEST_F(StatusRefreshFixture, FirstRefreshFillsAllFourLinesAndPublishesTheLoad) {
  Init();
  Tick();
  EXPECT_EQ(view.GetText(IDC_MEMORY_STATUS), "사용율 (미감시) : 37% [사용 5120MB / 전체 8192MB]");
  EXPECT_EQ(view.GetText(IDC_PROCESS_MEMORY), "시스템 메모리 현황 (Sentor.exe 사용 메모리 : 5 MB)");
  EXPECT_EQ(view.GetText(IDC_STATUS), "[Monitoring] 대기중 (최대 응답지연 : 0 mSec., 이상없음) ");
  // Construction took both times from the clock: equal, so the stop stands first.
  EXPECT_EQ(view.GetText(IDC_RUN_HISTORY),
            "VORAN 운전 현황 (최근정지=[26/01/01 00:00:00]    최근기동=[26/01/01 00:00:00])");
  EXPECT_EQ(dlg.state().m_nMemLoad, 37u);
  EXPECT_THAT(logged, IsEmpty());
}

TEST_F(StatusRefreshFixture, MemoryWordFollowsTheSavedSettingNotTheCheckBox) {
  Init();
  // Only the box is ticked here; the saved setting is still 0, so the line must keep the unwatched
  // word.
  view.SetCheck(IDC_MEMORY_CHECK, true);
  Tick();
  EXPECT_EQ(view.GetText(IDC_MEMORY_STATUS), "사용율 (미감시) : 37% [사용 5120MB / 전체 8192MB]");
  dlg.state().m_bMemoryCheck = 1;
  // In the watch loop the first alive signal sets the alive tick and the initial load together, so
  // both are set here before the initial 31% is expected.
  dlg.state().m_dwAliveTick = 5000;
  dlg.state().m_nInitialMemLoad = 31;
  Tick();
  EXPECT_EQ(view.GetText(IDC_MEMORY_STATUS),
            "사용율 (감시중) : 37% (초기 31%) [사용 5120MB / 전체 8192MB]");
}

TEST_F(StatusRefreshFixture, StatusAndHistoryAreRewrittenOnlyWhenTheirInputsChange) {
  Init();
  SupervisionState& s = dlg.state();
  Tick();
  Tick();
  // The status and history lines are skipped when their inputs equal those of the last write,
  // while the two memory lines are written on each successful refresh. Two ticks thus give counts
  // of 1 and 2.
  EXPECT_EQ(view.textWrites[IDC_STATUS], 1);
  EXPECT_EQ(view.textWrites[IDC_RUN_HISTORY], 1);
  EXPECT_EQ(view.textWrites[IDC_MEMORY_STATUS], 2);
  EXPECT_EQ(view.textWrites[IDC_PROCESS_MEMORY], 2);

  s.m_bPause = 1;  // shown, but not an input: a pause always changes the run state as well
  Tick();
  EXPECT_EQ(view.textWrites[IDC_STATUS], 1);

  {
    // In this test both delay figures are changed under m_csState, while the other fields are set
    // without it.
    std::lock_guard hold(s.m_csState);
    s.m_dwMinDelay = 3;  // not shown, yet it rewrites the line
  }
  Tick();
  EXPECT_EQ(view.textWrites[IDC_STATUS], 2);
  // The rewrite caused by the minimum delay also brings out the pause, which was set before the
  // previous tick but not shown then.
  EXPECT_EQ(view.GetText(IDC_STATUS), "[PAUSED] 대기중 (최대 응답지연 : 0 mSec., 이상없음) ");

  s.m_bPause = 0;
  // The capitals in [MONITORING] come from a non-zero alive tick, not from the run state: the
  // guard test below is watching with a zero tick and still shows [Monitoring].
  s.m_dwAliveTick = 1234;
  s.SetRunState(RUN_WATCHING);
  s.SetFaultCode(FAULT_RESTARTED);
  s.m_nRestartCount = 2;
  {
    std::lock_guard hold(s.m_csState);
    s.m_dwMaxDelay = 480;
  }
  Tick();
  EXPECT_EQ(view.GetText(IDC_STATUS), "[MONITORING] 감시중 (최대 응답지연 : 480 mSec., 재시작 2회) ");
  s.m_nRestartCount = 3;  // the next relaunch changes nothing else
  Tick();
  EXPECT_EQ(view.GetText(IDC_STATUS), "[MONITORING] 감시중 (최대 응답지연 : 480 mSec., 재시작 3회) ");

  s.m_tLastStart = k20260101_1000 + 61;  // started after the last stop
  Tick();
  EXPECT_EQ(view.textWrites[IDC_RUN_HISTORY], 2);
  EXPECT_EQ(view.GetText(IDC_RUN_HISTORY),
            "VORAN 운전 현황 (최근정지=[26/01/01 00:00:00]    최근기동=[26/01/01 10:01:01])");
  s.m_tLastStop = k20260101_1000 + 3600;  // and stopped again
  Tick();
  EXPECT_EQ(view.GetText(IDC_RUN_HISTORY),
            "VORAN 운전 현황 (최근기동=[26/01/01 10:01:01]    최근정지=[26/01/01 11:00:00])");
}

TEST_F(StatusRefreshFixture, UnconvertibleTimesShowEmptyFields) {
  // Only the conversion to text fails. The order still comes from the raw times, which are equal,
  // so the stop stands first with empty brackets.
  sim.clock.localTimeFails = true;
  Init();
  Tick();
  EXPECT_EQ(view.GetText(IDC_RUN_HISTORY), "VORAN 운전 현황 (최근정지=[]    최근기동=[])");
}

TEST_F(StatusRefreshFixture, OwnMemoryGuardClosesAbove100Units) {
  Init();
  // The guard compares whole units: one byte short of 101 units counts as 100 and is allowed, and
  // the next byte trips it.
  sim.system.workingSet = 101 * kOwnMemoryUnit - 1;  // still 100 units
  Tick();
  EXPECT_EQ(view.closesPosted, 0);
  EXPECT_THAT(logged, IsEmpty());

  sim.system.workingSet = 101 * kOwnMemoryUnit;
  // Changes an input of the status line, so that this tick must rewrite it. Without the change the
  // last check could not show that the refresh continued past the guard.
  dlg.state().SetRunState(RUN_WATCHING);
  Tick();
  EXPECT_EQ(view.closesPosted, 1);
  EXPECT_EQ(view.GetText(IDC_PROCESS_MEMORY),
            "시스템 메모리 현황 (Sentor.exe 사용 메모리 : 101 MB)");
  EXPECT_THAT(logged, ElementsAre(Error("Sentor.exe가 너무 많은 메모리를 사용하고 있습니다.(101 MB) "
                                        "시스템 안정을 위하여 Sentor.exe를 종료합니다.")));
  // The refresh carries on after the guard.
  EXPECT_EQ(view.GetText(IDC_STATUS), "[Monitoring] 감시중 (최대 응답지연 : 0 mSec., 이상없음) ");
}

TEST_F(StatusRefreshFixture, FailedMemoryQueriesAreNeitherShownNorTakenForAnOverrun) {
  Init();
  Tick();
  const std::string memoryLine = view.GetText(IDC_MEMORY_STATUS);
  const std::string caption = view.GetText(IDC_PROCESS_MEMORY);
  sim.system.memoryFails = true;
  sim.system.workingSetFails = true;
  // Values that would betray any use of a failed query: 99 would appear as the load, and the huge
  // working set would trip the guard.
  sim.system.memory.load = 99;
  sim.system.workingSet = ~0ull;
  sim.clock.now = k20260101_1000 + 30 * 60;  // the half-hour line would be due
  Tick();
  EXPECT_EQ(view.GetText(IDC_MEMORY_STATUS), memoryLine);
  EXPECT_EQ(view.GetText(IDC_PROCESS_MEMORY), caption);
  EXPECT_EQ(dlg.state().m_nMemLoad, 37u);
  EXPECT_EQ(view.closesPosted, 0);
  EXPECT_THAT(logged, IsEmpty());

  // A tick without figures must not set the half-hour latch, or the line for 10:30 would be lost
  // although the queries recover in time.
  sim.system.memoryFails = false;  // recovered within the same minute: the line comes then
  sim.system.workingSetFails = false;
  sim.system.workingSet = 5 * kOwnMemoryUnit;
  Tick();
  EXPECT_EQ(logged.size(), 1u);
}

TEST_F(StatusRefreshFixture, HalfHourLineIsLoggedOnceInMinutesZeroAndThirty) {
  Init();
  const std::string line =
      Report("시스템 메모리 사용 현황 : 사용율=37% (사용 5120MB / 전체 8192MB, Sentor 사용량 : 5MB)");
  struct Step {
    Time64 at;
    std::size_t linesAfter;
  } steps[] = {
      {k20260101_1000, 1},           {k20260101_1000 + 59, 1},  // same minute: latched
      {k20260101_1000 + 60, 1},                                   // 10:01 clears the latch
      {k20260101_1000 + 30 * 60, 2}, {k20260101_1000 + 30 * 60 + 30, 2},
      {k20260101_1000 + 31 * 60, 2}, {k20260101_1000 + 60 * 60, 3},
  };
  // Each step builds on the latch left by the one before, so the steps must stay in time order. At
  // 10:30 the line is logged again only because 10:01 cleared the latch.
  for (const Step& step : steps) {
    sim.clock.now = step.at;
    Tick();
    EXPECT_EQ(logged.size(), step.linesAfter) << step.at - k20260101_1000 << " s after 10:00";
  }
  EXPECT_EQ(logged[0], line);
}

TEST_F(StatusRefreshFixture, FailedLocalTimeLogsNothingAndClearsTheLatch) {
  Init();
  sim.clock.now = k20260101_1000;
  Tick();
  sim.clock.localTimeFails = true;
  Tick();
  sim.clock.localTimeFails = false;
  Tick();  // still 10:00, but the failed minute cleared the latch
  // A failed conversion is treated like a minute other than 0 or 30, so the same 10:00 yields a
  // second line.
  EXPECT_EQ(logged.size(), 2u);
}

TEST_F(StatusRefreshFixture, OtherTimerIdsDoNothing) {
  Init();
  // Drops the writes counted so far, leaving only those the two foreign timer ids might cause.
  view.textWrites.clear();
  dlg.OnTimer(TIMER_STATUS + 1);
  dlg.OnTimer(0);
  EXPECT_THAT(view.textWrites, IsEmpty());
  EXPECT_EQ(dlg.state().m_nMemLoad, 0u);
  EXPECT_THAT(logged, IsEmpty());
}

}  // namespace
}  // namespace sentor::test
