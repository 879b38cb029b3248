// The metrics file: written when the figures changed, never into anything but a regular file.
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

class MetricsFileTest : public ::testing::Test {
 protected:
  MetricsFileTest() {
    fs::create_directories(dir / "Log");
    sup.state.m_strInstallPath = dir.str();
    sup.log.SetEcho([this](std::string_view line) { lines.emplace_back(line.substr(20)); });
    metrics.SetPath(path.string());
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

TEST_F(MetricsFileTest, RewrittenOnlyWhenTheFiguresChange) {
  StatusSnapshot s;
  metrics.Update(s);
  EXPECT_THAT(sim::ReadAll(path), HasSubstr("\nsentor_launches_total 0\n"));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::others_read);
  const ino_t first = Inode();
  metrics.Update(s);
  EXPECT_EQ(Inode(), first);
  s.launches = 1;
  metrics.Update(s);
  EXPECT_NE(Inode(), first);
  EXPECT_THAT(sim::ReadAll(path), HasSubstr("\nsentor_launches_total 1\n"));
  EXPECT_THAT(lines, IsEmpty());
}

TEST_F(MetricsFileTest, ALinkAtThePathIsLeftAlone) {
  const fs::path target = dir / "elsewhere";
  sim::WriteAll(target, "not Sentor's");
  fs::create_symlink(target, path);
  metrics.Update(StatusSnapshot{});
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(sim::ReadAll(target), "not Sentor's");
}

TEST_F(MetricsFileTest, AFifoAtThePathIsRefusedSaidOnceAndLeftAlone) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  StatusSnapshot s;
  metrics.Update(s);
  EXPECT_THAT(lines, IsEmpty()) << "a single failure may be a reader's moment";
  s.launches = 1;
  metrics.Update(s);
  metrics.Update(s);
  EXPECT_TRUE(fs::is_fifo(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.str()), fs::directory_iterator()), 2)
      << "a temporary file was left behind";

  fs::remove(path);
  metrics.Update(s);
  EXPECT_THAT(sim::ReadAll(path), HasSubstr("\nsentor_launches_total 1\n"));
  EXPECT_THAT(lines, ElementsAre("[오류] [WATCHDOG] 메트릭 파일 쓰기 실패(" + path.string() +
                                     ": not a regular file)",
                                 "[보고] [WATCHDOG] 메트릭 파일 쓰기 재개(" + path.string() + ")"));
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
