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

// What a process running `image` shows of the folder its image lies in, so that a runtime of
// another installation can be told apart:
//  - the exe link, when it names `image` itself (a native program);
//  - else argv[0] from cmdline, when it is an absolute path to `image`: a Unix path, or a Windows
//    path on drive Z:, which Wine maps to the Unix root (a program under Wine, or a process of
//    another user, whose links cannot be read but whose command line can);
//  - else the working folder, when the exe link could be read (Wine runs the program; Sentor
//    starts it in its own folder).
// nullopt when none of these tells. `exe` and `cwd` are the link targets, nullopt when unreadable.
std::optional<std::string> ClaimedImageFolder(std::optional<std::string_view> exe,
                                              std::string_view cmdline,
                                              std::optional<std::string_view> cwd,
                                              std::string_view image);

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
