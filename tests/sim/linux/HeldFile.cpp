/*
 * Opens an existing file and keeps its descriptor until destruction, with a non-blocking exclusive
 * flock for a writer; on failure handle_ stays untouched.
 */
#include "tests/sim/HeldFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sentor::sim {

HeldFile::HeldFile(const std::string& path, Use use) {
  const int fd = ::open(path.c_str(), (use == Use::Writer ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return;
  if (use == Use::Writer && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

HeldFile::~HeldFile() {
  if (held()) ::close(static_cast<int>(handle_));
}

}  // namespace sentor::sim
