#include "platform/linux/ProcessSearch.h"

#include <fcntl.h>

#include <array>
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

// Whether one live process carries `name` in the kernel's table.
bool SnapshotMatches(int procFd, std::uint32_t pid, std::string_view name) {
  // The process directory, once open, refers to this process only: a recycled pid gives ESRCH on
  // its files rather than another program's name.
  UniqueFd dir(::openat(procFd, std::to_string(pid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  const auto stat = ReadSmallFile(dir.get(), "stat", 1024);
  if (!stat) return false;
  const auto fields = proc::ParseStat(*stat);
  // A zombie (or a process being torn down) is no running program, whatever its name.
  if (!fields || fields->state == 'Z' || fields->state == 'X' || fields->state == 'x') return false;
  if (fields->comm.size() < proc::kCommMax) return proc::SameImageName(fields->comm, name);
  // A name of 15 bytes may have been cut: only when it begins `name` is cmdline worth a read.
  if (name.size() < fields->comm.size() ||
      !proc::SameImageName(fields->comm, name.substr(0, fields->comm.size())))
    return false;
  const auto cmdline = ReadSmallFile(dir.get(), "cmdline", 4096);
  return proc::SameImageName(proc::SnapshotName(fields->comm, cmdline ? *cmdline : ""), name);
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
