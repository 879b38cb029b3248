#pragma once
// programs/linux: a poll loop on the window's thread. Each watched descriptor has a handler that
// runs when the descriptor is readable; handlers may add or remove descriptors and end the loop.
#include <functional>
#include <map>

namespace sentor {

class EventLoop {
 public:
  using Handler = std::function<void()>;

  // Replaces any handler the descriptor already has. The caller keeps the descriptor open while
  // it is watched.
  void Watch(int fd, Handler onReadable);
  void Unwatch(int fd);

  // Run returns once the handler that called this has finished.
  void Quit() { quit_ = true; }

  // Dispatches until Quit; false when waiting itself fails (nothing left to watch included).
  bool Run();

 private:
  std::map<int, Handler> handlers_;
  bool quit_ = false;
};

}  // namespace sentor
