#include "platform/linux/ProcessLaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace sentor {
namespace {

// Owners of the two posix_spawn records.
struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { ::posix_spawnattr_init(&value); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&value); }
};
struct SpawnActions {
  posix_spawn_file_actions_t value;
  SpawnActions() { ::posix_spawn_file_actions_init(&value); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&value); }
};

bool Detach(SpawnAttributes& attr) {
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  return ::posix_spawnattr_setflags(&attr.value, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                     POSIX_SPAWN_SETSIGMASK) == 0 &&
         ::posix_spawnattr_setsigdefault(&attr.value, &all) == 0 &&
         ::posix_spawnattr_setsigmask(&attr.value, &none) == 0;
}

bool QuietStreams(SpawnActions& actions) {
  // Descriptors Sentor opens are close-on-exec, but a library's may not be: closefrom makes sure.
  return ::posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0) == 0 &&
         ::posix_spawn_file_actions_addopen(&actions.value, 1, "/dev/null", O_WRONLY, 0) == 0 &&
         ::posix_spawn_file_actions_addopen(&actions.value, 2, "/dev/null", O_WRONLY, 0) == 0 &&
         ::posix_spawn_file_actions_addclosefrom_np(&actions.value, 3) == 0;
}

}  // namespace

int LaunchDetached(const std::string& path, ChildReaper& reaper) {
  if (path.empty()) return 0;
  SpawnAttributes attr;
  SpawnActions actions;
  if (!Detach(attr) || !QuietStreams(actions)) return 0;
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // glibc's posix_spawn reports a failed exec through its own return value, so a missing or
  // non-executable file gives an error here, not a child that dies at once.
  if (::posix_spawn(&pid, path.c_str(), &actions.value, &attr.value, argv, environ) != 0) return 0;
  reaper.Adopt(pid);
  return 1;
}

}  // namespace sentor
