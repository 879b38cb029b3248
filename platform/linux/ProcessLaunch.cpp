#include "platform/linux/ProcessLaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/linux/ErrorText.h"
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

[[noreturn]] void ExecDetached(const char* path, char* const argv[], char* const envp[],
                               const char* folder, int reportFd) {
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
  // A failed chdir is told apart by its sign.
  int error = 0;
  if (::chdir(folder) != 0) {
    error = -errno;
  } else {
    ::execve(path, argv, envp);
    error = errno;
  }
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

// A Windows program: DOS and PE executables begin with the letters MZ.
bool IsWindowsProgram(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  char magic[2];
  return fd && ::read(fd.get(), magic, sizeof magic) == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// The `wine` program on PATH, as a shell would find it; empty when there is none.
std::string FindWine() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry is the current directory.
    std::string candidate(folder.empty() ? std::string_view(".") : folder);
    candidate.append("/wine");
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// What systemd hands the service itself: the runtime is no part of Sentor's service, and a
// notification or watchdog ping from it would be taken for Sentor's.
constexpr std::string_view kServiceOnly[] = {"NOTIFY_SOCKET=", "WATCHDOG_PID=", "WATCHDOG_USEC=",
                                             "INVOCATION_ID="};

// Sentor's environment without the service's own variables; points into `environ`.
std::vector<char*> RuntimeEnvironment() {
  std::vector<char*> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (std::none_of(std::begin(kServiceOnly), std::end(kServiceOnly),
                     [&](std::string_view prefix) { return text.starts_with(prefix); }))
      kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int LaunchDetached(const std::string& path, ChildReaper& reaper, std::string& refusal) {
  if (path.empty()) {
    refusal = ErrorText("execve", ENOENT);
    return 0;
  }
  const bool windows = IsWindowsProgram(path);
  const std::string wine = windows ? FindWine() : std::string();
  // Without Wine on PATH, the kernel may still know how to run the file (binfmt_misc).
  const bool throughWine = !wine.empty();
  // The runtime expects its files beside it, whoever starts it and from wherever.
  const std::string folder = FolderOf(path);
  const std::vector<char*> environment = RuntimeEnvironment();
  const std::string& program = throughWine ? wine : path;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    refusal = ErrorText("pipe2", errno);
    return 0;
  }
  UniqueFd reportRead(fds[0]);
  UniqueFd reportWrite(fds[1]);
  char* const nativeArgv[] = {const_cast<char*>(path.c_str()), nullptr};
  char* const wineArgv[] = {const_cast<char*>(wine.c_str()), const_cast<char*>(path.c_str()),
                            nullptr};

  pid_t pid;
  {
    AllSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0)
      ExecDetached(program.c_str(), throughWine ? wineArgv : nativeArgv, environment.data(),
                   folder.c_str(), reportWrite.get());
  }
  if (pid < 0) {
    refusal = ErrorText("fork", errno);
    return 0;
  }
  reportWrite.reset();

  // The pipe closes on a successful exec and carries errno on a failed one.
  int error = 0;
  ssize_t n;
  while ((n = ::read(reportRead.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n == sizeof error) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (error < 0) {
      refusal = ErrorText(("chdir " + folder).c_str(), -error);
    } else {
      refusal = ErrorText(throughWine ? program.c_str() : "execve", error);
      if (windows && !throughWine && error == ENOEXEC)
        refusal += "; Windows 프로그램, PATH에 wine 없음";
    }
    return 0;
  }
  reaper.Adopt(pid);
  return 1;
}

}  // namespace sentor
