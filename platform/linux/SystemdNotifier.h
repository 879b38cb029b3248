#pragma once
// platform/linux: systemd's notify protocol through libsystemd's sd_notify. sd_notify waits
// while the manager's socket queue is full, so the calls go out on a thread of their own; the
// window's thread only queues them.
#include <memory>
#include <string>

#include "platform/ServiceNotifier.h"

namespace sentor {

class SystemdNotifier final : public ServiceNotifier {
 public:
  // nullptr when no manager listens (no NOTIFY_SOCKET in the environment). Call after the last
  // change of the environment: sd_notify reads it on the sending thread.
  static std::unique_ptr<SystemdNotifier> FromEnvironment();
  // Gives queued notifications a moment to go out (the last is STOPPING=1), then leaves the
  // sending thread to end on its own: a manager that reads nothing must not hold up the exit.
  ~SystemdNotifier() override;
  SystemdNotifier(const SystemdNotifier&) = delete;
  SystemdNotifier& operator=(const SystemdNotifier&) = delete;

  std::uint32_t WatchdogIntervalMs() const override { return intervalMs_; }
  void Notify(std::string assignments) override;

  struct Queue;

 private:
  explicit SystemdNotifier(std::uint32_t intervalMs);
  std::uint32_t intervalMs_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace sentor
