#include "platform/linux/LinuxEvidence.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/linux/ErrorText.h"
#include "platform/linux/OwnFolder.h"
#include "platform/linux/Pidfd.h"
#include "platform/linux/ProcessReport.h"
#include "platform/linux/UniqueFd.h"

namespace sentor {
namespace {

constexpr const char* kExtension = ".txt";
constexpr const char* kPartialSuffix = "-partial";

std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

enum class Run { Whole, Cut, NotStarted };

// Runs `writer` in a child that ends by itself within the deadline (Whole) or is killed and
// reaped at the deadline (Cut).
Run RunWithin(const LinuxEvidence::Writer& writer, int fd, const EvidenceRequest& request,
              std::string& why) {
  const pid_t child = ::fork();
  if (child < 0) {
    why = ErrorText("fork", errno);
    return Run::NotStarted;
  }
  if (child == 0) {
    // A forked copy of a threaded process: the allocator is fork-safe in glibc, and nothing here
    // waits on a lock another thread of Sentor could have held. libdw must not go looking for
    // debug information on the network.
    ::unsetenv("DEBUGINFOD_URLS");
    ::signal(SIGPIPE, SIG_IGN);
    writer(fd, request);
    ::_exit(0);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(request.deadlineMs);
  const UniqueFd pidfd = PidfdOpen(child);
  bool ended = false;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(child, &status, WNOHANG);
    if (r == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      // A writer that crashed (in the unwinder, say) left a report cut where it died.
      why = WIFSIGNALED(status)
                ? "the report writer ended by signal " + std::to_string(WTERMSIG(status))
                : "the report writer ended with status " + std::to_string(WEXITSTATUS(status));
      return Run::Cut;
    }
    if (r == child || (r < 0 && errno != EINTR)) {
      ended = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const int waitMs =
        static_cast<int>(std::min<long long>(left.count(), pidfd ? left.count() : 10));
    if (pidfd) {
      pollfd p{pidfd.get(), POLLIN, 0};
      ::poll(&p, 1, waitMs);
    } else {
      ::usleep(static_cast<useconds_t>(waitMs) * 1000);
    }
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    why = "the capture did not finish within " + std::to_string(request.deadlineMs) + " ms";
  }
  return ended ? Run::Whole : Run::Cut;
}

class LinuxEvidenceFolder final : public EvidenceFolder {
 public:
  LinuxEvidenceFolder(UniqueFd dir, const LinuxEvidence::Writer& writer)
      : dir_(std::move(dir)), writer_(writer) {}

  std::optional<std::vector<EvidenceFile>> List() override {
    const int copy = ::fcntl(dir_.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    DIR* d = ::fdopendir(copy);
    if (d == nullptr) {
      ::close(copy);
      return std::nullopt;
    }
    ::rewinddir(d);
    std::vector<EvidenceFile> files;
    while (const dirent* e = ::readdir(d)) {
      struct stat st {};
      if (::fstatat(dir_.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(st.st_mode)) files.push_back({e->d_name, static_cast<std::uint64_t>(st.st_size)});
    }
    ::closedir(d);
    return files;
  }

  bool Remove(const std::string& name) override {
    return ::unlinkat(dir_.get(), name.c_str(), 0) == 0;
  }

  std::optional<std::uint64_t> FreeBytes() override {
    struct statvfs fs {};
    if (::fstatvfs(dir_.get(), &fs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  }

  EvidenceResult Capture(const EvidenceRequest& request) override {
    EvidenceResult result;
    const std::string temporary = '.' + request.baseName + ".tmp";
    const UniqueFd file(::openat(dir_.get(), temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640));
    if (!file) {
      result.reason = ErrorText("open", errno);
      return result;
    }
    std::string why;
    const Run run = RunWithin(writer_, file.get(), request, why);
    const bool whole = run == Run::Whole;
    if (run == Run::NotStarted) {
      ::unlinkat(dir_.get(), temporary.c_str(), 0);
      result.reason = why;
      return result;
    }
    if (!whole) {
      const std::string mark = "\nPARTIAL: " + why + "; what is above was taken before the kill\n";
      (void)!::write(file.get(), mark.data(), mark.size());
    }
    const std::string name = request.baseName + (whole ? "" : kPartialSuffix) + kExtension;
    // Never over a file already there: the same second, rule and pid twice is a new file.
    if (::renameat2(dir_.get(), temporary.c_str(), dir_.get(), name.c_str(), RENAME_NOREPLACE) !=
        0) {
      result.reason = ErrorText("rename", errno);
      ::unlinkat(dir_.get(), temporary.c_str(), 0);
      return result;
    }
    result.outcome = whole ? EvidenceOutcome::Saved : EvidenceOutcome::Partial;
    result.name = name;
    result.reason = why;
    return result;
  }

 private:
  UniqueFd dir_;
  const LinuxEvidence::Writer& writer_;
};

}  // namespace

LinuxEvidence::LinuxEvidence() : writer_(WriteProcessReport) {}

std::unique_ptr<EvidenceFolder> LinuxEvidence::OpenFolder(const std::string& path,
                                                          std::string& why) {
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) {
    why = std::strerror(errno);
    return nullptr;
  }
  // Only in a folder of Sentor's user alone: there nobody else can swap or remove a report or
  // take its name first.
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) {
    why = ErrorText("fstat", errno);
    return nullptr;
  }
  if (!IsOwnFolder(st, KeptOut::Writers)) {
    why = "not this user's alone (owner " + std::to_string(st.st_uid) + ", mode " +
          OctalMode(st.st_mode) + ")";
    return nullptr;
  }
  return std::make_unique<LinuxEvidenceFolder>(std::move(dir), writer_);
}

}  // namespace sentor
