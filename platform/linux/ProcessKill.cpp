#include "platform/linux/ProcessKill.h"

#include <signal.h>

#include <cerrno>
#include <climits>

#include "platform/linux/Pidfd.h"

namespace sentor {
namespace {

constexpr std::uint32_t kPauseAfterKillMs = 500;

int Paused(Clock& clock) {
  clock.Sleep(kPauseAfterKillMs);
  return 1;
}

}  // namespace

int KillPinnedProcess(int pidfd, Clock& clock) {
  // ESRCH: the process ended and was reaped after it was pinned; it is gone as surely as a
  // killed one, and the caller waits as it would after a kill.
  if (PidfdSendSignal(pidfd, SIGKILL) == 0 || errno == ESRCH) return Paused(clock);
  return 0;
}

int KillProcessHard(ProcessId pid, Clock& clock) {
  // kill() reads 0 as "my process group" and negative numbers as whole groups: neither may ever
  // come from a process id.
  if (pid == 0 || pid > static_cast<ProcessId>(INT_MAX)) return 0;
  const UniqueFd pidfd = PidfdOpen(static_cast<pid_t>(pid));
  if (pidfd) return KillPinnedProcess(pidfd.get(), clock);
  // A kernel without pidfds (before 5.3) says ENOSYS; pidfd_open checks no rights itself, so
  // EPERM can only come from a seccomp filter (older container runtimes). Both fall back to the
  // plain pid, where kill() makes its own permission check.
  if ((errno == ENOSYS || errno == EPERM) && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0) {
    return Paused(clock);
  }
  return 0;
}

}  // namespace sentor
