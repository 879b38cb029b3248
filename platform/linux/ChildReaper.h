#pragma once
// Collects the exit status of the programs Sentor launched, as soon as each one ends, so that none
// lingers as a zombie: a zombie keeps its name in /proc, and in a container whose first process
// reaps nothing an orphan would stay a zombie for good. Only the adopted pids are ever waited
// for; no SIGCHLD handler is installed, so other children of the process are left alone.
#include <sys/types.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/UniqueFd.h"

namespace sentor {

class ChildReaper {
 public:
  ChildReaper() = default;
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;
  // Stops watching; children still running are left to the system when Sentor ends.
  ~ChildReaper();

  // Takes a child just spawned by this process (not yet waited for).
  void Adopt(pid_t pid);

  // Whether `pid` is a child taken here and not yet collected: until then no other process can
  // be given its id, so the answer is about that child whatever it runs now (it may have ended).
  bool Holds(pid_t pid);

 private:
  struct Child {
    pid_t pid;
    UniqueFd pidfd;  // invalid on kernels without pidfds: then the child is polled
  };
  void Run();
  void Wake();

  std::mutex mutex_;
  std::vector<Child> children_;  // closed and removed only by the thread, under the mutex
  bool stopping_ = false;
  UniqueFd wake_;
  std::thread thread_;
};

}  // namespace sentor
