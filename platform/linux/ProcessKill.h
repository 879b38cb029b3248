#pragma once
#include "platform/Clock.h"
#include "platform/Types.h"

namespace sentor {

// A hard kill (SIGKILL). 1 when the signal was sent, after a 500 ms pause on `clock`; 0 at once
// when it could not be (pid 0, gone, another user's process).
int KillProcessHard(ProcessId pid, Clock& clock);

}  // namespace sentor
