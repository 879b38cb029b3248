#pragma once
// Process descriptors (Linux 5.3): a pidfd pins one process, so a signal sent through it can never
// reach a later process that was given the same pid.
#include <sys/types.h>

#include "platform/linux/UniqueFd.h"

namespace sentor {

// The descriptor of `pid`; invalid with errno set (ESRCH gone, ENOSYS kernel without pidfds).
UniqueFd PidfdOpen(pid_t pid);

// 0 when the signal was sent, -1 with errno set otherwise.
int PidfdSendSignal(int pidfd, int signal);

}  // namespace sentor
