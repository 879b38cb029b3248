/*
 * Drives Supervisor::WriteLog on a simulated clock and compares the day files byte for byte. The
 * clock's time decides both the stamp in a line and the file it goes to, so a test sets it before
 * it logs. Other tests take away the folder, the local time or the access to the file, and check
 * that the line is dropped whole and the fault code set. The last ones cover two threads logging
 * at once and the limits of FormatTime.
 */
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log/FormatTime.h"
#include "tests/sim/HeldFile.h"
#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"
#include "text/Utf.h"
#include "watch/Supervisor.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;

class EventLogTest : public ::testing::Test {
 protected:
  EventLogTest() {
    // Has to be made here, because WriteLog does not create a missing folder.
    fs::create_directories(dir / "Log");
    sup.state.m_strInstallPath = dir.str();
  }
  // 2026-03-02 17:45:09 in the simulated (UTC) local time.
  void At(Time64 t) { sim.clock.now = t; }
  // `day` is the whole file name, such as "20260302.WLOG".
  fs::path LogFile(const char* day) { return dir / "Log" / day; }

  sim::TempDir dir;
  sim::SimPlatform sim;
  Supervisor sup{sim.platform};
};

constexpr Time64 kMarch2 = 1772473509;  // 2026-03-02 17:45:09 UTC

TEST_F(EventLogTest, EndLineIsByteExact) {
  At(kMarch2);
  // The second argument chooses the word in the first bracket: 0 gives 보고, 1 gives 오류.
  sup.WriteLog("VORAN Watch-Dog 모듈  종료 됨.", 0);
  const std::string bytes = sim::ReadAll(LogFile("20260302.WLOG"));
  const std::string expected = "2026/03/02 17:45:09 [보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.\r\n";
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.size(), 77u);
  // The seven Korean syllables take three bytes each in UTF-8 but one unit in UTF-16: 77 - 7 * 2 =
  // 63.
  EXPECT_EQ(Utf16Length(bytes), 63u);
  // The stamp with its blank takes 20 bytes and the bracket one, so the word starts at 21. Its
  // bytes are spelled out to make the check independent of this source file's encoding.
  EXPECT_EQ(bytes.substr(21, 6), "\xEB\xB3\xB4\xEA\xB3\xA0");
  EXPECT_EQ(sup.state.FaultCode(), FAULT_NONE);
}

TEST_F(EventLogTest, MessagesAreWrittenUnchangedAndAppended) {
  At(kMarch2);
  // An empty message still gets its stamp and line end, and a line break inside a message gets no
  // second stamp.
  sup.WriteLog("", 1);
  sup.WriteLog("a\r\nb", 0);
  EXPECT_EQ(sim::ReadAll(LogFile("20260302.WLOG")),
            "2026/03/02 17:45:09 [오류] [WATCHDOG] \r\n"
            "2026/03/02 17:45:09 [보고] [WATCHDOG] a\r\nb\r\n");
}

TEST_F(EventLogTest, LinesAroundMidnightGoToTheirOwnDay) {
  // One second apart, yet in two files: the day is worked out anew for each line.
  At(1772495999);  // 2026-03-02 23:59:59
  sup.WriteLog("before", 0);
  At(1772496000);  // 2026-03-03 00:00:00
  sup.WriteLog("after", 0);
  EXPECT_EQ(sim::ReadAll(LogFile("20260302.WLOG")), "2026/03/02 23:59:59 [보고] [WATCHDOG] before\r\n");
  EXPECT_EQ(sim::ReadAll(LogFile("20260303.WLOG")), "2026/03/03 00:00:00 [보고] [WATCHDOG] after\r\n");
}

TEST_F(EventLogTest, MissingFolderGivesFaultOneAndCreatesNothing) {
  fs::remove_all(dir / "Log");
  sup.WriteLog("lost", 0);
  EXPECT_EQ(sup.state.FaultCode(), FAULT_LOG_FILE);
  EXPECT_FALSE(fs::exists(dir / "Log"));
}

// The fault is said when it begins and when it ends, not once per line.
TEST_F(EventLogTest, AFaultIsNotedWhenItBeginsAndWhenItEnds) {
  std::vector<std::string> notes;
  sup.log.SetFaultNote([&](const EventLog::Fault& f) {
    notes.push_back((f.begins ? "begins " : "ends ") + std::to_string(f.lost));
  });
  sup.WriteLog("kept", 0);
  fs::remove_all(dir / "Log");
  // The first loss gives the note "begins 1" and the other two give none. The next line that is
  // written gives "ends 3", the total lost, and the one after it nothing.
  for (int i = 0; i < 3; ++i) sup.WriteLog("lost", 0);
  fs::create_directories(dir / "Log");
  sup.WriteLog("kept", 0);
  sup.WriteLog("kept", 0);
  EXPECT_EQ(notes, (std::vector<std::string>{"begins 1", "ends 3"}));
}

TEST_F(EventLogTest, UnconvertibleTimeFailsTheOpen) {
  // The file is named after the local day, so without a local time there is no file to open.
  sim.clock.localTimeFails = true;
  sup.WriteLog("lost", 0);
  EXPECT_EQ(sup.state.FaultCode(), FAULT_LOG_FILE);
}

TEST_F(EventLogTest, FileHeldByAnotherWriterDropsTheWholeLine) {
  At(kMarch2);
  sup.WriteLog("first", 0);
  const std::string path = LogFile("20260302.WLOG").string();
  {
    // The block ends the hold, so that "second" can be written after it.
    sim::HeldFile other(path, sim::HeldFile::Use::Writer);
    ASSERT_TRUE(other.held());
    sup.WriteLog("dropped", 0);
    EXPECT_EQ(sup.state.FaultCode(), FAULT_LOG_FILE);
  }
  sup.WriteLog("second", 0);
  // The dropped line is not made up for later.
  EXPECT_EQ(sim::ReadAll(path),
            "2026/03/02 17:45:09 [보고] [WATCHDOG] first\r\n"
            "2026/03/02 17:45:09 [보고] [WATCHDOG] second\r\n");
}

TEST_F(EventLogTest, AReaderFollowingTheFileCostsNoLine) {
  At(kMarch2);
  sup.WriteLog("first", 0);
  {
    sim::HeldFile reader(LogFile("20260302.WLOG").string(), sim::HeldFile::Use::Reader);
    ASSERT_TRUE(reader.held());
    sup.WriteLog("second", 0);
  }
  EXPECT_EQ(sup.state.FaultCode(), FAULT_NONE);
  EXPECT_EQ(sim::ReadAll(LogFile("20260302.WLOG")),
            "2026/03/02 17:45:09 [보고] [WATCHDOG] first\r\n"
            "2026/03/02 17:45:09 [보고] [WATCHDOG] second\r\n");
}

TEST_F(EventLogTest, TwoThreadsLoggingAtOnceLoseNoLine) {
  At(kMarch2);
  constexpr int kLines = 2000;
  // Alternates between the two kinds of line. No message holds a line break, so each call adds
  // exactly one "\r\n".
  auto writer = [&](const char* who) {
    for (int i = 0; i < kLines; ++i) sup.WriteLog(std::string(who) + std::to_string(i), i % 2);
  };
  // The window's thread logs while holding the state lock at times, as the dump scan does.
  std::thread worker(writer, "worker ");
  for (int i = 0; i < kLines; ++i) {
    // WriteLog has to work with this lock already held by its caller while the worker logs without
    // it; a deadlock between them would hang the test here.
    std::lock_guard hold(sup.state.m_csState);
    sup.WriteLog("window " + std::to_string(i), 0);
  }
  worker.join();
  const std::string bytes = sim::ReadAll(LogFile("20260302.WLOG"));
  std::size_t lines = 0;
  // Steps over both bytes of each line end; the count must come to 2 * 2,000 = 4,000.
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 2u * kLines);
  EXPECT_EQ(sup.state.FaultCode(), FAULT_NONE);
}

TEST(FormatTimeTest, TooLongOrUnconvertibleGivesEmpty) {
  sim::SimClock clock;
  EXPECT_EQ(FormatTime(clock, "%y/%m/%d %H:%M:%S", kMarch2), "26/03/02 17:45:09");
  EXPECT_EQ(FormatTime(clock, std::string(128, 'x').c_str(), kMarch2), "");
  // 127 characters are the longest result given; with 128 it is empty.
  EXPECT_EQ(FormatTime(clock, std::string(127, 'x').c_str(), kMarch2), std::string(127, 'x'));
  // An empty format gives the same result as a failure, so a caller cannot tell the two apart.
  EXPECT_EQ(FormatTime(clock, "", kMarch2), "");
  clock.localTimeFails = true;
  EXPECT_EQ(FormatTime(clock, "%Y", kMarch2), "");
}

}  // namespace
}  // namespace sentor
