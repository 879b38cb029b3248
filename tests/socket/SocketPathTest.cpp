#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/linux/MessageSocket.h"
#include "sentor_notify.h"
#include "tests/sim/TempDir.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Sentor and the senders must agree on where the socket is.
std::string SenderPath() {
  char path[108];
  return sentor_notify_socket_path(path, sizeof path) == 0 ? path : "";
}

TEST(SocketPathTest, TheRuntimeFolderGetsAPrivateSubfolder) {
  sim::TempDir runtime;
  ScopedEnv over("SENTOR_SOCKET", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.str().c_str());
  std::string error;
  const std::string path = MessageSocket::DefaultPath(error);
  EXPECT_EQ(path, runtime.str() + "/sentor/sentor.sock") << error;
  EXPECT_EQ(fs::status(runtime / "sentor").permissions(), fs::perms::owner_all);
  EXPECT_EQ(SenderPath(), path);
}

TEST(SocketPathTest, AFolderOthersMayEnterOrALinkIsRefused) {
  sim::TempDir runtime;
  ScopedEnv over("SENTOR_SOCKET", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.str().c_str());
  fs::create_directory(runtime / "sentor");
  fs::permissions(runtime / "sentor", fs::perms::owner_all | fs::perms::group_exec);
  std::string error;
  EXPECT_EQ(MessageSocket::DefaultPath(error), "");
  EXPECT_THAT(error, HasSubstr("0700"));

  fs::remove(runtime / "sentor");
  fs::create_directory(runtime / "elsewhere");
  fs::permissions(runtime / "elsewhere", fs::perms::owner_all);
  fs::create_directory_symlink(runtime / "elsewhere", runtime / "sentor");
  EXPECT_EQ(MessageSocket::DefaultPath(error), "");
}

TEST(SocketPathTest, WithoutARuntimeFolderTmpHoldsOneNamedForTheUser) {
  ScopedEnv over("SENTOR_SOCKET", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  std::string error;
  const std::string path = MessageSocket::DefaultPath(error);
  EXPECT_EQ(path, "/tmp/sentor-" + std::to_string(::geteuid()) + "/sentor.sock") << error;
  EXPECT_EQ(SenderPath(), path);
}

TEST(SocketPathTest, SentorSocketOverridesAndIsExportedToWhatSentorLaunches) {
  sim::TempDir runtime;
  ScopedEnv over("SENTOR_SOCKET", (runtime / "x.sock").c_str());
  std::string error;
  EXPECT_EQ(MessageSocket::DefaultPath(error), (runtime / "x.sock").string());

  ScopedEnv cleared("SENTOR_SOCKET", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.str().c_str());
  auto socket = MessageSocket::OpenDefault(error);
  ASSERT_TRUE(socket) << error;
  EXPECT_STREQ(std::getenv("SENTOR_SOCKET"), (runtime / "sentor" / "sentor.sock").c_str());
  EXPECT_EQ(SenderPath(), socket->path());
}

TEST(SocketPathTest, APathTooLongForAUnixSocketIsRefused) {
  std::string error;
  EXPECT_FALSE(MessageSocket::Open("/tmp/" + std::string(110, 'x'), error));
  EXPECT_THAT(error, HasSubstr("longer than 107"));
}

}  // namespace
}  // namespace sentor
