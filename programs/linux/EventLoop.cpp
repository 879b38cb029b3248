/*
 * Waits without a timeout for watched descriptors and runs their handlers one after another on the
 * calling thread. The poll list is rebuilt on each pass, which lets handlers change the map
 * freely.
 */
#include "programs/linux/EventLoop.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace sentor {

void EventLoop::Watch(int fd, Handler onReadable) { handlers_[fd] = std::move(onReadable); }

void EventLoop::Unwatch(int fd) { handlers_.erase(fd); }

bool EventLoop::Run() {
  quit_ = false;
  std::vector<pollfd> fds;
  while (!quit_) {
    if (handlers_.empty()) return false;
    fds.clear();
    for (const auto& [fd, handler] : handlers_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (const pollfd& p : fds) {
      if (quit_) break;
      // POLLHUP and POLLERR also run the handler, though only POLLIN was asked for.
      if (p.revents == 0) continue;
      // Copied: the handler may unwatch its own descriptor.
      const auto it = handlers_.find(p.fd);
      // An earlier handler of this pass may have unwatched it.
      if (it == handlers_.end()) continue;
      const Handler handler = it->second;
      handler();
    }
  }
  return true;
}

}  // namespace sentor
