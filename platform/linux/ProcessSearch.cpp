#include "platform/linux/ProcessSearch.h"

#include <fcntl.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/ProcDirectory.h"
#include "platform/linux/ProcFile.h"
#include "platform/linux/ProcText.h"
#include "platform/linux/UniqueFd.h"

namespace sentor {
namespace {

// The relative path "<pid>/<file>" for the *at calls on the /proc descriptor.
std::string PidPath(std::uint32_t pid, const char* file) {
  return std::to_string(pid) + '/' + file;
}

// The command name and state of a live process from its stat file; nullopt for a zombie or a
// process that vanished mid-read.
std::optional<std::string> LiveComm(int dirFd, const char* statPath) {
  const auto stat = ReadSmallFile(dirFd, statPath, 1024);
  if (!stat) return std::nullopt;
  const auto fields = proc::ParseStat(*stat);
  // A zombie (or a process being torn down) is no running program, whatever its name.
  if (!fields || fields->state == 'Z' || fields->state == 'X' || fields->state == 'x')
    return std::nullopt;
  return std::string(fields->comm);
}

// Whether one live process carries `name` in the kernel's table.
bool SnapshotMatches(int procFd, std::uint32_t pid, std::string_view name) {
  const auto comm = LiveComm(procFd, PidPath(pid, "stat").c_str());
  if (!comm) return false;
  if (comm->size() < proc::kCommMax) return proc::SameImageName(*comm, name);
  // A name of 15 bytes may have been cut: only when it begins `name` is cmdline worth a read.
  if (name.size() < comm->size() || !proc::SameImageName(*comm, name.substr(0, comm->size())))
    return false;
  // Both files are read again through the process's own directory, which refers to this process
  // only: were the pid recycled meanwhile, its files would fail rather than describe another.
  UniqueFd dir(::openat(procFd, std::to_string(pid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  const auto pinned = LiveComm(dir.get(), "stat");
  const auto cmdline = ReadSmallFile(dir.get(), "cmdline", 4096);
  return pinned && proc::SameImageName(proc::SnapshotName(*pinned, cmdline ? *cmdline : ""), name);
}

}  // namespace

int FindProcessByNameIn(const char* procRoot, const char* name) {
  if (name == nullptr) return 0;
  auto proc = ProcDirectory::Open(procRoot);
  if (!proc) return -1;

  // The identifiers are taken first, as EnumProcesses hands over its table, then examined.
  std::array<std::uint32_t, kMaxEnumeratedProcesses> pids{};
  std::size_t count = 0;
  while (count < pids.size()) {
    const auto pid = proc->Next();
    if (!pid) break;
    pids[count++] = *pid;
  }

  for (std::size_t i = 0; i < count; ++i) {
    const auto target = ReadLink(proc->Fd(), PidPath(pids[i], "exe").c_str());
    if (target && proc::SameImageName(proc::ExeFileName(*target), name))
      return static_cast<int>(pids[i]);
  }
  return 0;
}

ProcessId FindProcessBySnapshotIn(const char* procRoot, const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  auto proc = ProcDirectory::Open(procRoot);
  if (!proc) return 0;
  while (const auto pid = proc->Next()) {
    if (SnapshotMatches(proc->Fd(), *pid, name)) return *pid;
  }
  return 0;
}

}  // namespace sentor
