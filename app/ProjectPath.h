#pragma once
// Where the supervised project lives, when the command line does not say it: the installation's
// INI files as the runtime leaves them.
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace sentor {

// Room, in UTF-16 units, of each section listing read for the project directory (MAX_PATH).
inline constexpr std::size_t kProjectListingUnits = 260;

// The first entry a GetPrivateProfileSectionW listing of `entries` leaves in a buffer of
// `bufferUnits` units: cut to what fits beside its own NUL and the list's closing NUL.
std::string FirstListedEntry(const std::vector<std::string>& entries, std::size_t bufferUnits);

// On entry `path` holds the installation directory. 1 with the project directory in `path`, or
// 0 with `path` empty.
int FindProjectPath(Platform& platform, std::string& path);

}  // namespace sentor
