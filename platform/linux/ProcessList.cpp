#include "platform/linux/ProcessList.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/linux/Pidfd.h"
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

// Whether the pinned process has ended: its pidfd turns readable then.
bool Ended(int pidfd) {
  pollfd fd{pidfd, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

std::optional<FileIdentity> IdentityAt(int dir, const char* name) {
  struct stat st {};
  if (::fstatat(dir, name, &st, 0) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// The name in the folder `dir` that is `part` without regard to ASCII case; empty when none.
std::string Caseless(int dir, const std::string& part) {
  UniqueFd listing(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* stream = listing ? ::fdopendir(listing.get()) : nullptr;
  if (stream == nullptr) return {};
  listing.release();
  std::string found;
  while (const dirent* entry = ::readdir(stream)) {
    if (proc::SameImageName(entry->d_name, part)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(stream);
  return found;
}

// The file `rest` names below the folder `dir`, each part taken as written or else without regard
// to ASCII case, as Wine looks it up.
std::optional<FileIdentity> IdentityBelow(UniqueFd dir, std::string_view rest) {
  while (dir) {
    const auto slash = rest.find('/');
    std::string part(rest.substr(0, slash));
    struct stat st {};
    if (::fstatat(dir.get(), part.c_str(), &st, 0) != 0) {
      part = Caseless(dir.get(), part);
      if (part.empty() || ::fstatat(dir.get(), part.c_str(), &st, 0) != 0) return std::nullopt;
    }
    if (slash == std::string_view::npos) return FileIdentity{st.st_dev, st.st_ino};
    dir = UniqueFd(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    rest.remove_prefix(slash + 1);
  }
  return std::nullopt;
}

// Under Wine a program's command line begins with the Windows path of its image
// ("C:\VORAN\VoranX.exe"); its drive is a link in the prefix's dosdevices folder (WINEPREFIX, or
// ~/.wine) to the folder it stands for. Path and prefix are the process's own word, but the file
// they lead to is compared by identity: they can only lead to the installation's file or another.
std::optional<FileIdentity> WindowsImage(int dir, std::string_view argv0, std::string& shown) {
  const auto path = proc::ParseWindowsPath(argv0);
  if (!path) return std::nullopt;
  shown.assign(argv0);
  const auto environ = ReadSmallFile(dir, "environ", 256 * 1024);
  if (!environ) return std::nullopt;
  std::string prefix;
  if (const auto set = proc::EnvironValue(*environ, "WINEPREFIX"); set && set->starts_with('/')) {
    prefix.assign(*set);
  } else if (const auto home = proc::EnvironValue(*environ, "HOME");
             home && home->starts_with('/')) {
    prefix.assign(*home).append("/.wine");
  } else {
    return std::nullopt;
  }
  const std::string drive = prefix + "/dosdevices/" + path->drive;
  return IdentityBelow(UniqueFd(::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                       path->rest);
}

}  // namespace

ProcessFacts ProcessList::ReadFacts(int dir, const FileIdentity* own, std::string& shown) {
  ProcessFacts facts;
  struct stat st {};
  // The kernel gives a process's directory to the user the process runs as.
  if (::fstat(dir, &st) == 0) facts.user = st.st_uid;
  facts.image = IdentityAt(dir, "exe");
  if (own != nullptr && facts.image == *own) return facts;
  char target[PATH_MAX];
  if (const auto exe = ReadLink(dir, "exe", target)) shown.assign(proc::StripDeleted(*exe));
  // Another image: Wine's loader, when the process is a Windows program.
  if (own != nullptr && facts.user) {
    const auto cmdline = ReadSmallFile(dir, "cmdline", 4096);
    if (cmdline)
      facts.windowsImage = WindowsImage(dir, std::string_view(*cmdline).substr(0, cmdline->find('\0')), shown);
  }
  return facts;
}

const std::optional<FileIdentity>& ProcessList::OwnFile(std::size_t index) {
  if (ownFiles_.size() != own_->images.size()) {
    ownFiles_.assign(own_->images.size(), std::nullopt);
    ownFilesRead_.assign(own_->images.size(), false);
  }
  if (!ownFilesRead_[index]) {
    // Looked at again for every listing: an update may have put another file in its place.
    const std::string path = own_->folder + "/" + own_->images[index];
    struct stat st {};
    ownFiles_[index] = ::stat(path.c_str(), &st) == 0
                           ? std::optional<FileIdentity>(FileIdentity{st.st_dev, st.st_ino})
                           : std::nullopt;
    ownFilesRead_[index] = true;
  }
  return ownFiles_[index];
}

bool ProcessList::Ours(Entry& entry, std::string_view name) {
  if (own_ == nullptr) return true;
  const auto image = std::find_if(own_->images.begin(), own_->images.end(),
                                  [&](const std::string& i) { return proc::SameImageName(i, name); });
  if (image == own_->images.end()) return true;
  if (entry.rejected) return false;
  // The pin comes first: what is read while it holds a live process is that process's.
  UniqueFd pin;
  if (pinning_) {
    pin = PidfdOpen(static_cast<pid_t>(entry.pid));
    if (!pin && errno == ESRCH) return false;
  }
  ProcessFacts facts;
  facts.launched = launched_ && launched_(entry.pid);
  std::string shown;
  const auto& own = OwnFile(static_cast<std::size_t>(image - own_->images.begin()));
  if (!facts.launched) {
    char number[16];
    *std::to_chars(number, number + 15, entry.pid).ptr = '\0';
    UniqueFd dir(::openat(dir_->Fd(), number, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return false;
    facts = ReadFacts(dir.get(), own ? &*own : nullptr, shown);
  }
  if (pin && Ended(pin.get())) return false;
  const Belonging belonging = Judge(facts, OwnProgram{own_->users, own});
  if (belonging == Belonging::Ours) {
    if (pin) {
      std::erase_if(pins_, [&](const auto& p) { return p.first == entry.pid; });
      pins_.emplace_back(entry.pid, std::move(pin));
    }
    return true;
  }
  entry.rejected = true;
  PassedOver what;
  what.pid = entry.pid;
  what.name = *image;
  what.otherUser = belonging == Belonging::OtherUser;
  what.user = facts.user ? static_cast<std::uint32_t>(*facts.user) : 0;
  what.image = std::move(shown);
  rejected_.push_back({std::move(what), std::move(pin)});
  return false;
}

int ProcessList::Pin(ProcessId pid) const {
  for (const auto& [pinned, fd] : pins_)
    if (pinned == pid) return fd.get();
  return -1;
}

bool ProcessList::ReportsAnotherInstallation(ProcessId popup) {
  if (own_ == nullptr || own_->images.empty() || !dir_) return false;
  const std::string& runtime = own_->images.front();
  const auto cmdline = ReadSmallFile(dir_->Fd(), PidPath(popup, "cmdline").c_str(), 4096);
  const auto subject = cmdline ? proc::ReportedPid(*cmdline) : std::nullopt;
  if (!subject) return false;
  Entry entry;
  entry.pid = *subject;
  ReadExe(entry);
  ReadComm(entry);
  const bool isRuntime = (entry.exeReadable && proc::SameImageName(entry.exeName, runtime)) ||
                         (entry.commReadable && MayCarry(entry.comm, runtime));
  return isRuntime && !Ours(entry, runtime);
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
    entry.rejected = false;
  }
  return true;
}

void ProcessList::Clear() {
  dir_.reset();
  count_ = 0;
  ownFilesRead_.assign(ownFilesRead_.size(), false);
  pins_.clear();
  rejected_.clear();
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
