#pragma once
// programs/linux: SIGINT and SIGTERM as readable events instead of asynchronous handlers.
#include "platform/linux/UniqueFd.h"

namespace sentor {

// Blocks SIGINT and SIGTERM in the calling thread. Threads inherit the mask of the thread that
// starts them, so this must run in main before any thread exists; otherwise the kernel may deliver
// the signal to a thread that does not block it and the process dies without its end line.
bool BlockStopSignals();

// A signalfd for the two blocked signals.
class StopSignalFd {
 public:
  StopSignalFd();
  int get() const { return fd_.get(); }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  // The signal that arrived, 0 when none was pending.
  int Read();

 private:
  UniqueFd fd_;
};

}  // namespace sentor
