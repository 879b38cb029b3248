/*
 * Checks that Sentor and its senders work out the same socket path from the installation folder
 * and the environment, and refuse the same folders. Each test first fixes the variables that
 * matter with ScopedEnv, then compares MessageSocket with the C functions of sentor_notify.h. The
 * environment belongs to the whole process, so these tests must not run at the same time in one
 * process.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programs/linux/MessageSocket.h"
#include "sentor_notify.h"
#include "tests/sim/TempDir.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable. The old value is copied before the change, since getenv's
  // pointer may not survive setenv.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // A variable that was not set before is removed again, not left behind as an empty one.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Kept as a pointer, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Where a sender finds the socket: of the installation in `folder`, or the default.
std::string SenderPath(const std::string& folder = {}, int* result = nullptr) {
  // The size of sun_path on Linux: 107 bytes and the closing zero.
  char path[108] = "";
  const int r = folder.empty()
                    ? sentor_notify_socket_path(path, sizeof path)
                    : sentor_notify_installation_socket(folder.c_str(), path, sizeof path);
  if (result != nullptr) *result = r;
  // The path is given only on success. The C function may fill it in and still fail, as when no
  // socket is there yet; that case shows in `result` alone.
  return r == 0 ? path : "";
}

// Two installations, one of them reached also through a link.
struct Installations {
  // Comes first because the paths below are made from it.
  sim::TempDir root;
  std::string first = (root / "voran").string(), second = (root / "voran 2").string();
  std::string link = (root / "link").string();
  Installations() {
    fs::create_directory(first);
    fs::create_directory(second);
    fs::create_directory_symlink(first, link);
  }
};

TEST(SocketPathTest, EachInstallationHasItsOwnSocketWhichSendersFindFromTheFolder) {
  sim::TempDir runtime;
  Installations at;
  // Removes whatever the machine running the test has set, which would otherwise decide the path.
  ScopedEnv over("SENTOR_SOCKET", nullptr);
  ScopedEnv service("RUNTIME_DIRECTORY", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.str().c_str());
  std::string error;
  const std::string first = MessageSocket::DefaultPath(at.first, error);
  ASSERT_THAT(first, ::testing::StartsWith(runtime.str() + "/sentor/")) << error;
  EXPECT_EQ(fs::status(runtime / "sentor").permissions(), fs::perms::owner_all);
  EXPECT_EQ(MessageSocket::DefaultPath(at.link, error), first) << "a link is the same folder";
  const std::string second = MessageSocket::DefaultPath(at.second, error);
  EXPECT_NE(second, first);

  int result = 0;
  // DefaultPath has made the folder by now, but nothing is bound in it.
  EXPECT_EQ(SenderPath({}, &result), "");
  EXPECT_EQ(result, -ENOENT) << "no Sentor runs";
  auto firstSocket = MessageSocket::Open(first, error);
  ASSERT_TRUE(firstSocket) << error;
  EXPECT_EQ(SenderPath(), first) << "one Sentor: the default finds it";
  auto secondSocket = MessageSocket::Open(second, error);
  ASSERT_TRUE(secondSocket) << error;
  // With two sockets in the folder the default does not pick one; the calls below name the folder
  // and get theirs.
  EXPECT_EQ(SenderPath({}, &result), "");
  EXPECT_EQ(result, -ENOTUNIQ) << "two Sentors: the installation must be named";
  EXPECT_EQ(SenderPath(at.link), first);
  EXPECT_EQ(SenderPath(at.second), second);
}

TEST(SocketPathTest, TheSystemServiceKeepsItsSocketInItsRuntimeDirectory) {
  sim::TempDir service;
  Installations at;
  fs::permissions(service.str(), fs::perms::owner_all);
  ScopedEnv over("SENTOR_SOCKET", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  // The variable may list several folders with colons between them; the path checked below lies in
  // the first.
  ScopedEnv directory("RUNTIME_DIRECTORY", (service.str() + ":/elsewhere").c_str());
  std::string error;
  std::string name = MessageSocket::SocketName(at.first, error);
  EXPECT_EQ(MessageSocket::DefaultPath(at.first, error), service.str() + "/" + name) << error;
}

TEST(SocketPathTest, AFolderOthersMayEnterOrOwnOrALinkIsRefusedBySentorAndSenders) {
  sim::TempDir runtime;
  Installations at;
  ScopedEnv over("SENTOR_SOCKET", nullptr);
  ScopedEnv service("RUNTIME_DIRECTORY", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.str().c_str());
  const auto folder = runtime / "sentor";
  std::string error;
  const std::string path = MessageSocket::DefaultPath(at.first, error);
  auto socket = MessageSocket::Open(path, error);  // a socket there, in a folder then spoilt
  ASSERT_TRUE(socket) << error;
  fs::create_directory(runtime / "elsewhere");
  fs::permissions(runtime / "elsewhere", fs::perms::owner_all);
  // Each entry spoils the folder in another way. The link must stay last: the loop does not undo
  // it, while the other two are put right before the next case.
  const std::function<void()> spoil[] = {
      [&] { fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec); },
      [&] {
        if (::geteuid() == 0) (void)!::chown(folder.c_str(), 65534, 65534);
      },
      [&] {
        fs::rename(folder, runtime / "real");
        fs::create_directory_symlink(runtime / "real", folder);
      },
  };
  for (std::size_t i = 0; i < std::size(spoil); ++i) {
    spoil[i]();
    // Nothing was changed in this case, so skipping the repair below leaves the folder as it
    // should be.
    if (i == 1 && ::geteuid() != 0) continue;  // only root can give a folder away
    EXPECT_EQ(MessageSocket::DefaultPath(at.first, error), "") << i;
    EXPECT_THAT(error, HasSubstr("0700")) << i;
    int result = 0;
    EXPECT_EQ(SenderPath(at.first, &result), "") << i;
    // A live socket is in the folder all the while, and the sender still gets a refusal and not
    // its path.
    EXPECT_EQ(result, -EPERM) << i;
    EXPECT_EQ(SenderPath({}, &result), "") << i;
    EXPECT_EQ(result, -EPERM) << i;
    // Put right for the next case.
    if (fs::is_symlink(folder)) continue;
    (void)!::chown(folder.c_str(), ::geteuid(), ::getegid());
    // Takes back the group's right that case 0 added.
    fs::permissions(folder, fs::perms::owner_all);
  }
}

TEST(SocketPathTest, WithoutARuntimeFolderRootUsesRunAndOthersTmp) {
  Installations at;
  ScopedEnv over("SENTOR_SOCKET", nullptr);
  ScopedEnv service("RUNTIME_DIRECTORY", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  std::string error;
  const std::string path = MessageSocket::DefaultPath(at.first, error);
  // The expected folder depends on who runs the test: user 1000, for example, gets
  // /tmp/sentor-1000.
  const std::string folder =
      ::geteuid() == 0 ? "/run/sentor-0" : "/tmp/sentor-" + std::to_string(::geteuid());
  EXPECT_EQ(path, folder + "/" + MessageSocket::SocketName(at.first, error)) << error;
  int result = 0;
  char sender[108];
  // Called directly because SenderPath would hide the path: it returns an empty string on every
  // error, and here the path is wanted along with -ENOENT.
  result = sentor_notify_installation_socket(at.first.c_str(), sender, sizeof sender);
  EXPECT_EQ(result, -ENOENT);
  EXPECT_EQ(std::string(sender), path) << "where this user's Sentor would be";
}

TEST(SocketPathTest, SentorSocketOverridesAndIsExportedToWhatSentorLaunches) {
  sim::TempDir runtime;
  Installations at;
  ScopedEnv over("SENTOR_SOCKET", (runtime / "x.sock").c_str());
  ScopedEnv service("RUNTIME_DIRECTORY", nullptr);
  std::string error;
  // The variable is taken as the whole path; the installation adds nothing to it.
  EXPECT_EQ(MessageSocket::DefaultPath(at.first, error), (runtime / "x.sock").string());

  // Destroyed before `over`, so the values go back in the right order: first x.sock, then what was
  // set before the test. This also takes back the value that OpenDefault exports below.
  ScopedEnv cleared("SENTOR_SOCKET", nullptr);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.str().c_str());
  auto socket = MessageSocket::OpenDefault(at.first, ChooseRuntimeFolder(), error);
  ASSERT_TRUE(socket) << error;
  EXPECT_STREQ(std::getenv("SENTOR_SOCKET"), socket->path().c_str());
  EXPECT_EQ(SenderPath(), socket->path());
}

TEST(SocketPathTest, APathTooLongForAUnixSocketIsRefused) {
  std::string error;
  // 5 + 110 = 115 bytes, more than the 107 that fit before the closing zero.
  EXPECT_FALSE(MessageSocket::Open("/tmp/" + std::string(110, 'x'), error));
  EXPECT_THAT(error, HasSubstr("longer than 107"));
}

}  // namespace
}  // namespace sentor
