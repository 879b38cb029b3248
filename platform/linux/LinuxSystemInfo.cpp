/*
 * Reads Sentor's view of memory and its own executable path from /proc, reporting an unreadable or
 * unparsable source as false or an empty string.
 */
#include "platform/linux/LinuxSystemInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/ProcFile.h"
#include "platform/linux/ProcText.h"

namespace sentor {

bool LinuxSystemInfo::GetMemoryStatus(MemoryStatus& out) {
  const auto text = ReadSmallFile(AT_FDCWD, "/proc/meminfo", 16384);
  if (!text) return false;
  const auto status = proc::ParseMemInfo(*text);
  if (!status) return false;
  // Written only after a full parse, so a failure leaves the caller's value alone.
  out = *status;
  return true;
}

bool LinuxSystemInfo::GetOwnWorkingSet(std::uint64_t& bytes) {
  const auto text = ReadSmallFile(AT_FDCWD, "/proc/self/statm", 256);
  if (!text) return false;
  const auto pages = proc::ParseStatmResidentPages(*text);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (!pages || pageSize <= 0) return false;
  // statm counts pages: 2560 resident pages of 4096 bytes give 10485760.
  bytes = *pages * static_cast<std::uint64_t>(pageSize);
  return true;
}

std::string LinuxSystemInfo::GetModuleFileName() {
  const auto target = ReadLink(AT_FDCWD, "/proc/self/exe");
  // Linux appends " (deleted)" to this link's target once the running binary is unlinked.
  return target ? std::string(proc::StripDeleted(*target)) : std::string();
}

}  // namespace sentor
