#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/linux/LinuxFileSystem.h"
#include "tests/sim/TempDir.h"

namespace sentor {
namespace {

// A settings path that names something other than a regular file reads as missing, at once:
// a FIFO would block Sentor's start-up and /dev/zero would never end.
TEST(LinuxFileSystemTest, OnlyRegularFilesAreRead) {
  sim::TempDir dir;
  const std::string fifo = (dir / "VoranX.ini").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  LinuxFileSystem files;
  EXPECT_FALSE(files.ReadFile(fifo).has_value());
  EXPECT_FALSE(files.ReadFile("/dev/zero").has_value());
  EXPECT_FALSE(files.ReadFile(dir.str()).has_value());
  sim::WriteAll(dir / "plain.ini", "[WATCHDOG]\r\n");
  EXPECT_EQ(files.ReadFile((dir / "plain.ini").string()), "[WATCHDOG]\r\n");
}

namespace fs = std::filesystem;

// What stands at the day's log path decides whether the line is appended; nothing else may be
// written, created or waited for.
TEST(LinuxFileSystemTest, TheLogIsAppendedOnlyToARegularFileReachedWithoutALink) {
  sim::TempDir dir;
  fs::create_directories(dir / "real" / "Log");
  fs::create_directory_symlink(dir / "real" / "Log", dir / "Log");  // a linked folder is fine
  sim::WriteAll(dir / "other.txt", "other\n");
  const std::string at = (dir / "Log" / "20261216.WLOG").string();
  LinuxFileSystem files;
  struct Case {
    const char* what;
    void (*lay)(const sim::TempDir&, const std::string&);
    bool appended;
  };
  const Case cases[] = {
      {"nothing", [](const sim::TempDir&, const std::string&) {}, true},
      {"a plain file", [](const sim::TempDir&, const std::string& p) { sim::WriteAll(p, "a\n"); },
       true},
      {"a FIFO nobody reads",
       [](const sim::TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       false},
      {"a link to another file",
       [](const sim::TempDir& d, const std::string& p) { fs::create_symlink(d / "other.txt", p); },
       false},
      {"a dangling link",
       [](const sim::TempDir& d, const std::string& p) { fs::create_symlink(d / "made.txt", p); },
       false},
      {"a folder", [](const sim::TempDir&, const std::string& p) { fs::create_directory(p); },
       false},
  };
  for (const Case& c : cases) {
    fs::remove_all(at);
    c.lay(dir, at);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(files.AppendExclusive(at, "line\r\n"), c.appended) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
    if (c.appended) {
      EXPECT_TRUE(sim::ReadAll(at).ends_with("line\r\n")) << c.what;
    }
  }
  // A FIFO someone reads is not a log file either.
  fs::remove_all(at);
  ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
  const int reader = ::open(at.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(files.AppendExclusive(at, "line\r\n"));
  char got[16];
  EXPECT_LE(::read(reader, got, sizeof got), 0);
  ::close(reader);
  EXPECT_EQ(sim::ReadAll(dir / "other.txt"), "other\n");
  EXPECT_FALSE(fs::exists(dir / "made.txt"));
}

// A disk that fills up in the middle of a line (here: the file size limit) leaves no fragment.
TEST(LinuxFileSystemTest, ALineIsAppendedWholeOrNotAtAll) {
  sim::TempDir dir;
  const std::string at = (dir / "20261216.WLOG").string();
  LinuxFileSystem files;
  ASSERT_TRUE(files.AppendExclusive(at, "first\r\n"));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = old;
  tight.rlim_cur = 12;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const bool torn = files.AppendExclusive(at, "2026/12/16 20:21:27 [보고] [WATCHDOG] x\r\n");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  EXPECT_FALSE(torn);
  ASSERT_TRUE(files.AppendExclusive(at, "third\r\n"));
  EXPECT_EQ(sim::ReadAll(at), "first\r\nthird\r\n");
}

// The settings file is replaced as the file it is: through a link, with its owner, group and mode.
TEST(LinuxFileSystemTest, ReplacementKeepsTheLinkTheOwnerAndTheMode) {
  sim::TempDir dir;
  fs::create_directory(dir / "runtime");
  const fs::path target = dir / "runtime" / "VoranX.ini";
  sim::WriteAll(target, "[A]\r\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  }
  fs::create_symlink("runtime/VoranX.ini", dir / "VoranX.ini");  // relative, as links often are
  LinuxFileSystem files;
  ASSERT_TRUE(files.ReplaceFile((dir / "VoranX.ini").string(), "[B]\r\n"));
  EXPECT_TRUE(fs::is_symlink(dir / "VoranX.ini"));
  EXPECT_EQ(sim::ReadAll(target), "[B]\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "runtime"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace sentor
