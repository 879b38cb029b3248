#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "runtime"), fs::directory_iterator()), 1);
  if (!root) GTEST_SKIP() << "owner and group unchecked: giving a file away needs root";
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// An owner that the replacement cannot give the new file (here: a uid that the user namespace
// does not map, as in a container) fails the save and leaves the file as it was: a settings file
// taken over by root would lock its owner out.
TEST(LinuxFileSystemTest, AnOwnerThatCannotBeKeptFailsTheReplacementAndKeepsTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  sim::TempDir dir;
  const fs::path target = dir / "VoranX.ini";
  sim::WriteAll(target, "[A]\r\n");
  ASSERT_EQ(::chown(target.c_str(), 4321, 4321), 0);
  // A child of its own: a process enters a user namespace only while it has one thread.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto write = [](const char* file, const char* text) {
      const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
      const bool ok = fd >= 0 && ::write(fd, text, std::strlen(text)) > 0;
      if (fd >= 0) ::close(fd);
      return ok;
    };
    if (::unshare(CLONE_NEWUSER) != 0 || !write("/proc/self/uid_map", "0 0 1") ||
        !write("/proc/self/setgroups", "deny") || !write("/proc/self/gid_map", "0 0 1")) {
      ::_exit(2);
    }
    LinuxFileSystem files;
    ::_exit(files.ReplaceFile(target.string(), "[B]\r\n") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no user namespace to be had here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "replaced, with an owner other than the file's";
  EXPECT_EQ(sim::ReadAll(target), "[A]\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.str()), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
}

}  // namespace
}  // namespace sentor
