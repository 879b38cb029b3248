/*
 * Checks how incoming messages change the supervisor's state and which window action each one
 * returns. The fixture builds a Supervisor on a simulated platform, puts an InboundSignals on top
 * and gathers log lines through the echo callback. Tests call the handlers directly or send
 * encoded datagrams through OnDatagram, then read the state, the lines and the returned action. An
 * accepted project path replaces the old one, clears signals and timers, and records the dumps
 * already present. Timers and the limit on repeated log lines follow the simulated clock, which
 * the tests advance by hand.
 */
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"
#include "watch/InboundSignals.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class InboundSignalsTest : public ::testing::Test {
 protected:
  InboundSignalsTest() {
    fs::create_directories(dir / "install" / "Log");
    fs::create_directories(dir / "project" / "Dumps");
    sup.state.m_strInstallPath = (dir / "install").string();
    sup.log.SetEcho([this](std::string_view line) {
      // Cuts the time in front of the level, so lines compare without it. If " [" is absent, find
      // returns npos, npos + 1 wraps to 0 and the whole line is kept.
      lines.emplace_back(line.substr(line.find(" [") + 1));  // "[level] [WATCHDOG] text"
    });
  }

  fs::path project() const { return dir / "project"; }

  // A dump written just now, which a reporting scan would count as fresh.
  void FreshDump(const std::string& name) {
    const fs::path p = project() / "Dumps" / name;
    sim::WriteAll(p, "MDMP");
    // The file is written under the real clock, so its time is moved to the simulated one that the
    // rest of the test runs on.
    const auto now = std::chrono::system_clock::from_time_t(sim.clock.now);
    fs::last_write_time(p, std::chrono::file_clock::from_sys(now));
  }

  // Signals and timers that an announcement must reset, away from their reset values.
  void Dirty() {
    // Held because this state is shared under m_csState. The three ticks differ, so a mix-up
    // between them would show.
    std::lock_guard hold(sup.state.m_csState);
    sup.state.m_strProjectPath = "/old";
    sup.state.m_dwLastResponseTick = 7;
    sup.state.m_listInstallDumps = {"A_VORANX.DMP"};
    sup.state.m_listProjectDumps = {"B_VORANX.DMP"};
    sup.state.m_nAliveSignal = -1;
    sup.state.m_bWebAlive = 1;
    sup.state.m_dwAliveTick = 8;
    sup.state.m_dwWebAliveTick = 9;
  }

  // Members are built in this order: sup needs sim.platform and in needs sup, so the sequence must
  // stay.
  sim::TempDir dir;
  sim::SimPlatform sim;
  Supervisor sup{sim.platform};
  InboundSignals in{sup};
  std::vector<std::string> lines;
};

TEST_F(InboundSignalsTest, AliveNoticeStoresAliveOrDumpAndTheLaterNoticeWins) {
  const struct {
    std::uint64_t wParam;
    int signal;
  } cases[] = {{0, 1}, {1, -1}, {2, -1}, {0xFFFFFFFFull, -1}, {1ull << 63, -1}};
  // Zero means alive and the other values mean a dump. 1ull << 63 has its low 32 bits clear, so a
  // handler that cut wParam to 32 bits would take it for alive.
  for (const auto& c : cases) {
    sup.state.m_nAliveSignal = 0;
    EXPECT_EQ(in.OnWatchdogAlive(c.wParam), WindowAction::None);
    EXPECT_EQ(sup.state.m_nAliveSignal, c.signal) << c.wParam;
  }
  in.OnWatchdogAlive(1);
  in.OnWatchdogAlive(0);
  EXPECT_EQ(sup.state.m_nAliveSignal, 1);
  EXPECT_THAT(lines, IsEmpty());
}

TEST_F(InboundSignalsTest, WebAliveStoresItsSignalAndCloseAsksTheWindowToClose) {
  EXPECT_EQ(in.OnWatchdogWebAlive(), WindowAction::None);
  EXPECT_EQ(sup.state.m_bWebAlive, 1);
  EXPECT_EQ(sup.state.m_nAliveSignal, 0);
  EXPECT_EQ(in.OnWatchdogClose(), WindowAction::Close);
  // The handler just returns Close; the watch thread's run flag is left for others to clear.
  EXPECT_EQ(sup.state.m_bRunThread, 1);
  EXPECT_THAT(lines, IsEmpty());
}

TEST_F(InboundSignalsTest, CopyDataOtherThanTheProjectPathChangesNothing) {
  Dirty();
  // The project path's number is 123. Its neighbours must be ignored, and so must 123 + 2^32,
  // which would turn into 123 if it were cut to 32 bits.
  for (std::uint64_t dwData : {0ull, 122ull, 124ull, 123ull + (1ull << 32)}) {
    EXPECT_EQ(in.OnCopyData(dwData, project().string() + '\0'), WindowAction::None);
    EXPECT_EQ(in.OnCopyDataUtf16(dwData, u"/x"), WindowAction::None);
  }
  EXPECT_EQ(sup.state.m_strProjectPath, "/old");
  EXPECT_EQ(sup.state.LastResponseTick(), 7u);
  EXPECT_EQ(sup.state.m_nAliveSignal, -1);
  EXPECT_THAT(sup.state.m_listProjectDumps, ElementsAre("B_VORANX.DMP"));
  EXPECT_THAT(lines, IsEmpty());
}

// The first dump exists before the announcement and must not be reported. The second comes after
// it and must be, which shows that recording the old names does not blind the later scan.
TEST_F(InboundSignalsTest, AnnouncementTakesThePathAndRestartsTheWatch) {
  FreshDump("1_VORANX.DMP");
  Dirty();
  // Moves the clock so the new response tick can be told from both the starting tick and the 7 set
  // by Dirty.
  sim.clock.Advance(5000);
  const std::string path = project().string();

  EXPECT_EQ(in.OnCopyData(COPYDATA_PROJECT_PATH, path + '\0'), WindowAction::ShowProjectPath);

  EXPECT_EQ(sup.state.m_strProjectPath, path);
  EXPECT_EQ(sup.state.LastResponseTick(), sim.clock.tick);
  EXPECT_EQ(sup.state.m_nAliveSignal, 0);
  EXPECT_EQ(sup.state.m_bWebAlive, 0);
  EXPECT_EQ(sup.state.m_dwAliveTick, 0u);
  EXPECT_EQ(sup.state.m_dwWebAliveTick, 0u);
  // The old names are gone; the dump already present is recorded without a report.
  EXPECT_THAT(sup.state.m_listProjectDumps, ElementsAre("1_VORANX.DMP"));
  EXPECT_THAT(sup.state.m_listInstallDumps, IsEmpty());
  EXPECT_THAT(lines, ElementsAre("[보고] [WATCHDOG] VORAN 실행 감지 됨(프로젝트 경로 = " + path +
                                 "). Watch-Dog 감시 시작"));
  // Zero new dumps, and the run state stays waiting, because the announcement has already put this
  // file on the list.
  EXPECT_EQ(sup.ScanDumpFiles(1), 0);
  EXPECT_EQ(sup.state.RunState(), RUN_WAITING);

  FreshDump("2_VORANX.DMP");
  EXPECT_EQ(sup.ScanDumpFiles(1), 1);
}

// The UTF-8 text of a path, the core's form on every system.
std::string Utf8(const fs::path& p) {
  // u8string yields char8_t units, which are copied one by one into plain chars. path::string
  // could give another encoding on Windows.
  const std::u8string u8 = p.u8string();
  return {u8.begin(), u8.end()};
}

// A Hebrew folder name with its right-to-left marks is the folder: its dumps are watched there,
// and only the log line shows the marks as blanks.
TEST_F(InboundSignalsTest, AnnouncedPathWithARightToLeftMarkIsTakenAsSentAndCleanedInTheLog) {
  // The name ends in two marks, U+200F and U+200E, and the folder really exists under that name.
  const fs::path folder = fs::path(dir.str()) / fs::path(u8"\u05E4\u05E8\u05D5\u200F\u200E");
  fs::create_directories(folder / "Dumps");
  EXPECT_EQ(in.OnCopyData(COPYDATA_PROJECT_PATH, Utf8(folder) + '\0'), WindowAction::ShowProjectPath);
  EXPECT_EQ(sup.state.m_strProjectPath, Utf8(folder));
  // Each mark becomes one blank, hence two blanks at the end of the logged path.
  const std::string shown = Utf8(fs::path(dir.str()) / fs::path(u8"\u05E4\u05E8\u05D5  "));
  EXPECT_THAT(lines, ElementsAre("[보고] [WATCHDOG] VORAN 실행 감지 됨(프로젝트 경로 = " + shown +
                                 "). Watch-Dog 감시 시작"));
  sim::WriteAll(folder / "Dumps" / "1_VORANX.DMP", "MDMP");
  const auto now = std::chrono::system_clock::from_time_t(sim.clock.now);
  fs::last_write_time(folder / "Dumps" / "1_VORANX.DMP", std::chrono::file_clock::from_sys(now));
  // Finding the dump proves that the marks were kept in the stored path; without them the scan
  // would look in another folder.
  EXPECT_EQ(sup.ScanDumpFiles(1), 1);
}

// The path is still taken during a pause, so it is known when watching resumes, but neither the
// pause nor the stopped state is lifted.
TEST_F(InboundSignalsTest, AnnouncementWhilePausedKeepsThePause) {
  sup.state.m_bPause = 1;
  sup.state.SetRunState(RUN_STOPPED);
  EXPECT_EQ(in.OnCopyDataUtf16(COPYDATA_PROJECT_PATH, u"/plant\0"s), WindowAction::ShowProjectPath);
  EXPECT_EQ(sup.state.m_strProjectPath, "/plant");
  EXPECT_EQ(sup.state.m_bPause, 1);
  EXPECT_EQ(sup.state.RunState(), RUN_STOPPED);
  EXPECT_THAT(lines, ElementsAre("[보고] [WATCHDOG] VORAN 실행 감지 됨(프로젝트 경로 = /plant). "
                                 "'일시정지' 모드 유지 (감시안함)"));
}

TEST_F(InboundSignalsTest, EmptyAnnouncedTextIsAnEmptyDirectory) {
  Dirty();
  // One delivered NUL byte is an empty path and is accepted. Zero delivered bytes are a missing
  // path, which the next test expects to be refused.
  EXPECT_EQ(in.OnCopyData(COPYDATA_PROJECT_PATH, "\0"s), WindowAction::ShowProjectPath);
  EXPECT_EQ(sup.state.m_strProjectPath, "");
}

TEST_F(InboundSignalsTest, RefusedAnnouncementChangesNothingAndSaysSoOnce) {
  Dirty();
  const struct {
    std::string bytes;
    const char* why;
  } cases[] = {
      {std::string(260, 'a') + '\0', "259자 초과"},
      {"/srv/\xC0\xAF"s, "잘못된 문자열"},
      {""s, "경로 없음"},
  };
  for (const auto& c : cases) {
    lines.clear();
    // Refusals are logged at most once a minute, so without this step the second and third cases
    // would write no line.
    sim.clock.Advance(60'000);
    EXPECT_EQ(in.OnCopyData(COPYDATA_PROJECT_PATH, c.bytes), WindowAction::None);
    EXPECT_THAT(lines, ElementsAre("[보고] [WATCHDOG] VORAN 프로젝트 경로 거부됨("s + c.why +
                                   "). 프로젝트 경로 유지"));
  }
  EXPECT_EQ(sup.state.m_strProjectPath, "/old");
  EXPECT_EQ(sup.state.LastResponseTick(), 7u);
  EXPECT_EQ(sup.state.m_nAliveSignal, -1);
  EXPECT_THAT(sup.state.m_listInstallDumps, ElementsAre("A_VORANX.DMP"));
}

// Tries the lock from inside the echo callback, at the very moment the line is written.
TEST_F(InboundSignalsTest, TheAnnouncementLogsWithoutHoldingTheLock) {
  bool lockFreeWhileLogging = false;
  sup.log.SetEcho([&](std::string_view) {
    // The attempt runs on another thread because a thread that already holds the lock cannot test
    // it reliably. std::launch::async forces that thread, and get waits for its answer before the
    // callback returns.
    lockFreeWhileLogging = std::async(std::launch::async, [&] {
                             if (!sup.state.m_csState.try_lock()) return false;
                             sup.state.m_csState.unlock();
                             return true;
                           }).get();
  });
  in.OnCopyData(COPYDATA_PROJECT_PATH, project().string());
  EXPECT_TRUE(lockFreeWhileLogging);
}

// Three rounds of four kinds give four lines, one per kind, because each kind has its own limit.
TEST_F(InboundSignalsTest, DropsAreLoggedAtMostOnceAMinutePerKind) {
  for (int i = 0; i < 3; ++i) {
    in.OnForeignSender(65534);
    in.OnOversized();
    in.OnDatagram("junk");
    in.OnCopyData(COPYDATA_PROJECT_PATH, "");
  }
  EXPECT_THAT(lines, ElementsAre("[오류] [WATCHDOG] 다른 사용자(uid 65534)의 메시지 무시됨",
                                 "[보고] [WATCHDOG] 크기 초과 메시지 무시됨(최대 4096 바이트)",
                                 "[보고] [WATCHDOG] 잘못된 형식의 메시지 무시됨(shorter than the header)",
                                 "[보고] [WATCHDOG] VORAN 프로젝트 경로 거부됨(경로 없음). 프로젝트 경로 유지"));
  lines.clear();
  // One millisecond short of the minute, so this message is dropped silently and counted. The next
  // one comes at exactly 60,000 ms and reports 3: two from the loop and this one. The differing
  // uids share one limit.
  sim.clock.Advance(59'999);
  in.OnForeignSender(1000);
  EXPECT_THAT(lines, IsEmpty());
  sim.clock.Advance(1);
  in.OnForeignSender(1000);
  EXPECT_THAT(lines, ElementsAre("[오류] [WATCHDOG] 다른 사용자(uid 1000)의 메시지 무시됨 - 앞서 3건 더 무시됨"));
}

TEST_F(InboundSignalsTest, DatagramsReachTheirHandlers) {
  EXPECT_EQ(in.OnDatagram(EncodeMessage({WM_WATCHDOG_ALIVE, 5, 0, ""})), WindowAction::None);
  EXPECT_EQ(sup.state.m_nAliveSignal, -1);
  EXPECT_EQ(in.OnDatagram(EncodeMessage({WM_WATCHDOG_WEB_ALIVE, 0, 0, ""})), WindowAction::None);
  EXPECT_EQ(sup.state.m_bWebAlive, 1);
  EXPECT_EQ(in.OnDatagram(EncodeMessage({WM_WATCHDOG_CLOSE, 0, 0, ""})), WindowAction::Close);
  // An unknown message number is ignored without an action.
  EXPECT_EQ(in.OnDatagram(EncodeMessage({0x0480, 0, 0, ""})), WindowAction::None);
  // A status request: JSON when asked for, text for any other form.
  EXPECT_EQ(in.OnDatagram(EncodeMessage({WM_WATCHDOG_STATUS, 0, 0, ""})), WindowAction::ReportStatus);
  EXPECT_EQ(in.OnDatagram(EncodeMessage({WM_WATCHDOG_STATUS, 1, 0, ""})),
            WindowAction::ReportStatusJson);
  EXPECT_EQ(in.OnDatagram(EncodeMessage({WM_WATCHDOG_STATUS, 7, 0, ""})), WindowAction::ReportStatus);
  // The third field carries the copy-data number 123 and the text carries the path, here without a
  // terminating NUL.
  EXPECT_EQ(in.OnDatagram(EncodeMessage({MSG_COPYDATA, 0, 123, "/p"})),
            WindowAction::ShowProjectPath);
  EXPECT_EQ(sup.state.m_strProjectPath, "/p");
}

}  // namespace
}  // namespace sentor
