/*
 * Drives a dialog on the simulated platform the way a window would: a test sets the supervision
 * state, calls Init() to copy it into the in-memory controls, edits those controls and calls a
 * handler. The outcome is read from the view's texts and journal, the recorded profile writes, the
 * echoed log lines and the dialog's state. State that should show up in the controls must be set
 * before Init(), because they are filled there. ParseDialogInt is tested by itself, without a
 * dialog.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/SentorDlgTestView.h"
#include "ui/DataExchange.h"
#include "ui/DialogTemplate.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;

TEST_F(DialogFixture, InitialisationFillsTheControlsAndStartsTimerThenWorker) {
  dlg.state().m_nTimeout = 25;
  sim.clock.tick = 777;
  dlg.state().m_dwMaxDelay = 40;
  dlg.state().m_nAliveSignal = 1;
  Init();

  EXPECT_EQ(view.GetText(IDC_INSTALL_PATH), install.str());
  EXPECT_EQ(view.GetText(IDC_PROJECT_PATH), "/srv/project");
  EXPECT_EQ(view.GetText(IDC_TIMEOUT), "25");
  EXPECT_EQ(view.GetText(IDC_THRESHOLD), "90");
  EXPECT_FALSE(view.GetCheck(IDC_MEMORY_CHECK));
  EXPECT_EQ(view.GetText(IDC_PAUSE), "일시 정지");
  EXPECT_THAT(view.control(IDC_MODE).entries,
              ElementsAre("수동 실행 및 종료", "VoranX 기동시 자동 실행 후 수동 종료"));
  // The journal fixes the order of calls: the list gets its entries before entry 0 is selected,
  // and the worker starts last, when controls, ranges and timer are ready. SetText leaves no entry
  // here, so the texts have their own checks above.
  EXPECT_THAT(view.journal,
              ElementsAre("AddString 1010", "AddString 1010", "Icon 128 big", "Icon 128 small",
                          "Range 1008 1..32767", "Range 1014 10..99", "SetCurSel 1010 0",
                          "Enable 1013 off", "Enable 1014 off", "Timer 100 1000", "StartWorker"));

  SupervisionState& s = dlg.state();
  // The lowest delay starts at the largest 32-bit value and the highest at 0, so the first
  // measured delay can replace both. The response tick takes the current clock, 777, so that
  // silence is counted from now and not from tick 0.
  EXPECT_EQ(s.m_dwMinDelay, 0xFFFFFFFFu);
  EXPECT_EQ(s.m_dwMaxDelay, 0u);
  EXPECT_EQ(s.LastResponseTick(), 777u);
  EXPECT_EQ(s.m_nAliveSignal, 0);
  EXPECT_EQ(s.RunState(), RUN_WAITING);
  EXPECT_EQ(s.m_bPause, 0);
  EXPECT_TRUE(logged.empty());
}

TEST_F(DialogFixture, TickedMemoryCheckEnablesTheThresholdControls) {
  dlg.state().m_bMemoryCheck = 1;
  Init();
  EXPECT_TRUE(view.GetCheck(IDC_MEMORY_CHECK));
  EXPECT_TRUE(view.control(IDC_THRESHOLD).enabled);
  EXPECT_TRUE(view.control(IDC_THRESHOLD_SPIN).enabled);
}

TEST_F(DialogFixture, EnableSevenShowsEntryOneAndSavesOne) {
  dlg.state().m_nEnable = 7;
  Init();
  EXPECT_EQ(view.ComboGetCurSel(IDC_MODE), 1);
  dlg.OnBnClickedSave();
  ASSERT_EQ(profile.writes.size(), 4u);
  EXPECT_EQ(profile.writes[0].value, "1");

  view.ComboSetCurSel(IDC_MODE, 0);
  dlg.OnBnClickedSave();
  // Each save adds four writes, Enable first, so index 4 is the Enable of the second save.
  EXPECT_EQ(profile.writes[4].value, "0");
  EXPECT_EQ(dlg.state().m_nEnable, 0);
}

TEST_F(DialogFixture, SaveWritesTheFourKeysInOrderAndLogsTheChange) {
  Init();
  view.SetText(IDC_TIMEOUT, "0");  // below the up-down's range, still a valid setting
  view.SetCheck(IDC_MEMORY_CHECK, true);
  view.SetText(IDC_THRESHOLD, " 75 ");
  dlg.OnBnClickedSave();

  const std::string ini = install.str() + sim.files->Separator() + "VoranX.ini";
  EXPECT_THAT(profile.writes,
              ElementsAre(RecordingProfile::Write{"WATCHDOG", "Enable", "0", ini},
                          RecordingProfile::Write{"WATCHDOG", "Timeout", "0", ini},
                          RecordingProfile::Write{"WATCHDOG", "Memory Check", "1", ini},
                          RecordingProfile::Write{"WATCHDOG", "Memory Threshold", "75", ini}));
  EXPECT_THAT(logged, ElementsAre(Report("VORAN Watch-Dog 모듈 설정값 변경 : Enable=0, "
                                         "Timeout=0, Memory Check=1, Threshold=75")));
  EXPECT_EQ(dlg.state().TimeoutMs(), 0u);
  EXPECT_EQ(dlg.state().m_bMemoryCheck, 1);
  EXPECT_EQ(dlg.state().m_nMemThreshold, 75);
}

// The installation's folder name is the owner's to choose: a line break in it stays out of the log.
TEST_F(DialogFixture, FailedWriteIsShownAndLoggedAsAnErrorAndTheValuesHoldForThisRun) {
  // DEL: a control character that Windows, unlike a line break, allows in a file name.
  const std::filesystem::path folder = install / "new\x7Fline";
  std::filesystem::create_directories(folder / "Log");
  dlg.state().m_strInstallPath = folder.string();
  Init();
  profile.failing = {"Timeout"};
  view.SetText(IDC_TIMEOUT, "13");
  dlg.OnBnClickedSave();

  const std::string ini = folder.string() + sim.files->Separator() + "VoranX.ini";
  // The log shows the DEL as a blank, while the message box further down gives the path with its
  // bytes unchanged, so the two expected strings differ.
  const std::string quoted = (install / "new line").string() + sim.files->Separator() + "VoranX.ini";
  EXPECT_EQ(profile.writes.size(), 4u) << "the keys after the failed one are still written";
  EXPECT_THAT(logged, ElementsAre(Error("VORAN Watch-Dog 모듈 설정값 저장 실패(파일 = " + quoted +
                                        ") : Enable=0, Timeout=13, Memory Check=0, Threshold=90. "
                                        "이번 실행에만 적용됨")));
  EXPECT_THAT(view.messageBoxes, ElementsAre("설정값을 파일에 저장하지 못했습니다.\n" + ini +
                                             "\n\n변경한 설정값은 이번 실행에만 적용됩니다."));
  EXPECT_EQ(dlg.state().m_nTimeout, 13);
  EXPECT_EQ(dlg.state().FaultCode(), FAULT_NONE) << "the log itself did not fail";

  profile.failing.clear();
  dlg.OnBnClickedSave();
  EXPECT_EQ(view.messageBoxes.size(), 1u);
  EXPECT_EQ(logged.back(), Report("VORAN Watch-Dog 모듈 설정값 변경 : Enable=0, Timeout=13, "
                                  "Memory Check=0, Threshold=90"));
}

// A toolkit's text control need not hold a path's bytes unchanged (Qt turns bytes that are not
// UTF-8 into U+FFFD): Save leaves both paths as the state has them.
TEST_F(DialogFixture, SaveNeverReadsThePathsBackFromTheirControls) {
  dlg.state().m_strProjectPath = "/srv/\xC7\xC1\xB7\xCE";
  Init();
  // The bytes C7 C1 B7 CE form no valid UTF-8 sequence, so a toolkit may hand back four U+FFFD.
  // Reading the control in Save would put these in the state and lose the real path.
  view.SetText(IDC_PROJECT_PATH, "/srv/\uFFFD\uFFFD\uFFFD\uFFFD");
  view.SetText(IDC_INSTALL_PATH, "/elsewhere");
  dlg.OnBnClickedSave();
  EXPECT_EQ(dlg.state().m_strProjectPath, "/srv/\xC7\xC1\xB7\xCE");
  EXPECT_EQ(dlg.state().m_strInstallPath, install.str());
}

// Every row holds one bad field, and both the message and the focus must point at that field. A
// typed timeout may be 0, though the up-down starts at 1; the threshold's limits 10 and 99 are
// those of its up-down.
TEST_F(DialogFixture, RefusedFieldsWriteNothingLogNothingAndChangeNoSetting) {
  struct Case {
    const char* timeout;
    const char* threshold;
    int focus;
    std::string message;
  } cases[] = {
      {"32768", "50", IDC_TIMEOUT, OutOfRangeMessage(0, 32767)},
      {"-1", "50", IDC_TIMEOUT, OutOfRangeMessage(0, 32767)},
      {"", "50", IDC_TIMEOUT, NotAnIntegerMessage()},
      {"12a", "50", IDC_TIMEOUT, NotAnIntegerMessage()},
      {"20", "9", IDC_THRESHOLD, OutOfRangeMessage(10, 99)},
      {"20", "100", IDC_THRESHOLD, OutOfRangeMessage(10, 99)},
      {"20", "", IDC_THRESHOLD, NotAnIntegerMessage()},
      {"20", "ten", IDC_THRESHOLD, NotAnIntegerMessage()},
  };
  Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.timeout) + " / " + c.threshold);
    // Boxes and focus are cleared for each row, as one dialog serves them all. The writes and the
    // log are not: they must still be empty after the last row.
    view.messageBoxes.clear();
    view.focus = 0;
    view.SetText(IDC_TIMEOUT, c.timeout);
    view.SetCheck(IDC_MEMORY_CHECK, true);
    view.SetText(IDC_THRESHOLD, c.threshold);
    dlg.OnBnClickedSave();
    EXPECT_THAT(view.messageBoxes, ElementsAre(c.message));
    EXPECT_EQ(view.focus, c.focus);
    EXPECT_TRUE(profile.writes.empty());
    EXPECT_TRUE(logged.empty());
    // The fields read before the refused one are not taken either.
    EXPECT_EQ(dlg.state().m_nTimeout, 10);
    EXPECT_EQ(dlg.state().m_bMemoryCheck, 0);
    EXPECT_EQ(dlg.state().m_nMemThreshold, 90);
  }
}

// Initialisation shows the 5 as it is instead of raising it to the lower limit of 10. Save checks
// what the control holds, so it refuses until the text is within 10 to 99, and 10 itself passes.
TEST_F(DialogFixture, ThresholdOutOfRangeInTheFileIsShownAndBlocksSaveUntilCorrected) {
  dlg.state().m_nMemThreshold = 5;
  Init();
  EXPECT_EQ(view.GetText(IDC_THRESHOLD), "5");
  dlg.OnBnClickedSave();
  EXPECT_TRUE(profile.writes.empty());
  view.SetText(IDC_THRESHOLD, "10");
  dlg.OnBnClickedSave();
  EXPECT_EQ(profile.writes.size(), 4u);
}

// The text must be one decimal integer in ASCII digits, with an optional sign and blanks around
// it; "4 2" gives nullopt and not a partial 4. 2147483648 is one above the largest int and is
// refused instead of wrapping. The smallest int is spelt -2147483647 - 1 because the literal
// 2147483648 does not fit an int.
TEST(ParseDialogIntTest, AcceptsWhatTheFrameworkAccepts) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"0", 0},          {"10", 10},       {"  42\t", 42},    {"+7", 7},
      {"-3", -3},        {"007", 7},       {"", std::nullopt}, {"   ", std::nullopt},
      {"-", std::nullopt}, {"4 2", std::nullopt}, {"0x10", std::nullopt}, {"1.5", std::nullopt},
      {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"-2147483648", -2147483647 - 1}, {"١٢", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDialogInt(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST_F(DialogFixture, PauseAndResumeSwitchCaptionStateAndLog) {
  Init();
  SupervisionState& s = dlg.state();
  s.SetFaultCode(FAULT_RESTARTED);
  s.m_nRestartCount = 3;

  dlg.OnCommand(IDC_PAUSE);
  EXPECT_EQ(view.GetText(IDC_PAUSE), "감시시작");
  EXPECT_EQ(s.m_bPause, 1);
  EXPECT_EQ(s.RunState(), RUN_STOPPED);
  EXPECT_EQ(s.FaultCode(), FAULT_NONE);
  EXPECT_EQ(s.m_nRestartCount, 0);

  s.SetFaultCode(FAULT_PID_SEARCH);  // recorded while paused: resume keeps it
  s.m_dwAliveTick = 99;
  s.m_nAliveSignal = -1;
  // Five seconds pass while paused. Resume sets the response tick to the new time; with the old
  // one kept, the pause would count as silence of the runtime.
  sim.clock.Advance(5000);
  dlg.OnCommand(IDC_PAUSE);
  // The caption after a resume has no blank, unlike the "일시 정지" that initialisation sets.
  EXPECT_EQ(view.GetText(IDC_PAUSE), "일시정지");
  EXPECT_EQ(s.m_bPause, 0);
  EXPECT_EQ(s.RunState(), RUN_WATCHING);
  EXPECT_EQ(s.FaultCode(), FAULT_PID_SEARCH);
  EXPECT_EQ(s.LastResponseTick(), sim.clock.tick);
  EXPECT_EQ(s.m_dwAliveTick, 0u);
  EXPECT_EQ(s.m_nAliveSignal, 0);

  EXPECT_THAT(logged, ElementsAre(Report("VORAN Watch-Dog 일시 정지 ('일시정지' 버튼 입력)"),
                                  Report("VORAN Watch-Dog 감시 재시작 ('감시시작' 버튼 입력)")));
}

// Ticking the box just switches the controls. The setting reaches the state through Save, so a box
// ticked and left unsaved keeps m_bMemoryCheck at 0.
TEST_F(DialogFixture, MemoryCheckBoxOnlyEnablesTheThresholdControls) {
  Init();
  view.journal.clear();
  view.SetCheck(IDC_MEMORY_CHECK, true);  // the automatic check box toggles itself
  dlg.OnCommand(IDC_MEMORY_CHECK);
  view.SetCheck(IDC_MEMORY_CHECK, false);
  dlg.OnCommand(IDC_MEMORY_CHECK);
  EXPECT_THAT(view.journal,
              ElementsAre("Enable 1013 on", "Enable 1014 on", "Enable 1013 off", "Enable 1014 off"));
  EXPECT_EQ(dlg.state().m_bMemoryCheck, 0);
  EXPECT_TRUE(logged.empty());
  EXPECT_TRUE(profile.writes.empty());
}

// A dialog turns Enter into its default button and Escape into cancel, so these key-down messages
// are swallowed before that happens. Message and key are looked at together: Return passes as a
// key-up or a character, and Alt+F4, which arrives as a system key-down, passes too.
TEST_F(DialogFixture, KeyFilterSwallowsEnterEscapeHelpAndF1Only) {
  struct Case {
    std::uint32_t message, key;
    bool consumed;
  } cases[] = {
      {kWmKeyDown, kVkReturn, true},     {kWmKeyDown, kVkEscape, true},
      {kWmKeyDown, kVkHelp, true},       {kWmKeyDown, kVkF1, true},
      {kWmKeyDown, 'A', false},          {kWmKeyDown, kVkF4, false},
      {kWmSysKeyDown, kVkF4, false},     {0x0101 /* key up */, kVkReturn, false},
      {0x0102 /* character */, '\r', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dlg.PreTranslateMessage({c.message, c.key}), c.consumed)
        << std::hex << c.message << " " << c.key;
  }
}

// The worker has to stop before the dialog ends, since it works on the dialog's own supervisor.
// The second OnClose() adds nothing to the journal: the closing steps run once.
TEST_F(DialogFixture, CloseStopsTheWorkerClearsTheDumpListsAndEndsOnce) {
  Init();
  dlg.state().m_listInstallDumps = {"a_VORANX.DMP"};
  dlg.state().m_listProjectDumps = {"b_VORANX.DMP"};
  view.journal.clear();
  dlg.OnClose();
  dlg.OnClose();  // a second request that was already queued
  EXPECT_THAT(view.journal, ElementsAre("StopWorker", "EndDialog 2"));
  EXPECT_TRUE(dlg.state().m_listInstallDumps.empty());
  EXPECT_TRUE(dlg.state().m_listProjectDumps.empty());
  EXPECT_TRUE(dlg.closed());
}

TEST_F(DialogFixture, InboundMessagesStoreSignalsShowThePathAndQueueTheClose) {
  Init();
  dlg.OnWatchdogAlive(2);
  EXPECT_EQ(dlg.state().m_nAliveSignal, -1);
  dlg.OnWatchdogAlive(0);
  EXPECT_EQ(dlg.state().m_nAliveSignal, 1);
  dlg.OnWatchdogWebAlive();
  EXPECT_EQ(dlg.state().m_bWebAlive, 1);

  dlg.OnCopyData(122, u"/srv/other");
  EXPECT_EQ(view.GetText(IDC_PROJECT_PATH), "/srv/project");
  // The path is 11 UTF-16 units and the view covers 12, so it takes in the closing zero, which
  // must not end up in the control's text. The call with 122 above left the path alone because
  // that is not COPYDATA_PROJECT_PATH.
  dlg.OnCopyData(COPYDATA_PROJECT_PATH, std::u16string_view(u"/srv/새 프로젝트", 12));
  EXPECT_EQ(view.GetText(IDC_PROJECT_PATH), "/srv/새 프로젝트");
  EXPECT_EQ(dlg.state().m_nAliveSignal, 0);  // the announcement restarts the watch

  view.journal.clear();
  dlg.OnWatchdogClose();
  EXPECT_THAT(view.journal, ElementsAre("PostClose"));  // queued, never closed from inside
  EXPECT_FALSE(dlg.closed());
}

}  // namespace
}  // namespace sentor::test
