#include "platform/linux/InstallationLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace sentor {

InstallationLock::InstallationLock(const std::string& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!fd_) {
    error_ = "cannot open " + folder + ": " + std::strerror(errno);
    return;
  }
  while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      outcome_ = Outcome::HeldByAnother;
    } else {
      error_ = "cannot lock " + folder + ": " + std::strerror(errno);
    }
    return;
  }
  outcome_ = Outcome::Taken;
}

}  // namespace sentor
