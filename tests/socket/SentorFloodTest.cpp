// The real sentor program, headless, under a flood of datagrams.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sentor_notify.h"
#include "tests/socket/SentorProcess.h"

namespace sentor {
namespace {

using namespace std::chrono_literals;
using test::SentorProcess;

// Reads the resident memory of a process in kB. std::stol skips the blanks after the label and
// stops at the unit. The result is -1 if there is no such line, for example once the process has
// gone.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Sends one datagram, waiting while the receiver's queue is full; false after 5 s of full queue.
bool SendPatiently(int fd, const void* bytes, std::size_t n) {
  const auto giveUp = std::chrono::steady_clock::now() + 5s;
  while (::send(fd, bytes, n, MSG_DONTWAIT) < 0) {
    // Only a full queue or an interrupted call is worth another try; an error such as a refused
    // connection ends the wait at once.
    if ((errno != EAGAIN && errno != EINTR) || std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    // The 100 ms cap brings the loop back to its deadline even if the queue never empties.
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
  return true;
}

TEST(SentorFloodTest, SentorAnswersAndStaysFlatUnderAHundredThousandDatagrams) {
  sim::TempDir dir;
  SentorProcess sentor(dir);
  ASSERT_GT(sentor.pid(), 0);
  ASSERT_TRUE(sentor.WaitForSocket());

  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, sentor.socket().c_str(), sentor.socket().size() + 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  unsigned char alive[64], junk[7] = {}, big[6000] = {};
  const std::size_t aliveSize =
      sentor_notify_encode(alive, sizeof alive, SENTOR_WM_WATCHDOG_ALIVE, 0, 0, nullptr, 0);
  const auto send = [&](int i) {
    // In every 50 sends one is shorter than the header, one is over the size limit and 48 are
    // valid, so 100,000 sends hold 2,000 of each bad kind.
    switch (i % 50) {
      case 0: return SendPatiently(fd, junk, sizeof junk);
      case 1: return SendPatiently(fd, big, sizeof big);
      default: return SendPatiently(fd, alive, aliveSize);
    }
  };
  // A warm-up with the same mix, so that memory taken on first use is already in the baseline.
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(send(i));
  // Gives Sentor time to empty its queue before the measurement.
  std::this_thread::sleep_for(300ms);
  const long before = ResidentKb(sentor.pid());

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100'000; ++i) ASSERT_TRUE(send(i)) << "Sentor stopped reading at " << i;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::this_thread::sleep_for(300ms);
  const long after = ResidentKb(sentor.pid());

  const auto closeAsked = std::chrono::steady_clock::now();
  // The request takes the same socket as the flood, so it also shows that the queue is still being
  // served.
  ASSERT_EQ(sentor_notify_close(sentor.socket().c_str()), 0);
  EXPECT_TRUE(sentor.WaitForExit(5s)) << "no answer to the close request after the flood";
  const std::chrono::duration<double, std::milli> closeMs =
      std::chrono::steady_clock::now() - closeAsked;
  ::close(fd);
  std::printf("sentor flood: 100000 datagrams in %.2f s, resident %ld kB -> %ld kB, "
              "closed in %.0f ms\n",
              seconds.count(), before, after, closeMs.count());
  // 512 kB over 100,000 datagrams is about 5 bytes each, so even a small allocation kept per
  // datagram would exceed it.
  EXPECT_LT(after - before, 512);
}

}  // namespace
}  // namespace sentor
