// The real sentor program started the way a watching service manager starts it: the notify
// protocol, received on a socket this test listens on.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sentor_notify.h"
#include "tests/socket/SentorProcess.h"

namespace sentor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One datagram and the time it was read, from which the gaps between pings are measured.
struct Received {
  Clock::time_point at;
  std::string text;
  bool Has(const std::string& assignment) const {
    // The added line breaks make the first and last lines match like those between. Only the start
    // of a line is tied: "STATUS=[Monitoring] " matches whatever follows it, and "READY=1" would
    // match "READY=10" too.
    return ("\n" + text + "\n").find("\n" + assignment) != std::string::npos;
  }
};

// Plays the service manager's end of the notify socket. It must be bound before Sentor is started,
// or the first messages would have nowhere to go.
class NotifyListener {
 public:
  explicit NotifyListener(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A constructor has no result to return, so a failure is kept for the test to assert through
    // bound().
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~NotifyListener() { ::close(fd_); }
  bool bound() const { return bound_; }

  // Fills its own receive queue from another socket, so that a sender blocks; the count sent.
  int Clog(const std::string& path) {
    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int sent = 0;
    // MSG_DONTWAIT makes the send fail once the queue is full, which ends the loop; 10,000 is a
    // bound in case it never fills. What was sent stays queued after the sender is closed.
    while (sent < 10000 && ::sendto(sender, "X=1", 3, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr),
                                    sizeof addr) == 3) {
      ++sent;
    }
    ::close(sender);
    return sent;
  }

  // Everything that arrives until `limit` has passed or `until` holds for a message.
  template <typename Pred>
  void Collect(std::chrono::milliseconds limit, Pred until) {
    // Each wait is at most 50 ms, so the limit is overrun by about that much at worst.
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      received.push_back({Clock::now(), std::string(buffer, static_cast<std::size_t>(n))});
      // The message that satisfied `until` is the last one in `received`, which is why the tests
      // look at back() afterwards.
      if (until(received.back())) return;
    }
  }

  // Grows over all calls of Collect; nothing clears it between them.
  std::vector<Received> received;

 private:
  int fd_;
  bool bound_ = false;
};

TEST(SystemdNotifyTest, ReadyThenPingsWithinHalfTheIntervalStatusAndStoppingOnSigterm) {
  sim::TempDir dir;
  const std::string path = (dir / "notify.sock").string();
  NotifyListener manager(path);
  ASSERT_TRUE(manager.bound());
  constexpr auto kInterval = 4000ms;
  // WATCHDOG_USEC is in microseconds: 4000000 is the 4000 ms of kInterval, so pings may be at most
  // 2 s apart.
  test::SentorProcess sentor(dir, {{"NOTIFY_SOCKET", path}, {"WATCHDOG_USEC", "4000000"}});
  ASSERT_GT(sentor.pid(), 0);

  manager.Collect(5s, [](const Received& r) { return r.Has("READY=1"); });
  ASSERT_FALSE(manager.received.empty());
  ASSERT_TRUE(manager.received.back().Has("READY=1"));
  // The condition never holds, so this gathers for the full six seconds.
  manager.Collect(6s, [](const Received&) { return false; });

  std::vector<Clock::time_point> pings;
  bool status = false;
  for (const Received& r : manager.received) {
    if (r.Has("WATCHDOG=1")) pings.push_back(r.at);
    status = status || r.Has("STATUS=[Monitoring] ");
  }
  EXPECT_TRUE(status);
  ASSERT_GE(pings.size(), 4u);
  for (std::size_t i = 1; i < pings.size(); ++i) {
    EXPECT_LE(pings[i] - pings[i - 1], kInterval / 2) << "between pings " << i - 1 << " and " << i;
  }

  // Without this count, a message from before the signal could be taken for an answer to it.
  const std::size_t before = manager.received.size();
  ASSERT_EQ(::kill(sentor.pid(), SIGTERM), 0);
  manager.Collect(5s, [](const Received& r) { return r.Has("STOPPING=1"); });
  ASSERT_GT(manager.received.size(), before);
  EXPECT_TRUE(manager.received.back().Has("STOPPING=1"));
  ASSERT_TRUE(sentor.WaitForExit(5s));
  EXPECT_TRUE(WIFEXITED(sentor.status()) && WEXITSTATUS(sentor.status()) == 0);
  // Sentor has exited, so this reads only what is still queued; the last message of all must not
  // be a ping.
  manager.Collect(300ms, [](const Received&) { return false; });
  EXPECT_FALSE(manager.received.back().Has("WATCHDOG=1")) << "a ping after STOPPING=1";
}

// sd_notify waits while the manager's queue is full: neither the window nor the worker may.
TEST(SystemdNotifyTest, AManagerThatReadsNothingHoldsNothingUp) {
  sim::TempDir dir;
  const std::string path = (dir / "notify.sock").string();
  NotifyListener manager(path);
  ASSERT_TRUE(manager.bound());
  ASSERT_GT(manager.Clog(path), 0);
  // An interval of 400 ms passes seven times in the three seconds below, so several pings fall due
  // while the queue is full.
  test::SentorProcess sentor(dir, {{"NOTIFY_SOCKET", path}, {"WATCHDOG_USEC", "400000"}});
  ASSERT_GT(sentor.pid(), 0);
  ASSERT_TRUE(sentor.WaitForSocket());
  std::this_thread::sleep_for(3s);  // READY, STATUS and pings wait to be sent meanwhile

  // Goes through Sentor's own socket, not the clogged one. The exit within five seconds shows that
  // no thread is stuck in a send.
  ASSERT_EQ(sentor_notify_close(sentor.socket().c_str()), 0);
  ASSERT_TRUE(sentor.WaitForExit(5s)) << "the close request went unanswered";
  EXPECT_TRUE(WIFEXITED(sentor.status()) && WEXITSTATUS(sentor.status()) == 0);
}

}  // namespace
}  // namespace sentor
