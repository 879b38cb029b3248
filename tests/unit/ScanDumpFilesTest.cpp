/*
 * Runs ScanDumpFiles on real files in a temporary folder, under a simulated platform and clock.
 * The fixture points the supervisor's state at an installation and a project folder and gathers
 * the logged messages through the log's echo. Dump places a file with a chosen age; a test then
 * compares the scan's result, the messages and the two lists of names already seen. Those lists
 * carry over from scan to scan, so the order of scans and clearings within a test matters.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"
#include "watch/Supervisor.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Time64 kNow = 1'767'225'600;  // the simulated clock's start

class ScanDumpFilesTest : public ::testing::Test {
 protected:
  ScanDumpFilesTest() {
    fs::create_directories(dir / "install" / "Log");
    fs::create_directories(dir / "install" / "Dumps");
    fs::create_directories(dir / "project" / "Dumps");
    sup.state.m_strInstallPath = (dir / "install").string();
    sup.state.m_strProjectPath = (dir / "project").string();
    // The 13 is the length of "] [WATCHDOG] ", so the time and level are dropped and tests compare
    // the bare message.
    sup.log.SetEcho([this](std::string_view line) {
      lines.emplace_back(line.substr(line.find("] [WATCHDOG] ") + 13));
    });
    sim.clock.now = kNow;
  }

  // A dump file whose last write lies `age` seconds before the simulated now.
  fs::path Dump(const char* folder, const std::string& name, Time64 age = 0) {
    const fs::path p = dir / folder / "Dumps" / name;
    sim::WriteAll(p, "MDMP");
    const auto when = std::chrono::system_clock::from_time_t(kNow - age);
    fs::last_write_time(p, std::chrono::file_clock::from_sys(when));
    return p;
  }

  sim::TempDir dir;
  sim::SimPlatform sim;
  // Built on sim.platform, so sim has to be declared before it and outlives it.
  Supervisor sup{sim.platform};
  std::vector<std::string> lines;
};

// A file is fresh below 60 seconds: 59 counts and 60 does not. A write time 30 seconds ahead of
// the clock gives a negative age and counts as well.
TEST_F(ScanDumpFilesTest, FreshnessIsLessThanSixtySecondsFutureIncluded) {
  struct Case {
    Time64 age;
    int fresh;
  };
  for (const Case c : {Case{0, 1}, Case{59, 1}, Case{60, 0}, Case{3600, 0}, Case{-30, 1}}) {
    SCOPED_TRACE(c.age);
    // The same name returns in each round and would otherwise be skipped as already seen.
    sup.state.ClearSeenDumps();
    lines.clear();
    const fs::path p = Dump("install", "A_VORANX.DMP", c.age);
    EXPECT_EQ(sup.ScanDumpFiles(1), c.fresh);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.fresh));
    // Recorded whatever its age.
    EXPECT_THAT(sup.state.m_listInstallDumps, ElementsAre("A_VORANX.DMP"));
    fs::remove(p);
  }
}

TEST_F(ScanDumpFilesTest, MessagesNameTheFullPathForTheProjectAndTheNameForTheInstallation) {
  const fs::path inProject = Dump("project", "0316_VORANX.DMP");
  Dump("install", "0316_VORANX.DMP");
  EXPECT_EQ(sup.ScanDumpFiles(1), 1);
  EXPECT_THAT(lines, ElementsAre("VORAN 프로젝트 경로에서 DUMP 파일 검출됨(" + inProject.string() + ").",
                                 "VORAN 설치 경로에서 DUMP 파일 검출됨(0316_VORANX.DMP)."));
  // The same name is tracked per folder.
  EXPECT_THAT(sup.state.m_listProjectDumps, ElementsAre("0316_VORANX.DMP"));
  EXPECT_THAT(sup.state.m_listInstallDumps, ElementsAre("0316_VORANX.DMP"));
}

TEST_F(ScanDumpFilesTest, TwoFreshFilesGiveTwoLines) {
  Dump("install", "a_VORANX.DMP");
  Dump("install", "b_VORANX.DMP");
  // The result says whether something fresh was found; it is not the number of files.
  EXPECT_EQ(sup.ScanDumpFiles(1), 1);
  EXPECT_EQ(lines.size(), 2u);
}

// Files are remembered by name alone, so writing one again does not make it new. Only emptying the
// lists does.
TEST_F(ScanDumpFilesTest, ANameIsReportedOnceUntilTheListsAreEmptied) {
  const fs::path p = Dump("project", "x_VORANX.DMP");
  EXPECT_EQ(sup.ScanDumpFiles(1), 1);
  // Rewritten under the same name: still seen.
  Dump("project", "x_VORANX.DMP");
  EXPECT_EQ(sup.ScanDumpFiles(1), 0);
  EXPECT_EQ(lines.size(), 1u);
  sup.state.ClearSeenDumps();
  EXPECT_EQ(sup.ScanDumpFiles(1), 1);
  EXPECT_EQ(lines.size(), 2u);
}

// The argument 0 silences the messages, not the bookkeeping: the name is recorded, so a later scan
// with 1 has nothing left to report.
TEST_F(ScanDumpFilesTest, SilentScanRecordsAndReportsTheSameResultWithoutLogging) {
  Dump("install", "s_VORANX.DMP");
  EXPECT_EQ(sup.ScanDumpFiles(0), 1);
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_EQ(sup.ScanDumpFiles(1), 0);
  EXPECT_THAT(lines, IsEmpty());
}

// The suffix is compared without regard to case and includes the underscore. Hidden files and
// directories are passed over even when their names end in it.
TEST_F(ScanDumpFilesTest, OnlyVisibleFilesWithTheSuffixCount) {
  Dump("install", ".hidden_VORANX.DMP");
  fs::create_directories(dir / "install" / "Dumps" / "folder_VORANX.DMP");
  Dump("install", "other.DMP");
  Dump("install", "VORANX.DMP");  // no underscore before the suffix
  Dump("install", "lower_voranx.dmp");
  EXPECT_EQ(sup.ScanDumpFiles(1), 1);
  EXPECT_THAT(sup.state.m_listInstallDumps, ElementsAre("lower_voranx.dmp"));
  EXPECT_THAT(lines, ElementsAre("VORAN 설치 경로에서 DUMP 파일 검출됨(lower_voranx.dmp)."));
}

TEST_F(ScanDumpFilesTest, AMissingFolderLeavesTheOtherSearched) {
  fs::remove_all(dir / "project");
  Dump("install", "i_VORANX.DMP");
  EXPECT_EQ(sup.ScanDumpFiles(1), 1);
  EXPECT_THAT(sup.state.m_listProjectDumps, IsEmpty());
  EXPECT_EQ(lines.size(), 1u);
}

// Without its Log folder the message cannot be written, and that failure is stored in the state
// while the scan is still running. A lock that the same thread cannot take twice would block here
// for good.
TEST_F(ScanDumpFilesTest, LogFailureInsideTheScanReentersTheLock) {
  fs::remove_all(dir / "install" / "Log");
  Dump("project", "r_VORANX.DMP");
  // The scan runs on a second thread so that a deadlock fails the run instead of hanging it.
  std::promise<int> done;
  auto result = done.get_future();
  // Detached, because joining a deadlocked thread would hang the test as well.
  std::thread([this, &done] { done.set_value(sup.ScanDumpFiles(1)); }).detach();
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fputs("ScanDumpFiles deadlocked on its own log failure\n", stderr);
    // Leaves without running destructors, since the stuck thread still uses the fixture.
    std::_Exit(1);
  }
  EXPECT_EQ(result.get(), 1);
  EXPECT_EQ(sup.state.FaultCode(), FAULT_LOG_FILE);
}

}  // namespace
}  // namespace sentor
