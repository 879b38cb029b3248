/*
 * Keeps pending posts in an eventfd counter that Post raises by one and Take reads and resets.
 */
#include "programs/linux/PostedEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace sentor {

PostedEvent::PostedEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void PostedEvent::Post() {
  const std::uint64_t one = 1;
  while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool PostedEvent::Take() {
  std::uint64_t count = 0;
  for (;;) {
    const ssize_t n = ::read(fd_.get(), &count, sizeof count);
    // The read returns the whole sum and zeroes it: three posts give 3, so one true, then false.
    if (n == static_cast<ssize_t>(sizeof count)) return count != 0;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace sentor
