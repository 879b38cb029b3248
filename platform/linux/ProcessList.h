#pragma once
// The two process searches over one listing of a /proc tree (the real one, or another root in
// tests). A listing may serve every search of a supervision pass: each process's exe link and
// name are then read at most once, by the first search that needs them, and a process that a
// search is about to return is read again first, so a process that has ended or changed since is
// never reported. A process that starts after the listing waits for the next one.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"
#include "platform/linux/ProcDirectory.h"

namespace sentor {

// EnumProcesses fills a table of this many identifiers; processes beyond it are not examined.
inline constexpr std::size_t kMaxEnumeratedProcesses = 1024;

// The installation whose runtime the searches are for: a process named `image` whose image
// provably lies in another folder (proc::ClaimedImageFolder names a folder that is not this one,
// by path or by device and inode) is another installation's and no search finds it. A process
// that shows nothing of its folder counts as this installation's, as when there is only one.
struct OwnImage {
  std::string folder;
  std::string image;
  dev_t dev = 0;
  ino_t ino = 0;
  bool identified = false;  // dev and ino are the folder's
};

class ProcessList {
 public:
  // From now on, searches for `own.image` pass over other installations' runtimes.
  void SetOwnImage(std::optional<OwnImage> own) { own_ = std::move(own); }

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

 private:
  struct Entry {
    ProcessId pid = 0;
    bool exeRead = false;
    bool exeReadable = false;
    bool commRead = false;
    bool commReadable = false;
    std::string exeName;  // the file name of the exe link
    std::string comm;     // the kernel's name of the process
  };

  void ReadExe(Entry& entry);
  void ReadComm(Entry& entry);
  bool ExeMatches(Entry& entry, std::string_view name);
  bool SnapshotMatches(Entry& entry, std::string_view name);
  // Whether a process that matched `name` may be ours: always but for our runtime's image.
  bool Ours(const Entry& entry, std::string_view name);
  std::size_t ByNameCount() const;

  std::optional<OwnImage> own_;
  std::optional<ProcDirectory> dir_;
  std::vector<Entry> entries_;  // kept between listings, so that their names keep their storage
  std::size_t count_ = 0;
};

}  // namespace sentor
