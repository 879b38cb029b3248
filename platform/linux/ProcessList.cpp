#include "platform/linux/ProcessList.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/linux/ProcFile.h"
#include "platform/linux/ProcText.h"
#include "platform/linux/UniqueFd.h"

namespace sentor {
namespace {

// The relative path "<pid>/<file>" for the *at calls on the /proc descriptor.
class PidPath {
 public:
  PidPath(ProcessId pid, std::string_view file) {
    char* end = std::to_chars(text_, text_ + 10, pid).ptr;
    *end++ = '/';
    end = std::copy(file.begin(), file.end(), end);
    *end = '\0';
  }
  const char* c_str() const { return text_; }

 private:
  char text_[32];
};

// The kernel's name of a live process from its stat file; nullopt for a zombie, a process being
// torn down or one that vanished mid-read.
std::optional<std::string_view> LiveComm(int dirFd, const char* statPath, std::span<char> buffer) {
  const auto stat = ReadRecord(dirFd, statPath, buffer);
  if (!stat) return std::nullopt;
  const auto fields = proc::ParseStat(*stat);
  // A zombie (or a process being torn down) is no running program, whatever its name.
  if (!fields || fields->state == 'Z' || fields->state == 'X' || fields->state == 'x')
    return std::nullopt;
  return fields->comm;
}

// Whether a kernel name may stand for `name`: equal to it, or, cut at 15 bytes, its beginning.
bool MayCarry(std::string_view comm, std::string_view name) {
  if (comm.size() < proc::kCommMax) return proc::SameImageName(comm, name);
  return name.size() >= comm.size() && proc::SameImageName(comm, name.substr(0, comm.size()));
}

// A cut kernel name: the whole name comes from cmdline. Both files are read again through the
// process's own directory, which refers to this process only: were the pid recycled meanwhile,
// its files would fail rather than describe another.
bool CutNameMatches(int procFd, ProcessId pid, std::string_view name) {
  char number[16];
  *std::to_chars(number, number + 15, pid).ptr = '\0';
  UniqueFd dir(::openat(procFd, number, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  char buffer[1024];
  const auto pinned = LiveComm(dir.get(), "stat", buffer);
  const auto cmdline = ReadSmallFile(dir.get(), "cmdline", 4096);
  return pinned && proc::SameImageName(proc::SnapshotName(*pinned, cmdline ? *cmdline : ""), name);
}

// Whether `folder` is the installation's folder: the same text, or the same folder reached by
// another path (a link, a bind mount). A folder that cannot be looked at is not ours: ours exists.
bool SameFolder(const std::string& folder, const OwnImage& own) {
  if (folder == own.folder) return true;
  struct stat st {};
  return own.identified && ::stat(folder.c_str(), &st) == 0 && st.st_dev == own.dev &&
         st.st_ino == own.ino;
}

}  // namespace

bool ProcessList::Ours(const Entry& entry, std::string_view name) {
  if (!own_ || !proc::SameImageName(name, own_->image)) return true;
  char exeBuffer[PATH_MAX];
  char cwdBuffer[PATH_MAX];
  const auto exe = ReadLink(dir_->Fd(), PidPath(entry.pid, "exe").c_str(), exeBuffer);
  std::optional<std::string> cmdline;
  std::optional<std::string_view> cwd;
  // A native runtime's exe link says all; the rest is read only for the others.
  if (!exe || !proc::SameImageName(proc::ExeFileName(*exe), own_->image)) {
    cmdline = ReadSmallFile(dir_->Fd(), PidPath(entry.pid, "cmdline").c_str(), 4096);
    cwd = ReadLink(dir_->Fd(), PidPath(entry.pid, "cwd").c_str(), cwdBuffer);
  }
  const auto folder =
      proc::ClaimedImageFolder(exe, cmdline ? *cmdline : std::string_view(), cwd, own_->image);
  return !folder || SameFolder(*folder, *own_);
}

bool ProcessList::ReportsAnotherInstallation(ProcessId popup) {
  if (!own_ || !dir_) return false;
  const auto cmdline = ReadSmallFile(dir_->Fd(), PidPath(popup, "cmdline").c_str(), 4096);
  const auto subject = cmdline ? proc::ReportedPid(*cmdline) : std::nullopt;
  if (!subject) return false;
  Entry entry;
  entry.pid = *subject;
  ReadExe(entry);
  ReadComm(entry);
  const bool runtime = (entry.exeReadable && proc::SameImageName(entry.exeName, own_->image)) ||
                       (entry.commReadable && MayCarry(entry.comm, own_->image));
  return runtime && !Ours(entry, own_->image);
}

bool ProcessList::Load(const char* procRoot) {
  Clear();
  auto opened = ProcDirectory::Open(procRoot);
  if (!opened) return false;
  dir_.emplace(std::move(*opened));
  while (const auto pid = dir_->Next()) {
    if (count_ == entries_.size()) entries_.emplace_back();
    Entry& entry = entries_[count_++];
    entry.pid = *pid;
    entry.exeRead = false;
    entry.commRead = false;
  }
  return true;
}

void ProcessList::Clear() {
  dir_.reset();
  count_ = 0;
}

std::size_t ProcessList::ByNameCount() const {
  return std::min(count_, kMaxEnumeratedProcesses);
}

void ProcessList::ReadExe(Entry& entry) {
  char target[PATH_MAX];
  const auto link = ReadLink(dir_->Fd(), PidPath(entry.pid, "exe").c_str(), target);
  entry.exeRead = true;
  entry.exeReadable = link.has_value();
  if (link) entry.exeName.assign(proc::ExeFileName(*link));
}

// The comm file holds the same name as stat, made by a fraction of the kernel's work (stat gathers
// some fifty figures); stat is read only for a process whose name fits, for its state.
void ProcessList::ReadComm(Entry& entry) {
  char buffer[128];  // a worker thread's name runs to 64 bytes
  auto comm = ReadRecord(dir_->Fd(), PidPath(entry.pid, "comm").c_str(), buffer);
  entry.commRead = true;
  entry.commReadable = comm.has_value();
  if (!comm) return;
  if (!comm->empty() && comm->back() == '\n') comm->remove_suffix(1);
  entry.comm.assign(*comm);
}

bool ProcessList::ExeMatches(Entry& entry, std::string_view name) {
  const bool known = entry.exeRead;
  if (!known) ReadExe(entry);
  if (!entry.exeReadable || !proc::SameImageName(entry.exeName, name)) return false;
  if (known) {
    ReadExe(entry);  // read for an earlier search: the process may have ended or changed since
    if (!entry.exeReadable || !proc::SameImageName(entry.exeName, name)) return false;
  }
  return Ours(entry, name);
}

bool ProcessList::SnapshotMatches(Entry& entry, std::string_view name) {
  if (!entry.commRead) ReadComm(entry);
  if (!entry.commReadable || !MayCarry(entry.comm, name)) return false;
  // The stat file, read now, says whether the process still runs and still carries the name.
  char buffer[1024];
  const auto comm = LiveComm(dir_->Fd(), PidPath(entry.pid, "stat").c_str(), buffer);
  if (!comm || !MayCarry(*comm, name)) return false;
  if (comm->size() >= proc::kCommMax && !CutNameMatches(dir_->Fd(), entry.pid, name)) return false;
  return Ours(entry, name);
}

ProcessId ProcessList::FindByName(std::string_view name) {
  for (std::size_t i = 0; i < ByNameCount(); ++i)
    if (ExeMatches(entries_[i], name)) return entries_[i].pid;
  return 0;
}

ProcessId ProcessList::FindBySnapshot(std::string_view name) {
  if (name.empty()) return 0;
  for (std::size_t i = 0; i < count_; ++i)
    if (SnapshotMatches(entries_[i], name)) return entries_[i].pid;
  return 0;
}

std::vector<ProcessId> ProcessList::FindEvery(std::string_view name) {
  std::vector<ProcessId> found;
  for (std::size_t i = 0; i < ByNameCount(); ++i)
    if (ExeMatches(entries_[i], name)) found.push_back(entries_[i].pid);
  if (name.empty()) return found;
  for (std::size_t i = 0; i < count_; ++i) {
    if (std::find(found.begin(), found.end(), entries_[i].pid) != found.end()) continue;
    if (SnapshotMatches(entries_[i], name)) found.push_back(entries_[i].pid);
  }
  return found;
}

}  // namespace sentor
