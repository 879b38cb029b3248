#include "platform/linux/ProcessClose.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <climits>

#include "platform/linux/ErrorText.h"
#include "platform/linux/Pidfd.h"
#include "platform/linux/ProcessKill.h"

namespace sentor {
namespace {

// A pidfd turns readable once its process has ended, whoever its parent is (Linux 5.3).
class PinnedClosing final : public ClosingProcess {
 public:
  PinnedClosing(UniqueFd pidfd, Clock& clock) : pidfd_(std::move(pidfd)), clock_(clock) {}
  bool Ended() override {
    pollfd fd{pidfd_.get(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
  }
  int Kill() override { return KillPinnedProcess(pidfd_.get(), clock_); }

 private:
  UniqueFd pidfd_;
  Clock& clock_;
};

// A kernel without pidfds: the plain pid, as the kill falls back to it.
class PidClosing final : public ClosingProcess {
 public:
  PidClosing(pid_t pid, Clock& clock) : pid_(pid), clock_(clock) {}
  bool Ended() override { return ::kill(pid_, 0) == -1 && errno == ESRCH; }
  int Kill() override { return KillProcessHard(static_cast<ProcessId>(pid_), clock_); }

 private:
  pid_t pid_;
  Clock& clock_;
};

// Gone before it could be asked: it ended as surely as one that heeded the request.
class GoneClosing final : public ClosingProcess {
 public:
  bool Ended() override { return true; }
  int Kill() override { return 0; }
};

}  // namespace

std::unique_ptr<ClosingProcess> AskProcessToClose(ProcessId pid, Clock& clock, std::string& why) {
  // kill() reads 0 and negative numbers as process groups: neither may come from a process id.
  if (pid == 0 || pid > static_cast<ProcessId>(INT_MAX)) {
    why = "no process";
    return nullptr;
  }
  UniqueFd pidfd = PidfdOpen(static_cast<pid_t>(pid));
  if (pidfd) {
    // ESRCH: it ended after it was pinned; the look finds it ended.
    if (PidfdSendSignal(pidfd.get(), SIGTERM) == 0 || errno == ESRCH) {
      return std::make_unique<PinnedClosing>(std::move(pidfd), clock);
    }
    why = ErrorText("pidfd_send_signal", errno);
    return nullptr;
  }
  if (errno == ESRCH) return std::make_unique<GoneClosing>();
  if ((errno == ENOSYS || errno == EPERM) && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0) {
    return std::make_unique<PidClosing>(static_cast<pid_t>(pid), clock);
  }
  why = ErrorText("pidfd_open", errno);
  return nullptr;
}

}  // namespace sentor
