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

// A Windows path as Wine shows a program's image in its command line ("C:\\VORAN\\VoranX.exe"):
// the drive letter in lower case, as the prefix's dosdevices folder names it ("c:"), and the rest
// with forward slashes ("VORAN/VoranX.exe"). nullopt for anything else (a relative name, a UNC
// path, a Unix path, "..": Wine itself would not take it).
struct WindowsPath {
  std::string drive;  // "c:"
  std::string rest;   // "VORAN/VoranX.exe"
};
std::optional<WindowsPath> ParseWindowsPath(std::string_view path);

// The value of `key` in the NUL-separated "KEY=value" list of /proc/PID/environ; nullopt when
// it is not set.
std::optional<std::string_view> EnvironValue(std::string_view environ, std::string_view key);

// /proc/locks: the process holding a flock on the file with device `major`:`minor` and inode
// `inode` ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; waiters, marked "->", hold
// nothing). 0 when the holder is outside this process namespace; nullopt when no line is there.
std::optional<std::int64_t> FlockHolder(std::string_view locks, unsigned major, unsigned minor,
                                        std::uint64_t inode);

// The process an error-report pop-up reports, from its command line: the number after a "-p"
// word ("WerFault.exe -u -p 4242 -s 120"); nullopt when there is none.
std::optional<std::uint32_t> ReportedPid(std::string_view cmdline);

// Whole names, ASCII letters without regard to case.
bool SameImageName(std::string_view a, std::string_view b);

// A process id directory name under /proc: digits only, not 0.
std::optional<std::uint32_t> ParsePid(std::string_view name);

}  // namespace sentor::proc
