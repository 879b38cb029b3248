#pragma once
// Pure parsers of the text the kernel shows under /proc. No I/O here: every function takes the
// file's content and is tested on literal text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SystemInfo.h"

namespace sentor::proc {

// /proc/meminfo: load = (MemTotal - MemAvailable) * 100 / MemTotal, with MemFree standing in for
// MemAvailable on kernels before 3.14. nullopt when MemTotal is missing or zero.
std::optional<MemoryStatus> ParseMemInfo(std::string_view text);

// /proc/PID/statm: the resident set, second field, in pages.
std::optional<std::uint64_t> ParseStatmResidentPages(std::string_view text);

// /proc/PID/stat: the command name between the first "(" and the last ")" (the name itself may
// hold parentheses and spaces) and the one-letter state after it.
struct StatFields {
  std::string_view comm;
  char state = '?';
};
std::optional<StatFields> ParseStat(std::string_view text);

// The kernel keeps at most 15 bytes of a command name (TASK_COMM_LEN - 1).
inline constexpr std::size_t kCommMax = 15;

// The process's name in a snapshot: the command name, or the file name of argv[0] (from
// /proc/PID/cmdline) when the command name is a cut-off beginning of it.
std::string_view SnapshotName(std::string_view comm, std::string_view cmdline);

// The target of a /proc/PID/exe link without the " (deleted)" the kernel appends once the file is
// unlinked (replaced by an update, for instance).
std::string_view StripDeleted(std::string_view linkTarget);

// The file name of the target of /proc/PID/exe, " (deleted)" stripped.
std::string_view ExeFileName(std::string_view linkTarget);

// Whole names, ASCII letters without regard to case.
bool SameImageName(std::string_view a, std::string_view b);

// A process id directory name under /proc: digits only, not 0.
std::optional<std::uint32_t> ParsePid(std::string_view name);

}  // namespace sentor::proc
