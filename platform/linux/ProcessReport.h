#pragma once
// The text report of a live process: what /proc tells of it and of each of its threads, then each
// thread's user-space stack as elfutils' libdw unwinds it. Written to a descriptor section by
// section, each section whole, so that a report cut off keeps every section written before.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/EvidenceService.h"

namespace sentor {

// One thread as /proc tells it.
struct ThreadFacts {
  pid_t tid = 0;
  std::string name;
  char state = '?';
  std::string wchan;    // the kernel function the thread waits in; "0" or empty: none
  std::string syscall;  // the system call it is in, "running", or empty when unknown
};

// /proc/PID/task/TID/syscall: the number of the call the thread is blocked in, or "running".
std::string SyscallText(std::string_view text);

// Why the stacks are missing where attaching failed with `error`, with what the system says of
// the reasons that commonly forbid it (Yama's scope, another user's process, a missing capability).
std::string AttachRefusal(int error, pid_t pid);

void WriteProcessReport(int fd, const EvidenceRequest& request);

}  // namespace sentor
