#pragma once
#include <string>

#include "platform/linux/ChildReaper.h"

namespace sentor {

// Starts `path` with no arguments, in its own folder and with Sentor's environment but for what
// systemd gives the service itself (NOTIFY_SOCKET, WATCHDOG_PID, WATCHDOG_USEC, INVOCATION_ID),
// detached: its own session, standard streams on /dev/null, no other descriptor of Sentor's,
// default signal dispositions and an empty signal mask. The reaper collects it when it ends.
// A Windows program (a file starting with "MZ") is started as a desktop would, through `wine`
// found on PATH. 1 when it was started; 0 when it could not be
// (missing, not executable), with `refusal` saying why.
int LaunchDetached(const std::string& path, ChildReaper& reaper, std::string& refusal);

}  // namespace sentor
