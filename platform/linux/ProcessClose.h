#pragma once
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/ProcessServices.h"

namespace sentor {

// SIGTERM to `pid` through a pidfd that then stays with the returned object, so that the look at
// whether it ended and the kill after the grace reach that process alone. Null when the signal
// could not be sent (pid 0, another user's process), with `why` in the system's words. A process
// that ended before the request is returned as one that has ended.
std::unique_ptr<ClosingProcess> AskProcessToClose(ProcessId pid, Clock& clock, std::string& why);

}  // namespace sentor
