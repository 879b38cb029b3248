#pragma once
// The service manager that started Sentor and watches it. Notify hands over newline-separated
// assignments of the manager's notify protocol ("READY=1", "WATCHDOG=1", "STATUS=...",
// "STOPPING=1") and never blocks: what cannot be delivered soon is dropped.
#include <cstdint>
#include <string>

namespace sentor {

class ServiceNotifier {
 public:
  virtual ~ServiceNotifier() = default;
  // The interval within which the manager expects a watchdog ping; 0 when it does not watch.
  virtual std::uint32_t WatchdogIntervalMs() const = 0;
  virtual void Notify(std::string assignments) = 0;
};

}  // namespace sentor
