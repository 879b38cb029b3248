// The Qt window on the offscreen platform, with the simulated platform behind the dialog and no
// worker thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "programs/qt/QtDialogHost.h"
#include "programs/qt/SentorWindow.h"
#include "programs/qt/UpDownControl.h"
#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"
#include "ui/DataExchange.h"
#include "ui/DialogTemplate.h"

namespace sentor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets its own install folder, simulated platform and dialog. The constructor prepares
// only the dialog, so a test can still change the dialog's state before `Open` builds the window
// over it.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    std::filesystem::create_directories(install / "Log");
    dlg.state().m_strInstallPath = install.str();
    dlg.state().m_nMemThreshold = 90;
    // Drops the first 20 characters of every log line so that tests compare only what follows
    // them. `substr` throws for a line shorter than that.
    dlg.supervisor().log.SetEcho([this](std::string_view line) { logged.emplace_back(line.substr(20)); });
    // The starter hands back a callable that does nothing, not an empty `std::function`, since
    // calling an empty one would throw.
    dlg.SetWorkerStarter([](Supervisor&) { return std::function<void()>([] {}); });
  }

  // The view is attached before `OnInitDialog`, which needs a window to fill. State that
  // initialisation must pick up has to be set before this call. A failed ASSERT here leaves only
  // this helper, not the test that called it.
  void Open() {
    window = std::make_unique<SentorWindow>(dlg);
    dlg.SetView(*window);
    dlg.OnInitDialog();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // Gives null when the control is not a `W`. Callers use the result unchecked, so the type must
  // match the id.
  template <class W>
  W* control(int id) {
    return dynamic_cast<W*>(window->control(id));
  }
  // Sends the text key by key, so the edit's input filter applies as it does for a user: "1x2"
  // leaves "12". An empty text just clears the field.
  void Type(int id, const QString& text) {
    QLineEdit* edit = control<QLineEdit>(id);
    edit->clear();
    QTest::keyClicks(edit, text);
  }

  struct Box {
    std::string caption, text;
  };
  // Clicks Save, which is to open a message box; reads the box and dismisses it with Enter.
  Box SaveExpectingABox() {
    Box shown;
    // Armed before the click because the box runs its own event loop inside `mouseClick`, which
    // returns only after the box is gone. That also keeps the captured `shown` alive while the
    // timer's code fills it.
    QTimer::singleShot(100, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      shown = {box->windowTitle().toStdString(),
               box->findChild<QLabel*>("qt_msgbox_label")->text().toStdString()};
      QTest::keyClick(box, Qt::Key_Return);  // the dialog's key filter must leave it alone
    });
    QTimer::singleShot(3000, [] {  // a box still open here fails the test instead of hanging it
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    QTest::mouseClick(control<QPushButton>(IDC_SAVE), Qt::LeftButton);
    // The click has returned, so a modal widget still active here would be one that Enter did not
    // dismiss.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    return shown;
  }

  sim::TempDir install;
  sim::SimPlatform sim;
  CSentorDlg dlg{sim.platform};
  std::unique_ptr<SentorWindow> window;
  std::vector<std::string> logged;
};

TEST_F(WindowTest, LaysOutTheTemplateInDialogUnitsOfItsFont) {
  Open();
  const DialogTemplate& t = SentorDialogTemplate();
  const DialogBaseUnits base = window->baseUnits();
  EXPECT_EQ(window->windowTitle(), "Sentor");
  const PixelRect client = MapDialogRect(base, 0, 0, t.cx, t.cy);
  EXPECT_EQ(window->minimumSize(), QSize(client.width, client.height));
  // Equal minimum and maximum sizes mean that the user cannot resize the window.
  EXPECT_EQ(window->maximumSize(), window->minimumSize());
  EXPECT_EQ(window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 21);
  // The font needs a Hangul glyph, as the captions are Korean.
  EXPECT_TRUE(QFontMetrics(window->font()).inFontUcs4(U'감'));
  EXPECT_FALSE(window->windowIcon().isNull());

  for (int id : {IDC_INSTALL_PATH, IDC_RUN_HISTORY, IDC_STATUS, IDC_PAUSE, IDC_SAVE,
                 IDC_MEMORY_STATUS, IDC_MEMORY_CHECK}) {
    const DialogControl* c = FindDialogControl(id);
    const PixelRect r = MapDialogRect(base, c->x, c->y, c->cx, c->cy);
    EXPECT_EQ(window->control(id)->geometry(), QRect(r.x, r.y, r.width, r.height)) << id;
  }
  // Each up-down sits inside the right edge of its edit.
  for (auto [edit, spin] : {std::pair{IDC_TIMEOUT, IDC_TIMEOUT_SPIN}, {IDC_THRESHOLD, IDC_THRESHOLD_SPIN}}) {
    const DialogControl* c = FindDialogControl(edit);
    const PixelRect r = MapDialogRect(base, c->x, c->y, c->cx, c->cy);
    // `QRect::right()` is left + width - 1, hence the ones below. With an edit area at x 10, 40
    // wide, and a 12 wide up-down, the up-down covers 38 to 49 and the edit is cut to 10 to 37.
    const QRect e = window->control(edit)->geometry();
    const QRect s = window->control(spin)->geometry();
    EXPECT_EQ(e.left(), r.x);
    EXPECT_EQ(s.right(), r.x + r.width - 1);
    EXPECT_EQ(e.right() + 1, s.left());
  }
  EXPECT_EQ(control<QComboBox>(IDC_MODE)->count(), 2);
  EXPECT_TRUE(control<QLineEdit>(IDC_TIMEOUT)->hasFocus());

  QTest::qWait(1100);  // the status timer's first refresh
  EXPECT_THAT(dlg.state().m_nMemLoad.load(), 40u);
  EXPECT_THAT(window->GetText(IDC_STATUS), HasSubstr("[Monitoring]"));
}

TEST_F(WindowTest, ClicksOnPauseTheCheckBoxAndSave) {
  Open();
  auto* pause = control<QPushButton>(IDC_PAUSE);
  EXPECT_EQ(pause->text(), "일시 정지");
  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_EQ(pause->text(), "감시시작");
  EXPECT_EQ(dlg.state().m_bPause, 1);
  QTest::mouseClick(pause, Qt::LeftButton);
  // After a resume the caption has no space, unlike the one the window opens with, so the two
  // literals differ on purpose.
  EXPECT_EQ(pause->text(), "일시정지");

  EXPECT_FALSE(window->control(IDC_THRESHOLD)->isEnabled());
  QTest::mouseClick(control<QCheckBox>(IDC_MEMORY_CHECK), Qt::LeftButton);
  EXPECT_TRUE(window->control(IDC_THRESHOLD)->isEnabled());
  EXPECT_TRUE(window->control(IDC_THRESHOLD_SPIN)->isEnabled());
  // The click enables the threshold controls at once, but the dialog's state keeps the old value
  // until Save, which then writes Memory Check=1.
  EXPECT_EQ(dlg.state().m_bMemoryCheck, 0);

  // Zero lies below the arrows' lower limit of 1, yet typed text is saved as it stands.
  Type(IDC_TIMEOUT, "0");
  Type(IDC_THRESHOLD, "55");
  control<QComboBox>(IDC_MODE)->setCurrentIndex(1);
  QTest::mouseClick(control<QPushButton>(IDC_SAVE), Qt::LeftButton);
  EXPECT_EQ(sim::ReadAll(install / "VoranX.ini"),
            "[WATCHDOG]\r\nEnable=1\r\nTimeout=0\r\nMemory Check=1\r\nMemory Threshold=55\r\n");
  EXPECT_THAT(logged,
              ElementsAre("[보고] [WATCHDOG] VORAN Watch-Dog 일시 정지 ('일시정지' 버튼 입력)",
                          "[보고] [WATCHDOG] VORAN Watch-Dog 감시 재시작 ('감시시작' 버튼 입력)",
                          "[보고] [WATCHDOG] VORAN Watch-Dog 모듈 설정값 변경 : Enable=1, Timeout=0, "
                          "Memory Check=1, Threshold=55"));
}

TEST_F(WindowTest, UpDownArrowsStopAtTheirRangesButTypingDoesNot) {
  // Set before `Open` so that the threshold edit and its arrows start enabled and accept input.
  dlg.state().m_bMemoryCheck = 1;
  Open();
  auto* timeout = dynamic_cast<UpDownControl*>(window->control(IDC_TIMEOUT_SPIN));
  auto* threshold = dynamic_cast<UpDownControl*>(window->control(IDC_THRESHOLD_SPIN));
  struct Case {
    UpDownControl* spin;
    int edit;
    const char* typed;
    bool up;
    const char* after;
  } cases[] = {
      {timeout, IDC_TIMEOUT, "0", false, "1"},      {timeout, IDC_TIMEOUT, "1", false, "1"},
      {timeout, IDC_TIMEOUT, "9", true, "10"},      {timeout, IDC_TIMEOUT, "32767", true, "32767"},
      {timeout, IDC_TIMEOUT, "999", true, "1000"},  {threshold, IDC_THRESHOLD, "99", true, "99"},
      {threshold, IDC_THRESHOLD, "10", false, "10"}, {threshold, IDC_THRESHOLD, "5", true, "10"},
  };
  // An arrow steps by one and then clamps to the range: 9 goes up to 10, and 99 stays at 99. A
  // typed value outside the range jumps to the nearest limit, so 5 with the up arrow gives 10, not
  // 6.
  for (const Case& c : cases) {
    Type(c.edit, c.typed);
    QTest::mouseClick(c.up ? c.spin->upButton() : c.spin->downButton(), Qt::LeftButton);
    EXPECT_EQ(window->GetText(c.edit), c.after) << c.edit << " " << c.typed << (c.up ? " up" : " down");
  }
  Type(IDC_TIMEOUT, "7");
  // The Up key in the edit steps the value just as the arrow button does.
  QTest::keyClick(control<QLineEdit>(IDC_TIMEOUT), Qt::Key_Up);
  EXPECT_EQ(window->GetText(IDC_TIMEOUT), "8");
  Type(IDC_TIMEOUT, "1x2");  // digits only
  EXPECT_EQ(window->GetText(IDC_TIMEOUT), "12");
}

TEST_F(WindowTest, EnterEscapeAndF1DoNothingAltF4Closes) {
  Open();
  QLineEdit* edit = control<QLineEdit>(IDC_TIMEOUT);
  auto* pause = control<QPushButton>(IDC_PAUSE);
  // Keys go to the button too, because Enter there could press it; the unchanged caption below
  // shows that it did not.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F1}) {
    QTest::keyClick(edit, key);
    QTest::keyClick(pause, key);
  }
  // Delivers queued events first, so that a close posted by one of the keys would show in the
  // checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(pause->text(), "일시 정지");
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(dlg.closed());

  QTest::keyClick(edit, Qt::Key_F4, Qt::AltModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg.closed());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, RefusedSaveShowsAMessageThatEnterDismissesAndFocusesTheField) {
  Open();
  Type(IDC_TIMEOUT, "");
  const Box shown = SaveExpectingABox();
  // The literal text, not the product's constant: a caption set back to the window's title
  // ("Sentor") must fail here.
  EXPECT_EQ(shown.caption, "Sentor 알림");
  EXPECT_NE(QString::fromStdString(shown.caption), window->windowTitle());
  EXPECT_EQ(shown.text, NotAnIntegerMessage());
  // Lets pending events run before the focus is checked.
  QTest::qWait(20);
  EXPECT_EQ(window->focusWidget(), window->control(IDC_TIMEOUT));
  // The refusal comes before anything is written: no settings file and no log line.
  EXPECT_FALSE(std::filesystem::exists(install / "VoranX.ini"));
  EXPECT_TRUE(logged.empty());
}

// A folder where the settings file should be: the writer cannot replace it.
TEST_F(WindowTest, SaveThatCannotWriteSaysSoAndKeepsTheValuesForThisRun) {
  const std::filesystem::path ini = install / "VoranX.ini";
  std::filesystem::create_directory(ini);
  Open();
  Type(IDC_TIMEOUT, "13");
  const Box shown = SaveExpectingABox();
  EXPECT_EQ(shown.caption, "Sentor 알림");
  EXPECT_EQ(shown.text, SaveFailedMessage(ini.string()));
  // Only the timeout was typed. The threshold of 90 comes from the fixture's constructor, and the
  // logged line reports the values that could not be stored.
  EXPECT_THAT(logged, ElementsAre("[오류] [WATCHDOG] " +
                                  SaveFailedLine(ini.string(), "Enable=0, Timeout=13, "
                                                               "Memory Check=0, Threshold=90")));
  EXPECT_EQ(dlg.state().m_nTimeout, 13);
}

TEST_F(WindowTest, CloseBoxRunsTheCloseSequence) {
  Open();
  // Seeded so that the emptied list proves the close sequence ran, beyond the closed flag.
  dlg.state().m_listProjectDumps = {"x_VORANX.DMP"};
  window->close();
  EXPECT_TRUE(dlg.closed());
  EXPECT_TRUE(dlg.state().m_listProjectDumps.empty());
}

TEST_F(WindowTest, ModalRunServesMessagesOnItsThreadUntilAClose) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The pipe stands in for an outside message source: the callback takes one byte per call, 'a'
  // for an alive signal and 'c' for a close.
  QtHostOptions options;
  options.watches.push_back({fds[0], [&] {
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    if (byte == 'a') dlg.OnWatchdogAlive(0);
    if (byte == 'c') dlg.OnWatchdogClose();
  }});
  // Both timers are set before `RunQtDialog`, which blocks, and fire inside its loop. The alive
  // byte goes first so that it is handled while the dialog is still open; without the close byte
  // the call would not return.
  QTimer::singleShot(50, [&] { ASSERT_EQ(::write(fds[1], "a", 1), 1); });
  QTimer::singleShot(100, [&] { ASSERT_EQ(::write(fds[1], "c", 1), 1); });
  RunQtDialog(dlg, options);  // returns once the close request has ended the dialog
  EXPECT_TRUE(dlg.closed());
  EXPECT_EQ(dlg.state().m_nAliveSignal, 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace sentor

int main(int argc, char** argv) {
  // Must come before `QApplication`, which reads the variable when constructed. A platform already
  // chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
