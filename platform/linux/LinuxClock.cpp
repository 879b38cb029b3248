#include "platform/linux/LinuxClock.h"

#include <time.h>

#include <cerrno>

namespace sentor {
namespace {

// _localtime64_s refuses times before 1970 and after 3000-12-31 23:59:59 UTC.
constexpr Time64 kLastConvertibleTime = 32'535'215'999;

}  // namespace

Tick LinuxClock::GetTickCount() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Only the low 32 bits are kept, so the tick wraps every 49.7 days as GetTickCount does.
  const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
  return static_cast<Tick>(ms);
}

Time64 LinuxClock::Now() { return static_cast<Time64>(::time(nullptr)); }

bool LinuxClock::ToLocalTime(Time64 t, std::tm& out) {
  if (t < 0 || t > kLastConvertibleTime) return false;
  const auto value = static_cast<time_t>(t);
  return ::localtime_r(&value, &out) != nullptr;
}

void LinuxClock::Sleep(std::uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace sentor
