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

// A plain file as listed is opened straight away (no link followed, no wait for a writer) and
// checked once open; anything else is looked at first, through a link to what it leads to, so
// that a device is not even opened.
UniqueFd OpenPlain(const std::filesystem::path& path, std::filesystem::file_type listed, DayRead& result,
                   std::string& what, off_t& size) {
  result = DayRead::Failed;
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  struct stat before {};
  if (listed == std::filesystem::file_type::regular) {
    UniqueFd fd(::open(path.c_str(), kFlags | O_NOFOLLOW));
    if (fd) {
      if (::fstat(fd.get(), &before) != 0) {
        what = Reason();
        return {};
      }
      size = before.st_size;
      if (S_ISREG(before.st_mode)) return fd;
      result = DayRead::NotAFile;
      what = Kind(before.st_mode);
      return {};
    }
    if (errno != ELOOP) {
      what = Reason();
      return {};
    }
    // Made a link since the listing: looked at as one.
  }
  if (::stat(path.c_str(), &before) != 0) {
    what = Reason();
    return {};
  }
  if (!S_ISREG(before.st_mode)) {
    result = DayRead::NotAFile;
    what = Kind(before.st_mode);
    return {};
  }
  UniqueFd fd(::open(path.c_str(), kFlags));
  struct stat opened {};
  if (!fd || ::fstat(fd.get(), &opened) != 0) {
    what = Reason();
    return {};
  }
  if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
    result = DayRead::NotAFile;
    what = S_ISREG(opened.st_mode) ? "replaced while read" : Kind(opened.st_mode);
    return {};
  }
  size = opened.st_size;
  return fd;
}

}  // namespace

DayRead ReadDayFile(const std::filesystem::path& path, std::filesystem::file_type listed,
                    std::vector<char>& buffer, const std::function<void(std::string_view)>& chunk,
                    std::string& what) {
  DayRead result;
  off_t size = 0;
  const UniqueFd fd = OpenPlain(path, listed, result, what, size);
  if (!fd) return result;
  // The file as long as it was at its opening, the way it was then; a short read short of that
  // asks again.
  off_t total = 0;
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n == 0) return DayRead::Done;
    if (n < 0) {
      if (errno == EINTR) continue;
      what = Reason();
      return DayRead::Failed;
    }
    chunk(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    total += n;
    if (total >= size && static_cast<std::size_t>(n) < buffer.size()) return DayRead::Done;
  }
}

}  // namespace sentor::report
