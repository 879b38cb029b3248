// The error-report pop-up step and its once-per-episode latch.
#include "tests/unit/WatchLoopFixture.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PopupTest : public WatchLoopTest {
 protected:
  PopupTest() {
    // The runtime stays absent and the launch budget is spent: the step still runs on every pass.
    state.m_nRestartCount = 5;
    InitWindow();
  }
  ProcessId Popup(const std::optional<std::string>& title) {
    const ProcessId pid = sim.processes.Spawn("WerFault.exe");
    if (title) sim.processes.AddWindow(pid, *title);
    return pid;
  }
};

TEST_F(PopupTest, RuntimePopupIsRemovedAndReportedEachTime) {
  const ProcessId first = Popup("voranx.exe - 응용 프로그램 오류");
  Pass();
  const ProcessId second = Popup("VoranX.exe 작동이 중지되었습니다");
  Pass();
  // A removal leaves the latch alone: the next pop-up about another program is still told.
  Popup("Notepad.exe");
  Pass();
  EXPECT_THAT(sim.processes.kills, ElementsAre(first, second));
  EXPECT_THAT(lines, ElementsAre(kMsg15, kMsg15, Msg17("Notepad.exe")));
}

// Another installation's runtime crashed: its pop-up is left to that installation's Sentor.
TEST_F(PopupTest, PopupAboutAnotherInstallationsRuntimeIsAnotherPrograms) {
  const ProcessId theirs = Popup("VoranX.exe 작동이 중지되었습니다");
  sim.processes.Find(theirs)->aboutAnotherInstallation = true;
  Pass(2);
  EXPECT_THAT(sim.processes.kills, IsEmpty());
  EXPECT_THAT(lines, ElementsAre(Msg17("VoranX.exe 작동이 중지되었습니다")));
}

TEST_F(PopupTest, FailedRemovalIsReportedOnEveryPass) {
  const ProcessId wer = Popup("VoranX.exe");
  sim.processes.Find(wer)->killable = false;
  Pass(3);
  EXPECT_THAT(lines, ElementsAre(kMsg16, kMsg16, kMsg16));
  EXPECT_TRUE(loop.werReported(wer));
}

// Each of these is said once per episode; an episode ends only with a pass that finds no
// error-report process at all.
TEST_F(PopupTest, OncePerEpisodeMessages) {
  struct Case {
    const char* what;
    std::optional<std::string> title;
    int paused;
    std::string line;
  };
  const Case cases[] = {
      {"another program", "Notepad.exe", 0, Msg17("Notepad.exe")},
      {"another program while paused", "Notepad.exe", 1, Msg17("Notepad.exe")},
      {"a title that would break the log line", "Note\r\n2026/01/01 00:00:00 [오류] x", 0,
       Msg17("Note  2026/01/01 00:00:00 [오류] x")},
      {"the runtime while paused", "VoranX.exe", 1, kMsg14},
      {"no title", "", 0, kMsg18},
      {"no window", std::nullopt, 0, kMsg19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.m_bPause = c.paused;
    lines.clear();
    const ProcessId wer = Popup(c.title);
    Pass(3);
    EXPECT_THAT(TakeLines(), ElementsAre(c.line));
    EXPECT_THAT(sim.processes.kills, IsEmpty());
    // The window going away is no end of the episode; the process going away is.
    sim.processes.windows.clear();
    Pass();
    sim.processes.Exit(wer);
    Pass();
    EXPECT_THAT(TakeLines(), IsEmpty());
    const ProcessId again = Popup(c.title);
    Pass();
    EXPECT_THAT(lines, ElementsAre(c.line));
    sim.processes.Exit(again);
    Pass();
  }
}

TEST_F(PopupTest, RemovalIsReportedWhateverTheLatch) {
  const ProcessId wer = Popup("Notepad.exe");
  Pass();
  // The same pop-up's title now names the runtime.
  sim.processes.windows.front().title = "voranx.exe";
  Pass();
  EXPECT_THAT(lines, ElementsAre(Msg17("Notepad.exe"), kMsg15));
  EXPECT_THAT(sim.processes.kills, ElementsAre(wer));
}

// Every pop-up is looked at on every pass, in the order found, each with a latch of its own.
TEST_F(PopupTest, EveryPopupIsLookedAtEachWithItsOwnLatch) {
  const ProcessId notepad = Popup("Notepad.exe");
  const ProcessId silent = Popup(std::nullopt);
  const ProcessId runtime = Popup("VoranX.exe");
  sim.processes.Find(runtime)->moduleReadable = false;  // found by the snapshot alone, so last
  const ProcessId other = Popup("Other.exe");
  Pass();
  EXPECT_THAT(TakeLines(), ElementsAre(Msg17("Notepad.exe"), kMsg19, Msg17("Other.exe"), kMsg15));
  EXPECT_THAT(sim.processes.kills, ElementsAre(runtime));

  // The two about other programs stay; one of them goes, a new one comes: only that one is told.
  sim.processes.Exit(other);
  Popup("Third.exe");
  Pass(2);
  EXPECT_THAT(TakeLines(), ElementsAre(Msg17("Third.exe")));
  EXPECT_TRUE(loop.werReported(notepad));
  EXPECT_TRUE(loop.werReported(silent));
  EXPECT_FALSE(loop.werReported(other));
}

TEST_F(PopupTest, PopupFoundOnlyByTheSnapshotIsHandled) {
  const ProcessId wer = Popup("VoranX.exe");
  sim.processes.Find(wer)->moduleReadable = false;
  Pass();
  EXPECT_THAT(sim.processes.kills, ElementsAre(wer));
}

}  // namespace
}  // namespace sentor::test
