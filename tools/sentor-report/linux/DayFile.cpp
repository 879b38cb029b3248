#include "../DayFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/linux/UniqueFd.h"

namespace sentor::report {
namespace {

const char* Kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "not a plain file";
}

std::string Reason() { return std::generic_category().message(errno); }

}  // namespace

DayRead ReadDayFile(const std::filesystem::path& path, std::vector<char>& buffer,
                    const std::function<void(std::string_view)>& chunk, std::string& what) {
  // The type first (through a link, to what it leads to): a device is not even opened.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) {
    what = Reason();
    return DayRead::Failed;
  }
  if (!S_ISREG(before.st_mode)) {
    what = Kind(before.st_mode);
    return DayRead::NotAFile;
  }
  // Swapped for a pipe meanwhile, the open still returns at once; the check after it tells.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    what = Reason();
    return DayRead::Failed;
  }
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) {
    what = Reason();
    return DayRead::Failed;
  }
  if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
    what = S_ISREG(opened.st_mode) ? "replaced while read" : Kind(opened.st_mode);
    return DayRead::NotAFile;
  }
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n == 0) return DayRead::Done;
    if (n < 0) {
      if (errno == EINTR) continue;
      what = Reason();
      return DayRead::Failed;
    }
    chunk(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

}  // namespace sentor::report
