#include "platform/linux/ChildReaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/linux/Pidfd.h"

namespace sentor {
namespace {

// Without pidfds a child's end cannot be waited for with poll; it is checked this often.
constexpr int kFallbackPollMs = 1000;

// True once the child has been collected (or is no child of ours any more).
bool Reaped(pid_t pid) {
  for (;;) {
    const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    if (r == pid) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // ECHILD: nothing left to collect
  }
}

}  // namespace

ChildReaper::~ChildReaper() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
}

void ChildReaper::Adopt(pid_t pid) {
  std::lock_guard lock(mutex_);
  children_.push_back({pid, PidfdOpen(pid)});
  if (!thread_.joinable()) {
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    thread_ = std::thread([this] { Run(); });
  }
  Wake();
}

bool ChildReaper::Holds(pid_t pid) {
  std::lock_guard lock(mutex_);
  return std::any_of(children_.begin(), children_.end(),
                     [pid](const Child& c) { return c.pid == pid; });
}

void ChildReaper::Wake() {
  const std::uint64_t one = 1;
  if (wake_) (void)!::write(wake_.get(), &one, sizeof one);
}

void ChildReaper::Run() {
  for (;;) {
    std::vector<pollfd> fds{{wake_.get(), POLLIN, 0}};
    bool polling = false;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      std::erase_if(children_, [](const Child& c) { return Reaped(c.pid); });
      for (const auto& child : children_) {
        if (child.pidfd) fds.push_back({child.pidfd.get(), POLLIN, 0});
        else polling = true;
      }
    }
    // Only this thread closes the descriptors polled here.
    if (::poll(fds.data(), fds.size(), polling ? kFallbackPollMs : -1) > 0 && fds[0].revents) {
      std::uint64_t count;
      (void)!::read(wake_.get(), &count, sizeof count);
    }
  }
}

}  // namespace sentor
