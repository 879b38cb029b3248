/*
 * Sends datagrams to a bound Unix socket, through the sentor_notify calls or as hand-built bytes,
 * and checks what the receiver makes of them. A sent datagram waits in the kernel until DrainAll
 * or Drain reads it, so a check of its effect has to come after a drain. Effects show up in
 * sup.state, in the recorded window actions and in the log lines. Those lines pile up within a
 * test, which is why a test with several phases clears them in between. The later tests turn to
 * the socket file itself: who may own the path and when it is bound again.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>

#include "SocketFixture.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using MessageSocketTest = SocketFixture;

TEST_F(MessageSocketTest, EachMessageTakesEffect) {
  const char* p = path.c_str();
  ASSERT_EQ(sentor_notify_dump(p), 0);
  // Dump and alive both write m_nAliveSignal, -1 for the one and 1 for the other. Without a drain
  // between them the alive message would hide whether the dump had arrived.
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, -1);
  ASSERT_EQ(sentor_notify_alive(p), 0);
  ASSERT_EQ(sentor_notify_web_alive(p), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, 1);
  EXPECT_EQ(sup.state.m_bWebAlive, 1);
  EXPECT_THAT(actions, IsEmpty());

  ASSERT_EQ(sentor_notify_close(p), 0);
  DrainAll();
  EXPECT_THAT(actions, ElementsAre(WindowAction::Close));
  EXPECT_THAT(lines, IsEmpty());
}

TEST_F(MessageSocketTest, ProjectAnnouncementAtTheLengthLimit) {
  // The slash and 258 letters make 259 characters, the longest path accepted; tooLong has 260 and
  // must leave the stored path empty.
  const std::string longest = "/" + std::string(258, 'p');
  const std::string tooLong = longest + "q";
  // These are the neighbours of 123, the value that marks a project path. They are ignored without
  // a log line, so the refusal of tooLong is the only line expected below.
  for (std::uint64_t dwData : {122ull, 124ull}) {
    ASSERT_EQ(sentor_notify_message(path.c_str(), SENTOR_WM_COPYDATA, 0, dwData, "/x", 3), 0);
  }
  ASSERT_EQ(sentor_notify_project(path.c_str(), tooLong.c_str()), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_strProjectPath, "");
  EXPECT_THAT(actions, IsEmpty());
  EXPECT_THAT(lines, ElementsAre(HasSubstr("VORAN 프로젝트 경로 거부됨(259자 초과)")));

  ASSERT_EQ(sentor_notify_project(path.c_str(), longest.c_str()), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_strProjectPath, longest);
  EXPECT_THAT(actions, ElementsAre(WindowAction::ShowProjectPath));
}

TEST_F(MessageSocketTest, ForeignUidIsDroppedEvenWhenItGetsThrough) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  // Open the way, so that only the credential check stands between the sender and Sentor.
  fs::permissions(dir / "", fs::perms::all);
  ::chmod(path.c_str(), 0666);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group has to go first, since a process that has given up root can no longer change it.
    // The child leaves through _exit so that it does not run the test program's own exit handlers.
    // Its status is 0 only if the send succeeded, which tells a message dropped by the receiver
    // from one stopped by file permissions.
    const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    _exit(dropped && sentor_notify_dump(path.c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the datagram did not get through";
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, 0);
  EXPECT_THAT(lines, ElementsAre("[오류] [WATCHDOG] 다른 사용자(uid 65534)의 메시지 무시됨"));
}

TEST_F(MessageSocketTest, MalformedAndOversizedDatagramsAreDroppedAndSaidOnce) {
  unsigned char alive[64];
  // With wParam 1 an accepted message would set the signal to -1, so a signal still at 0 proves
  // that none of the altered copies below was taken.
  const std::size_t n = sentor_notify_encode(alive, sizeof alive, SENTOR_WM_WATCHDOG_ALIVE, 1, 0,
                                             nullptr, 0);
  const std::string good(reinterpret_cast<char*>(alive), n);
  ASSERT_EQ(SendBytes("junk"), 0);
  ASSERT_EQ(SendBytes(good + "x"), 0);
  // One byte less than the 32-byte header.
  ASSERT_EQ(SendBytes(good.substr(0, 31)), 0);
  ASSERT_EQ(SendBytes(""), 0);
  // One byte over the 4096 allowed.
  ASSERT_EQ(SendBytes(std::string(4097, 'S')), 0);
  ASSERT_EQ(SendBytes(std::string(60000, 'S')), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, 0);
  // Six bad datagrams give two lines, one for the malformed kind and one for the oversized kind.
  // The reason quoted is that of the first malformed one, "junk", so the order of the sends
  // matters here.
  EXPECT_THAT(lines, ElementsAre(HasSubstr("잘못된 형식의 메시지 무시됨(shorter than the header)"),
                                 HasSubstr("크기 초과 메시지 무시됨")));
  // The largest datagram allowed still gets through.
  lines.clear();
  ASSERT_EQ(sentor_notify_message(path.c_str(), SENTOR_WM_WATCHDOG_ALIVE, 1, 0,
                                  std::string(4096 - 32, 'x').data(), 4096 - 32),
            0);
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, -1);
  EXPECT_THAT(lines, IsEmpty());
}

std::size_t OpenDescriptors() {
  // The count includes the descriptor the iteration itself holds open. Both counts in a comparison
  // carry it, so it cancels out.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"),
                                                fs::directory_iterator{}));
}

TEST_F(MessageSocketTest, DescriptorsPassedAlongAreClosed) {
  const std::size_t before = OpenDescriptors();
  unsigned char datagram[64];
  const std::size_t n = sentor_notify_encode(datagram, sizeof datagram, SENTOR_WM_WATCHDOG_ALIVE,
                                             0, 0, nullptr, 0);
  int passed[3];
  for (int& fd : passed) fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof passed)] = {};
  iovec iov{datagram, n};
  msghdr msg{};
  msg.msg_name = &addr;
  msg.msg_namelen = sizeof addr;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  // CMSG_LEN leaves out the trailing padding that CMSG_SPACE counted when the buffer was sized.
  c->cmsg_len = CMSG_LEN(sizeof passed);
  std::memcpy(CMSG_DATA(c), passed, sizeof passed);
  const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::sendmsg(sender, &msg, 0), static_cast<ssize_t>(n));
  ::close(sender);
  // The queued datagram keeps its own references to the open files, so closing these copies does
  // not spoil it. They must go before the final count: sender and receiver share this process, and
  // anything left over then comes from the receiving side.
  for (int fd : passed) ::close(fd);

  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, 1);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(MessageSocketTest, DrainReadsABoundedNumberPerCall) {
  // The kernel queues only a few datagrams per socket (net.unix.max_dgram_qlen, often 10).
  for (int i = 0; i < 10; ++i) ASSERT_EQ(sentor_notify_alive(path.c_str()), 0);
  const std::chrono::hours noTimeLimit{1};
  // With an hour allowed, only the limit of 4 ends a call: ten datagrams come out as 4, 4, 2 and
  // then 0.
  EXPECT_EQ(socket->Drain(in, {}, 4, noTimeLimit), 4u);
  EXPECT_EQ(socket->Drain(in, {}, 4, noTimeLimit), 4u);
  EXPECT_EQ(socket->Drain(in, {}, 4, noTimeLimit), 2u);
  EXPECT_EQ(socket->Drain(in, {}, 4, noTimeLimit), 0u);
  // A turn out of time still reads one datagram, so every turn makes progress.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sentor_notify_alive(path.c_str()), 0);
  EXPECT_EQ(socket->Drain(in, {}, 64, std::chrono::milliseconds(0)), 1u);
  EXPECT_EQ(socket->Drain(in, {}, 64, noTimeLimit), 2u);
}

TEST_F(MessageSocketTest, ASocketFileDeletedOrReplacedIsBoundAgainOnce) {
  const int fd = socket->fd();
  socket->KeepBound(in);
  EXPECT_THAT(lines, IsEmpty());

  fs::remove(path);
  // The descriptor is still open, but a sender finds the socket by its path, so the send fails.
  EXPECT_NE(sentor_notify_alive(path.c_str()), 0);
  socket->KeepBound(in);
  // The second call finds the socket bound and must not log again.
  socket->KeepBound(in);
  EXPECT_THAT(lines, ElementsAre(HasSubstr("메시지 소켓 파일이 지워지거나 바뀌어 다시 만듦")));
  // The descriptor number survives the new binding, so code that stored it for polling can go on
  // using it.
  EXPECT_EQ(socket->fd(), fd);
  ASSERT_EQ(sentor_notify_dump(path.c_str()), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, -1);

  // A file that is not a socket is never deleted; the path is taken back once it is gone.
  lines.clear();
  fs::remove(path);
  sim::WriteAll(path, "not a socket");
  socket->KeepBound(in);
  socket->KeepBound(in);
  EXPECT_THAT(lines, ElementsAre(HasSubstr("메시지 소켓 없음(" + path + " exists and is not a socket")));
  EXPECT_EQ(sim::ReadAll(path), "not a socket");
  fs::remove(path);
  socket->KeepBound(in);
  ASSERT_EQ(sentor_notify_alive(path.c_str()), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, 1);
}

TEST_F(MessageSocketTest, ASocketAnotherReceiverTookIsLeftToIt) {
  fs::remove(path);
  std::string error;
  auto other = MessageSocket::Open(path, error);
  ASSERT_TRUE(other) << error;
  socket->KeepBound(in);
  socket->KeepBound(in);
  EXPECT_THAT(lines, ElementsAre(HasSubstr("메시지 소켓 없음(another receiver is bound to")));
  EXPECT_EQ(sup.state.m_counters.inboundSocketUp.load(), 0);
  // A live receiver also keeps out a newcomer, not just the socket that held the path earlier.
  EXPECT_FALSE(MessageSocket::Open(path, error));
  EXPECT_THAT(error, HasSubstr("another receiver"));

  other.reset();  // removes its file; ours is bound again
  lines.clear();
  socket->KeepBound(in);
  EXPECT_THAT(lines, ElementsAre(HasSubstr("메시지 소켓 다시 열림")));
  EXPECT_EQ(sup.state.m_counters.inboundSocketUp.load(), 1);
  ASSERT_EQ(sentor_notify_alive(path.c_str()), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, 1);
}

TEST_F(MessageSocketTest, OnlyALeftoverSocketIsReplacedAndOursIsRemovedAtTheEnd) {
  socket.reset();
  EXPECT_FALSE(fs::exists(path));
  std::string error;
  sim::WriteAll(path, "the operator's notes");
  EXPECT_FALSE(MessageSocket::Open(path, error));
  EXPECT_THAT(error, HasSubstr("is not a socket"));
  EXPECT_EQ(sim::ReadAll(path), "the operator's notes");
  fs::remove(path);
  // Binding creates the file and closing does not remove it, which leaves a socket file with no
  // receiver behind it, as after a crash. Open may replace this one, unlike the plain file above.
  const int stale = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(stale);  // its file stays behind
  socket = MessageSocket::Open(path, error);
  ASSERT_TRUE(socket) << error;
  // Exactly 0600: on Linux, sending to a socket file needs write permission on it, so other
  // ordinary users are stopped before the credential check.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace sentor
