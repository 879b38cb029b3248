#include <sys/stat.h>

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

}  // namespace
}  // namespace sentor
