#pragma once
#include <string>

#include "platform/linux/ChildReaper.h"

namespace sentor {

// Starts `path` with no arguments, in the current directory and with Sentor's environment,
// detached: its own session, standard streams on /dev/null, no other descriptor of Sentor's,
// default signal dispositions and an empty signal mask. The reaper collects it when it ends.
// 1 when it was started, 0 when it could not be (missing, not executable).
int LaunchDetached(const std::string& path, ChildReaper& reaper);

}  // namespace sentor
