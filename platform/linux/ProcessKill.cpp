#include "platform/linux/ProcessKill.h"

#include <signal.h>

#include <cerrno>
#include <climits>

#include "platform/linux/Pidfd.h"

namespace sentor {
namespace {

constexpr std::uint32_t kPauseAfterKillMs = 500;

bool SendKill(pid_t pid) {
  const UniqueFd pidfd = PidfdOpen(pid);
  if (pidfd) return PidfdSendSignal(pidfd.get(), SIGKILL) == 0;
  // A kernel without pidfds (before 5.3) says ENOSYS; pidfd_open checks no rights itself, so
  // EPERM can only come from a seccomp filter (older container runtimes). Both fall back to the
  // plain pid, where kill() makes its own permission check.
  if (errno == ENOSYS || errno == EPERM) return ::kill(pid, SIGKILL) == 0;
  return false;
}

}  // namespace

int KillProcessHard(ProcessId pid, Clock& clock) {
  // kill() reads 0 as "my process group" and negative numbers as whole groups: neither may ever
  // come from a process id.
  if (pid == 0 || pid > static_cast<ProcessId>(INT_MAX)) return 0;
  if (!SendKill(static_cast<pid_t>(pid))) return 0;
  clock.Sleep(kPauseAfterKillMs);
  return 1;
}

}  // namespace sentor
