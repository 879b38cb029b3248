#include "platform/linux/ProcessLaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/UniqueFd.h"

extern char** environ;

#ifndef SYS_close_range
#define SYS_close_range 436
#endif
#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

// posix_spawn is not used: glibc leaves its two internal signals (32 and 33) ignored in the new
// program whenever the parent has handlers for them, and an ignored signal survives exec. A
// plain fork has memory of its own, so the child can restore every disposition itself.
namespace sentor {
namespace {

// Everything below runs in the forked child of a possibly multi-threaded process: only
// async-signal-safe calls, no allocation.

void DefaultDispositions() {
  // An all-zero kernel sigaction is SIG_DFL without flags whatever the architecture's field
  // order; the raw call also reaches the signals glibc keeps for itself.
  alignas(8) static const unsigned char kDefault[64] = {};
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    ::syscall(SYS_rt_sigaction, sig, kDefault, nullptr, (NSIG - 1) / 8);
  }
}

void CloseOnExecFrom(int first) {
  if (::syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11.
  const long limit = ::sysconf(_SC_OPEN_MAX);
  for (int fd = first; fd < (limit > 0 ? limit : 65536); ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void ExecDetached(const char* path, char* const argv[], int reportFd) {
  DefaultDispositions();
  ::setsid();
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  // Marked rather than closed, so that the report pipe stays open until the exec succeeds.
  CloseOnExecFrom(3);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(path, argv, environ);
  const int error = errno;
  (void)!::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

// Blocks every signal of the calling thread for one scope, so that none is handled in the child
// before its dispositions are back to default.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

}  // namespace

int LaunchDetached(const std::string& path, ChildReaper& reaper) {
  if (path.empty()) return 0;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
  UniqueFd reportRead(fds[0]);
  UniqueFd reportWrite(fds[1]);
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};

  pid_t pid;
  {
    AllSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) ExecDetached(path.c_str(), argv, reportWrite.get());
  }
  if (pid < 0) return 0;
  reportWrite.reset();

  // The pipe closes on a successful exec and carries errno on a failed one.
  int error = 0;
  ssize_t n;
  while ((n = ::read(reportRead.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n == sizeof error) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return 0;
  }
  reaper.Adopt(pid);
  return 1;
}

}  // namespace sentor
