#include "platform/linux/Pidfd.h"

#include <sys/syscall.h>
#include <unistd.h>

// Called by number: glibc has wrapped these only since 2.36, and the numbers are the same on
// every architecture since the syscall tables were unified.
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

namespace sentor {

UniqueFd PidfdOpen(pid_t pid) {
  // A pidfd is close-on-exec by itself.
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)));
}

int PidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

}  // namespace sentor
