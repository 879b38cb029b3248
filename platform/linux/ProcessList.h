#pragma once
// The two process searches over one listing of a /proc tree (the real one, or another root in
// tests). A listing may serve every search of a supervision pass: each process's exe link and
// name are then read at most once, by the first search that needs them, and a process that a
// search is about to return is read again first, so a process that has ended or changed since is
// never reported. A process that starts after the listing waits for the next one.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcessServices.h"
#include "platform/Types.h"
#include "platform/linux/ProcDirectory.h"
#include "platform/linux/ProcessIdentity.h"
#include "platform/linux/UniqueFd.h"

namespace sentor {

// EnumProcesses fills a table of this many identifiers; processes beyond it are not examined.
inline constexpr std::size_t kMaxEnumeratedProcesses = 1024;

// The installation whose programs the searches are for. A process found under the name of one of
// `images` is passed over unless it is this installation's (Judge in ProcessIdentity.h).
struct Installation {
  std::string folder;
  std::vector<std::string> images;  // the installation's programs: the runtime, the web server
  std::vector<uid_t> users;         // whose processes may be the installation's
};

// A process passed over as not the installation's, pinned by its pidfd where there is one.
struct Rejected {
  PassedOver what;
  UniqueFd pin;
};

class ProcessList {
 public:
  // From now on, searches for the installation's programs find only its own processes (null:
  // every process of the name). `launched` tells the processes Sentor launched. With `pin`, the
  // listing is of this kernel's /proc: a process is pinned by a pidfd while its facts are read,
  // and one found stays pinned until the next listing, for the kill (see Pin).
  void SetInstallation(const Installation* own, std::function<bool(ProcessId)> launched, bool pin) {
    own_ = own;
    launched_ = std::move(launched);
    pinning_ = pin;
  }

  // Lists the processes of `procRoot` afresh; false when it cannot be read.
  bool Load(const char* procRoot);
  bool loaded() const { return dir_.has_value(); }
  // Forgets the listing and closes its directory.
  void Clear();

  // The first of the first 1024 processes whose executable file name (the exe link) is `name`; 0
  // when none. Processes whose link cannot be read (another user's, kernel threads, zombies) are
  // passed over.
  ProcessId FindByName(std::string_view name);

  // The first live process whose name in the kernel's process table is `name`; 0 when none.
  ProcessId FindBySnapshot(std::string_view name);

  // Every process either search finds: FindByName's in its order, then those only FindBySnapshot
  // finds, in its order.
  std::vector<ProcessId> FindEvery(std::string_view name);

  // Whether the pop-up `popup` reports (proc::ReportedPid) a runtime of another installation.
  bool ReportsAnotherInstallation(ProcessId popup);

  // The pidfd of a process of the installation this listing found, or -1: it refers to that very
  // process, so a kill through it never reaches one given the same id later.
  int Pin(ProcessId pid) const;

  // The processes passed over since the listing was made or this was last called.
  std::vector<Rejected> TakeRejected() { return std::move(rejected_); }

 private:
  struct Entry {
    ProcessId pid = 0;
    bool exeRead = false;
    bool exeReadable = false;
    bool commRead = false;
    bool commReadable = false;
    bool rejected = false;  // passed over as not the installation's
    std::string exeName;  // the file name of the exe link
    std::string comm;     // the kernel's name of the process
  };

  void ReadExe(Entry& entry);
  void ReadComm(Entry& entry);
  bool ExeMatches(Entry& entry, std::string_view name);
  bool SnapshotMatches(Entry& entry, std::string_view name);
  // Whether a process that matched `name` is ours: always but for the installation's programs.
  bool Ours(Entry& entry, std::string_view name);
  // What the kernel says of the process behind `dir` (its /proc directory); `shown` gets what it
  // runs, for the log.
  ProcessFacts ReadFacts(int dir, const FileIdentity* own, std::string& shown);
  // The installation's file of program `index`, looked at once per listing.
  const std::optional<FileIdentity>& OwnFile(std::size_t index);
  std::size_t ByNameCount() const;

  const Installation* own_ = nullptr;
  std::function<bool(ProcessId)> launched_;
  bool pinning_ = false;
  std::vector<std::optional<FileIdentity>> ownFiles_;  // by image, for this listing
  std::vector<bool> ownFilesRead_;
  std::vector<std::pair<ProcessId, UniqueFd>> pins_;
  std::vector<Rejected> rejected_;
  std::optional<ProcDirectory> dir_;
  std::vector<Entry> entries_;  // kept between listings, so that their names keep their storage
  std::size_t count_ = 0;
};

}  // namespace sentor
