/*
 * Arms a non-blocking timerfd once, then reads and resets its expiry count on request.
 */
#include "programs/linux/PeriodicTimer.h"

#include <sys/timerfd.h>

#include <cerrno>

namespace sentor {

PeriodicTimer::PeriodicTimer(std::uint32_t periodMs) {
  UniqueFd fd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!fd) return;
  itimerspec period{};
  period.it_interval.tv_sec = periodMs / 1000;
  // The remainder stays below 1000 ms, so tv_nsec stays under one second as timerfd_settime
  // requires: 2500 ms gives 2 s and 500,000,000 ns.
  period.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1'000'000L;
  period.it_value = period.it_interval;
  if (::timerfd_settime(fd.get(), 0, &period, nullptr) != 0) return;
  fd_ = std::move(fd);
}

std::uint64_t PeriodicTimer::Expirations() {
  std::uint64_t count = 0;
  for (;;) {
    const ssize_t n = ::read(fd_.get(), &count, sizeof count);
    if (n == static_cast<ssize_t>(sizeof count)) return count;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

}  // namespace sentor
