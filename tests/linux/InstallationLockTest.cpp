// The installation lock on a real file system: a link planted where the lock file goes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/linux/InstallationLock.h"
#include "tests/sim/TempDir.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;

// Whoever may plant a link at the lock's path must not get Sentor to take, create or change the
// file it points to: the lock is refused and the target stays as it was, or absent.
TEST(InstallationLockTest, ALinkAtTheLocksPathIsRefusedAndItsTargetLeftAlone) {
  for (const bool targetExists : {true, false}) {
    sim::TempDir dir;
    const fs::path installation = dir / "installation";
    fs::create_directory(installation);
    fs::permissions(installation, fs::perms::owner_all);
    const fs::path target = dir / "target";
    if (targetExists) {
      sim::WriteAll(target, "someone's file\n");
      fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    }
    fs::create_symlink(target, installation / ".sentor.lock");
    {
      const InstallationLock lock(installation.string(), {}, {});
      EXPECT_EQ(lock.path(), (installation / ".sentor.lock").string());
      EXPECT_NE(lock.outcome(), InstallationLock::Outcome::Taken) << targetExists;
      EXPECT_NE(lock.error(), "") << targetExists;
    }
    EXPECT_TRUE(fs::is_symlink(installation / ".sentor.lock")) << targetExists;
    if (targetExists) {
      EXPECT_EQ(sim::ReadAll(target), "someone's file\n");
      struct stat st {};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "the lock made the link's target";
    }
  }
}

}  // namespace
}  // namespace sentor
