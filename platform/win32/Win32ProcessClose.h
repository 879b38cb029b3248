#pragma once
#include <memory>
#include <string>

#include "platform/ProcessServices.h"

namespace sentor {

// WM_CLOSE to each visible top-level window of `pid`, as a user's close box sends it, with a
// handle to the process opened first and kept by the returned object, so that the look at whether
// it ended and the kill after the grace reach that process alone. Null when the process cannot be
// opened or shows no window to ask, with `why`.
std::unique_ptr<ClosingProcess> AskProcessToClose(ProcessId pid, std::string& why);

}  // namespace sentor
