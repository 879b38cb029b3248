#include "platform/linux/SystemdNotifier.h"

#include <systemd/sd-daemon.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace sentor {
namespace {

// Notifications are a few a second at most; a manager that has not taken this many is not
// reading, and older news is worth no memory.
constexpr std::size_t kQueueLimit = 16;
constexpr auto kExitGrace = std::chrono::milliseconds(500);

}  // namespace

struct SystemdNotifier::Queue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> pending;
  bool sending = false;
  bool quit = false;
};

namespace {

void SendLoop(std::shared_ptr<SystemdNotifier::Queue> q) {
  std::unique_lock lock(q->mutex);
  for (;;) {
    q->changed.wait(lock, [&] { return q->quit || !q->pending.empty(); });
    if (q->pending.empty()) return;
    const std::string message = std::move(q->pending.front());
    q->pending.pop_front();
    q->sending = true;
    lock.unlock();
    ::sd_notify(0, message.c_str());
    lock.lock();
    q->sending = false;
    q->changed.notify_all();
  }
}

}  // namespace

std::unique_ptr<SystemdNotifier> SystemdNotifier::FromEnvironment() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (socket == nullptr || socket[0] == '\0') return nullptr;
  std::uint64_t usec = 0;
  // Positive only when the watchdog is meant for this process (WATCHDOG_PID, if set, is ours).
  if (::sd_watchdog_enabled(0, &usec) <= 0) usec = 0;
  const std::uint64_t ms = usec / 1000;
  return std::unique_ptr<SystemdNotifier>(
      new SystemdNotifier(ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms)));
}

SystemdNotifier::SystemdNotifier(std::uint32_t intervalMs)
    : intervalMs_(intervalMs), queue_(std::make_shared<Queue>()) {
  std::thread(SendLoop, queue_).detach();
}

SystemdNotifier::~SystemdNotifier() {
  std::unique_lock lock(queue_->mutex);
  queue_->quit = true;
  queue_->changed.notify_all();
  queue_->changed.wait_for(lock, kExitGrace,
                           [&] { return queue_->pending.empty() && !queue_->sending; });
}

void SystemdNotifier::Notify(std::string assignments) {
  {
    std::lock_guard hold(queue_->mutex);
    if (queue_->quit || queue_->pending.size() >= kQueueLimit) return;
    queue_->pending.push_back(std::move(assignments));
  }
  queue_->changed.notify_one();
}

}  // namespace sentor
