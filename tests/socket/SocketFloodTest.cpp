/*
 * A forked child floods the real socket with a fixed mix of datagrams while the parent drains it,
 * timing each drain and reading its own resident memory. The parent stops at the close request,
 * which is sent last, or after five seconds of silence, and then reaps the child. The exact counts
 * checked at the end hold because the child repeats a send until the queue takes it.
 */
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "SocketFixture.h"

namespace sentor {
namespace {

// A multiple of 100, so each of the 100 cases in the sender's switch comes equally often: 1,000
// times.
constexpr int kFlood = 100'000;

// In kB: the number after "VmRSS:" is parsed by stol, which skips the blanks before it and stops
// at the unit. Gives -1 when the line is not found.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The sender: every kind of datagram, good and bad, as fast as the receiver's queue takes them,
// then a close request.
[[noreturn]] void Flood(const std::string& path, const std::string& project) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
  static unsigned char buffer[8192];
  // One round more than kFlood: the last one sends the close request.
  for (int i = 0; i <= kFlood; ++i) {
    std::size_t n = 0;
    switch (i == kFlood ? -1 : i % 100) {
      case -1:
        n = sentor_notify_encode(buffer, sizeof buffer, SENTOR_WM_WATCHDOG_CLOSE, 0, 0, nullptr, 0);
        break;
      case 0:
        n = sentor_notify_encode(buffer, sizeof buffer, SENTOR_WM_COPYDATA, 0, 123, project.c_str(),
                                 project.size() + 1);
        break;
      case 1:
        // Sends the first bytes of whatever the round before left in the buffer; only the length
        // matters here.
        n = 7;  // shorter than a header
        break;
      case 2:
        n = 6000;  // longer than a datagram may be
        break;
      case 3:
        n = sentor_notify_encode(buffer, sizeof buffer, SENTOR_WM_WATCHDOG_ALIVE, 1, 0, nullptr, 0);
        break;
      default:
        n = sentor_notify_encode(buffer, sizeof buffer, SENTOR_WM_WATCHDOG_ALIVE, 0, 0, nullptr, 0);
    }
    // A full queue gives EAGAIN, and the same datagram is tried again once there is room or 100 ms
    // have passed. Another error ends the child with 4, which the parent's check of the exit
    // status shows.
    while (::send(fd, buffer, n, MSG_DONTWAIT) < 0) {
      if (errno != EAGAIN && errno != EINTR) _exit(4);
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
  }
  // Skips the exit handlers and stdio buffers that fork copied from the test process.
  _exit(0);
}

class SocketFloodTest : public SocketFixture {};

TEST_F(SocketFloodTest, AFloodNeitherHoldsUpTheWindowNorGrowsMemory) {
  std::filesystem::create_directories(dir / "project" / "Dumps");
  // Counted, not kept: the test itself must not grow with the flood.
  std::size_t malformed = 0, oversized = 0, announced = 0;
  sup.log.SetEcho([&](std::string_view line) {
    malformed += line.find("잘못된 형식") != std::string_view::npos;
    oversized += line.find("크기 초과") != std::string_view::npos;
    announced += line.find("VORAN 실행 감지 됨") != std::string_view::npos;
  });
  const pid_t child = ::fork();
  if (child == 0) Flood(path, (dir / "project").string());

  std::size_t received = 0;
  long rssAfterWarmUp = -1;
  std::chrono::nanoseconds longestDrain{0};
  bool closed = false;
  const auto start = std::chrono::steady_clock::now();
  pollfd p{socket->fd(), POLLIN, 0};
  // The time limit keeps the test from hanging if the child dies before its close request.
  while (!closed && ::poll(&p, 1, 5000) > 0) {
    const auto t0 = std::chrono::steady_clock::now();
    received += socket->Drain(in, [&](WindowAction a) { closed |= a == WindowAction::Close; });
    // Measures the Drain call alone, without the wait in poll: this is how long one call keeps its
    // caller busy.
    longestDrain = std::max(longestDrain, std::chrono::steady_clock::now() - t0);
    // The baseline is read after 2,000 datagrams, so that what is allocated once at the start does
    // not count as growth.
    if (rssAfterWarmUp < 0 && received >= 2000) rssAfterWarmUp = ResidentKb();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const long rssGrowth = ResidentKb() - rssAfterWarmUp;
  const double longestMs = std::chrono::duration<double, std::milli>(longestDrain).count();
  std::printf("flood: %zu datagrams in %.0f ms, longest drain %.2f ms, resident growth %ld kB\n",
              received, std::chrono::duration<double, std::milli>(elapsed).count(), longestMs,
              rssGrowth);
  EXPECT_TRUE(closed);
  // The close request is the one beyond kFlood.
  EXPECT_EQ(received, static_cast<std::size_t>(kFlood) + 1);
  EXPECT_LT(longestMs, 100.0);
  EXPECT_LT(rssGrowth, 512);
  // The last alive notice of the flood is the one stored; drops were said once each.
  EXPECT_EQ(sup.state.m_nAliveSignal, 1);
  // Case 0 comes once in every 100 rounds, so 100,000 rounds announce the project 1,000 times.
  EXPECT_EQ(announced, static_cast<std::size_t>(kFlood / 100));
  EXPECT_EQ(malformed, 1u);
  EXPECT_EQ(oversized, 1u);
}

}  // namespace
}  // namespace sentor
