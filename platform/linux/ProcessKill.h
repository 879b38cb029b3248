#pragma once
#include "platform/Clock.h"
#include "platform/Types.h"

namespace sentor {

// A hard kill (SIGKILL). 1 when the signal was sent, after a 500 ms pause on `clock`; 0 at once
// when it could not be (pid 0, gone, another user's process).
int KillProcessHard(ProcessId pid, Clock& clock);

// The same through a pidfd that pins the process. A process that ended and was reaped after it
// was pinned counts as killed: 1, after the pause.
int KillPinnedProcess(int pidfd, Clock& clock);

}  // namespace sentor
