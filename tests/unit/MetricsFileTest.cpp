// The metrics file: written when the figures changed, a heartbeat among them; never into anything
// but a metrics file of Sentor's own or a new file, and never into the installation's own files.
#include <sys/stat.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"
#include "ui/MetricsFile.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

class MetricsFileTest : public ::testing::Test {
 protected:
  MetricsFileTest() {
    fs::create_directories(dir / "Log");
    sup.state.m_strInstallPath = dir.str();
    sup.log.SetEcho([this](std::string_view line) { lines.emplace_back(line.substr(20)); });
    metrics.SetPath(path.string());
  }
  StatusSnapshot Snapshot() {
    StatusSnapshot s;
    s.installPath = dir.str();
    return s;
  }
  std::string Series(const std::string& name) {
    return name + "{installation=\"" + dir.str() + "\"}";
  }
  ino_t Inode() {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  sim::TempDir dir;
  sim::SimPlatform sim;
  Supervisor sup{sim.platform};
  MetricsFile metrics{sup};
  fs::path path = dir / "sentor.prom";
  std::vector<std::string> lines;
};

TEST_F(MetricsFileTest, RewrittenWhenTheFiguresChangeOrAPassCompleted) {
  StatusSnapshot s = Snapshot();
  metrics.Update(s);
  EXPECT_THAT(sim::ReadAll(path), HasSubstr(Series("sentor_launches_total") + " 0\n"));
  EXPECT_THAT(sim::ReadAll(path), Not(HasSubstr("sentor_last_pass_timestamp_seconds")));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::others_read);
  ino_t last = Inode();
  sim.clock.Advance(1000);
  metrics.Update(s);
  EXPECT_EQ(Inode(), last) << "nothing changed and no pass completed";

  // The heartbeat: each completed pass is stamped with the time the refresh saw it.
  const Time64 now = sim.clock.Now();
  s.passCount = 1;
  metrics.Update(s);
  EXPECT_NE(Inode(), last);
  last = Inode();
  EXPECT_THAT(sim::ReadAll(path),
              HasSubstr(Series("sentor_last_pass_timestamp_seconds") + " " + std::to_string(now)));
  sim.clock.Advance(5000);
  metrics.Update(s);
  EXPECT_EQ(Inode(), last) << "a stuck worker must leave the time of its last pass standing";
  s.launches = 1;
  metrics.Update(s);
  EXPECT_NE(Inode(), last);
  EXPECT_THAT(sim::ReadAll(path), HasSubstr(Series("sentor_launches_total") + " 1\n"));
  EXPECT_THAT(sim::ReadAll(path),
              HasSubstr(Series("sentor_last_pass_timestamp_seconds") + " " + std::to_string(now)));
  EXPECT_THAT(lines, IsEmpty());
}

// The alive message's time is kept from when it was first seen, so the figure does not wobble
// with the rounding of its age from one second to the next.
TEST_F(MetricsFileTest, TheLastAliveTimeStandsStillBetweenAliveMessages) {
  StatusSnapshot s = Snapshot();
  s.aliveTick = 1234;
  s.aliveAgeSeconds = 2;
  const Time64 expected = sim.clock.Now() - 2;
  metrics.Update(s);
  for (std::uint32_t age = 3; age < 6; ++age) {
    sim.clock.Advance(1300);
    s.aliveAgeSeconds = age;
    metrics.Update(s);
    EXPECT_THAT(sim::ReadAll(path), HasSubstr(Series("sentor_last_alive_timestamp_seconds") + " " +
                                              std::to_string(expected) + "\n"));
  }
}

// An admin's slip: the option names one of the installation's own files, or another program's.
// The file stays as it was, the reason is logged once, and nothing is left beside it.
TEST_F(MetricsFileTest, RefusesEveryFileThatIsNotItsOwn) {
  sim::WriteAll(dir / "VoranX.ini", "[WATCHDOG]\r\nEnable=1\r\n");
  sim::WriteAll(dir / "VoranD.ini", "[Recent Prject List]\r\nProject1=/srv/a\r\n");
  sim::WriteAll(dir / "Log" / "20261217.WLOG", "2026/12/17 00:00:01 [보고] [WATCHDOG] x\r\n");
  fs::create_directories(dir / "Log" / "old");
  fs::create_directories(dir / "metrics");
  sim::WriteAll(dir / "metrics" / "node.prom", "# HELP node_x y\nnode_x 1\n");
  sim::WriteAll(dir / "metrics" / "other.prom",
                MetricsFirstLine("/opt/voran 2") + "\nsentor_runtime_up 1\n");
  fs::create_directory_symlink(dir / "Log", dir / "logs");
  struct Case {
    fs::path file;
    const char* reason;
  };
  for (const Case& c : {
           Case{dir / "Log" / "20261217.WLOG", "로그 폴더(Log) 안의 파일"},
           Case{dir / "Log" / "20261218.WLOG", "로그 폴더(Log) 안의 파일"},  // tomorrow's
           Case{dir / "Log" / "old" / "sentor.prom", "로그 폴더(Log) 안의 파일"},
           Case{dir / "logs" / "sentor.prom", "로그 폴더(Log) 안의 파일"},
           Case{dir / "metrics" / ".." / "Log" / "sentor.prom", "로그 폴더(Log) 안의 파일"},
           Case{dir / "VoranX.ini", "설정 파일"},
           Case{dir / "metrics" / ".." / "voranx.INI", "설정 파일"},
           Case{dir / "VoranD.ini", "설정 파일"},
           Case{dir / "metrics" / "node.prom", "Sentor의 메트릭 파일이 아님"},
           Case{dir / "metrics" / "other.prom", "다른 설치 경로의 메트릭 파일"},
       }) {
    SCOPED_TRACE(c.file.string());
    const bool existed = fs::exists(c.file);
    const std::string before = existed ? sim::ReadAll(c.file) : "";
    lines.clear();
    MetricsFile refused{sup};
    refused.SetPath(c.file.string());
    StatusSnapshot s = Snapshot();
    refused.Update(s);
    s.passCount = 1;
    refused.Update(s);
    EXPECT_EQ(fs::exists(c.file), existed);
    if (existed) {
      EXPECT_EQ(sim::ReadAll(c.file), before);
    }
    EXPECT_THAT(lines, ElementsAre("[오류] [WATCHDOG] 메트릭 파일 쓰기 거부(" + c.file.string() +
                                   "): " + c.reason));
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.str())) {
    EXPECT_THAT(entry.path().filename().string(), Not(testing::ContainsRegex("\\.[^.]+\\.")))
        << "a temporary file was left behind";
  }
}

// Its own file from an earlier run (or an earlier version) is replaced; an empty one too, as an
// admin may make it first to give it an owner.
TEST_F(MetricsFileTest, ReplacesItsOwnFileFromAnEarlierRun) {
  for (const std::string& earlier :
       {MetricsFirstLine(dir.str()) + "\nsentor_runtime_up 0\n",
        std::string("# HELP sentor_runtime_up 1 when the last supervision pass found the runtime.\n"),
        std::string()}) {
    sim::WriteAll(path, earlier);
    lines.clear();
    MetricsFile again{sup};
    again.SetPath(path.string());
    again.Update(Snapshot());
    EXPECT_THAT(sim::ReadAll(path), StartsWith(MetricsFirstLine(dir.str()) + "\n"));
    EXPECT_THAT(lines, IsEmpty());
  }
}

TEST_F(MetricsFileTest, ALinkAtThePathIsLeftAlone) {
  const fs::path target = dir / "elsewhere";
  for (const std::string& content : {std::string("not Sentor's"), MetricsFirstLine(dir.str())}) {
    fs::remove(path);
    sim::WriteAll(target, content);
    fs::create_symlink(target, path);
    metrics.Update(Snapshot());
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(sim::ReadAll(target), content);
  }
}

TEST_F(MetricsFileTest, AFifoAtThePathIsRefusedSaidOnceAndLeftAlone) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  StatusSnapshot s = Snapshot();
  metrics.Update(s);
  s.launches = 1;
  metrics.Update(s);
  metrics.Update(s);
  EXPECT_TRUE(fs::is_fifo(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.str()), fs::directory_iterator()), 2)
      << "a temporary file was left behind";

  fs::remove(path);
  metrics.Update(s);
  EXPECT_THAT(sim::ReadAll(path), HasSubstr(Series("sentor_launches_total") + " 1\n"));
  EXPECT_THAT(lines, ElementsAre("[오류] [WATCHDOG] 메트릭 파일 쓰기 거부(" + path.string() +
                                     "): 읽을 수 있는 일반 파일이 아님",
                                 "[보고] [WATCHDOG] 메트릭 파일 쓰기 재개(" + path.string() + ")"));
}

// A service's unit names the file in the environment; an option given by hand wins.
TEST(MetricsPathTest, TheOptionWinsOverTheEnvironment) {
  EXPECT_EQ(ChooseMetricsPath("/a.prom", "/b.prom"), "/a.prom");
  EXPECT_EQ(ChooseMetricsPath("", "/b.prom"), "/b.prom");
  EXPECT_EQ(ChooseMetricsPath("", nullptr), "");
  EXPECT_EQ(ChooseMetricsPath("", ""), "");
}

// The path comes from the command line; a line break in it must not split the line, and the
// failure says what the system answered.
TEST_F(MetricsFileTest, AFailureSaysWhyAndQuotesThePathAsOneLine) {
  const fs::path folder = dir / "new\nline\xE2\x80\x8F";
  metrics.SetPath((folder / "sentor.prom").string());
  StatusSnapshot s;
  metrics.Update(s);
  metrics.Update(s);
  fs::create_directory(folder);
  metrics.Update(s);
  const std::string quoted = (dir / "new line ").string() + "/sentor.prom";
  EXPECT_THAT(lines, ElementsAre("[오류] [WATCHDOG] 메트릭 파일 쓰기 실패(" + quoted +
                                     ": mkostemp: ENOENT (No such file or directory))",
                                 "[보고] [WATCHDOG] 메트릭 파일 쓰기 재개(" + quoted + ")"));
}

}  // namespace
}  // namespace sentor
