// The real sentor's status reply through its socket: when a field holds more than a reply can, and
// against another user who binds a socket at the same path in a mount namespace of their own.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sentor_notify.h"
#include "tests/socket/SentorProcess.h"

namespace sentor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A project argument of 70,001 bytes, with a line break that would forge a line: both forms come,
// the path cut with the mark that gives its whole size, the text's lines whole.
TEST(SentorStatusReplyTest, AProjectLargerThanAReplyIsCutAndTheReplyStillComes) {
  sim::TempDir dir;
  const std::string project = "/srv/" + std::string(69990, 'p') + "\n<0>ok";
  ASSERT_EQ(project.size(), 70001u);
  test::SentorProcess sentor(dir, {}, {project});
  ASSERT_TRUE(sentor.WaitForSocket());

  auto ask = [&](unsigned format) {
    std::vector<char> out(SENTOR_WIRE_MAX_REPLY);
    const long n = sentor_notify_status(sentor.socket().c_str(), format, out.data(), out.size(), 3000);
    return n > 0 ? std::string(out.data(), static_cast<std::size_t>(n)) : std::string();
  };
  const std::string text = ask(SENTOR_STATUS_TEXT);
  EXPECT_THAT(text, HasSubstr("\n프로젝트 경로: /srv/pppp"));
  EXPECT_THAT(text, HasSubstr("pppp…(cut: 70001 bytes)\ninbound socket: up\nlaunches: 0\n"));
  EXPECT_THAT(text, Not(HasSubstr("\n<0>")));
  const std::string json = ask(SENTOR_STATUS_JSON);
  EXPECT_THAT(json, HasSubstr("\"project_dir\":\"/srv/pppp"));
  EXPECT_THAT(json, HasSubstr("pppp…(cut: 70001 bytes)\",\"inbound_socket\":"));
}

// Writes `text` into a file of /proc; false when it cannot.
bool WriteProc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Enters a user namespace of its own, with `inside` standing for this process's user there.
bool OwnUserNamespace(int flags, uid_t inside, gid_t insideGroup) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  return ::unshare(CLONE_NEWUSER | flags) == 0 && WriteProc("/proc/self/setgroups", "deny") &&
         WriteProc("/proc/self/uid_map", std::to_string(inside) + " " + std::to_string(uid) + " 1") &&
         WriteProc("/proc/self/gid_map",
                   std::to_string(insideGroup) + " " + std::to_string(gid) + " 1");
}

std::string Forged(unsigned format) {
  const std::string text = "FORGED\n";
  std::string d(SENTOR_WIRE_HEADER_SIZE + text.size(), '\0');
  sentor_notify_encode(reinterpret_cast<unsigned char*>(d.data()), d.size(), SENTOR_WM_WATCHDOG_STATUS,
                       format, 0, text.data(), text.size());
  return d;
}

// Another user (nobody, when the test runs as root) in a user and mount namespace of its own: a
// tmpfs over the folder of Sentor's socket, a socket bound at the same path there, and a forged
// reply in both forms to every autobound socket it sees in /proc/net/unix, again and again.
class Forger {
 public:
  Forger(const std::string& folder, const std::string& socketPath) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      Run(folder, socketPath, ready[1]);
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ready_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~Forger() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Forger(const Forger&) = delete;
  Forger& operator=(const Forger&) = delete;
  bool ready() const { return ready_; }

 private:
  static void Run(const std::string& folder, const std::string& socketPath, int ready) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      return;
    ::prctl(PR_SET_DUMPABLE, 1);  // its own /proc/self/uid_map, after the change of user
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (!OwnUserNamespace(CLONE_NEWNS, 0, 0) ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("forger", folder.c_str(), "tmpfs", 0, "mode=0700") != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      return;
    (void)!::write(ready, "y", 1);
    const std::string forged[] = {Forged(SENTOR_STATUS_TEXT), Forged(SENTOR_STATUS_JSON)};
    for (;;) {
      std::ifstream table("/proc/net/unix");
      std::string line;
      while (std::getline(table, line)) {
        // An autobound address: "@" and five hexadecimal digits, at the end of the line.
        const std::size_t at = line.rfind(" @");
        if (at == std::string::npos || line.size() != at + 7) continue;
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        std::memcpy(to.sun_path + 1, line.data() + at + 2, 5);
        for (const std::string& d : forged) {
          ::sendto(fd, d.data(), d.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                   offsetof(sockaddr_un, sun_path) + 6);
        }
      }
      ::usleep(2000);
    }
  }

  pid_t pid_ = -1;
  bool ready_ = false;
};

// What the forger sends must never be taken for Sentor's reply; Sentor's own replies still come.
// While Sentor is stopped only the forger could answer; once it runs again both answer, each time.
TEST(SentorStatusReplyTest, AReplyFromASocketBoundAtTheSamePathElsewhereIsNeverTaken) {
  // A network namespace of this test's own: the forger answers every autobound socket it sees,
  // and sees only this test's.
  if (::geteuid() == 0 ? ::unshare(CLONE_NEWNET) != 0
                       : !OwnUserNamespace(CLONE_NEWNET, ::geteuid(), ::getegid()))
    GTEST_SKIP() << "no network namespace can be made here";
  sim::TempDir dir;
  test::SentorProcess sentor(dir);
  ASSERT_TRUE(sentor.WaitForSocket());
  Forger forger(dir.str(), sentor.socket());
  if (!forger.ready()) GTEST_SKIP() << "no user and mount namespace can be made here";

  auto ask = [&](unsigned format, int waitMs) {
    std::vector<char> out(SENTOR_WIRE_MAX_REPLY);
    const long n = sentor_notify_status(sentor.socket().c_str(), format, out.data(), out.size(), waitMs);
    return n >= 0 ? std::string(out.data(), static_cast<std::size_t>(n)) : "error " + std::to_string(n);
  };
  ASSERT_EQ(::kill(sentor.pid(), SIGSTOP), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ask(i % 2, 500), "error " + std::to_string(-ETIMEDOUT)) << i;
  }
  ASSERT_EQ(::kill(sentor.pid(), SIGCONT), 0);
  for (int i = 0; i < 20; ++i) {
    const std::string reply = ask(i % 2, 5000);
    EXPECT_THAT(reply, i % 2 == 0 ? HasSubstr("inbound socket: up") : HasSubstr("\"inbound_socket\":\"up\""))
        << i;
  }
}

}  // namespace
}  // namespace sentor
