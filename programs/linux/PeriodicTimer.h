#pragma once
// programs/linux: a periodic timer as a descriptor (timerfd on the monotonic clock), the
// counterpart of a window's SetTimer.
#include <cstdint>

#include "platform/linux/UniqueFd.h"

namespace sentor {

class PeriodicTimer {
 public:
  // Armed at once; the first expiry comes one period from now.
  explicit PeriodicTimer(std::uint32_t periodMs);
  int get() const { return fd_.get(); }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  // Periods elapsed since the last call, 0 when none. Like WM_TIMER, periods missed while the
  // loop was busy are not delivered one by one.
  std::uint64_t Expirations();

 private:
  UniqueFd fd_;
};

}  // namespace sentor
