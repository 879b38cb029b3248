#pragma once
// What Sentor tells a service manager that watches it: that supervision runs (once the worker has
// completed its first pass), that the worker still completes passes, and the status line. The
// window's thread asks once a second; a worker stuck in a pass stops the pings, so that the
// manager restarts Sentor once its watchdog interval has passed without one.
#include <cstdint>
#include <string>
#include <string_view>


namespace sentor {

inline constexpr const char* kServiceStopping = "STOPPING=1";

class ServiceWatchdog {
 public:
  // `intervalMs`: the manager's watchdog interval, 0 when it does not watch.
  explicit ServiceWatchdog(std::uint32_t intervalMs) : watched_(intervalMs != 0) {}

  // The assignments due now, newline-separated; empty when none is. `passes` counts the passes
  // the worker has completed, and the steps of the bounded waits inside them.
  std::string Check(std::uint64_t passes, std::string_view statusLine);

 private:
  bool watched_;
  bool ready_ = false;
  std::uint64_t pingedPasses_ = 0;
  std::string status_;
};

}  // namespace sentor
