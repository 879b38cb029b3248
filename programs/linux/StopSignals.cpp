/*
 * Blocks the two stop signals and reads them from a signalfd, both from the one set in StopSet.
 */
#include "programs/linux/StopSignals.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>

namespace sentor {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

bool BlockStopSignals() {
  const sigset_t set = StopSet();
  return ::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

StopSignalFd::StopSignalFd() {
  const sigset_t set = StopSet();
  // The signals must be blocked already, or their default action ends the process before a read
  // sees them.
  fd_.reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
}

int StopSignalFd::Read() {
  signalfd_siginfo info{};
  for (;;) {
    const ssize_t n = ::read(fd_.get(), &info, sizeof info);
    if (n == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
    if (n < 0 && errno == EINTR) continue;
    // Nothing pending (EAGAIN) ends here too; 0 is no signal's number.
    return 0;
  }
}

}  // namespace sentor
