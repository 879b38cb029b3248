#pragma once
// The two process searches over a /proc tree (the real one, or another root in tests).
#include <cstddef>

#include "platform/Types.h"

namespace sentor {

// EnumProcesses fills a table of this many identifiers; processes beyond it are not examined.
inline constexpr std::size_t kMaxEnumeratedProcesses = 1024;

// The first process whose executable file name (the /proc/PID/exe link) is `name`; 0 when none or
// `name` is null, -1 when `procRoot` cannot be read. Processes whose link cannot be read (another
// user's, kernel threads, zombies) are passed over.
int FindProcessByNameIn(const char* procRoot, const char* name);

// The first live process whose name in the kernel's process table is `name`; 0 when none.
ProcessId FindProcessBySnapshotIn(const char* procRoot, const char* name);

}  // namespace sentor
