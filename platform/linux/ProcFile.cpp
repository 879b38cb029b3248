/*
 * Reads one file or link per call, relative to a directory descriptor, and turns a failed system
 * call into nullopt. A file's descriptor is closed before the call returns. The overloads that
 * take a buffer return a view into it, so the caller must keep it alive and unchanged.
 */
#include "platform/linux/ProcFile.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/UniqueFd.h"

namespace sentor {
namespace {

UniqueFd OpenForReading(int dirFd, const char* name) {
  return UniqueFd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

ssize_t ReadSome(int fd, char* to, std::size_t size) {
  ssize_t n;
  while ((n = ::read(fd, to, size)) < 0 && errno == EINTR) {
  }
  return n;
}

}  // namespace

std::optional<std::string> ReadSmallFile(int dirFd, const char* name, std::size_t limit) {
  const UniqueFd fd = OpenForReading(dirFd, name);
  if (!fd) return std::nullopt;
  std::string text(limit, '\0');
  std::size_t used = 0;
  // A read may deliver less than was asked, so only 0 marks the end; content past the limit is
  // dropped without notice.
  while (used < limit) {
    const ssize_t n = ReadSome(fd.get(), text.data() + used, limit - used);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  return text;
}

std::optional<std::string_view> ReadRecord(int dirFd, const char* name, std::span<char> buffer) {
  const UniqueFd fd = OpenForReading(dirFd, name);
  if (!fd) return std::nullopt;
  const ssize_t n = ReadSome(fd.get(), buffer.data(), buffer.size());
  if (n < 0) return std::nullopt;
  return std::string_view(buffer.data(), static_cast<std::size_t>(n));
}

std::optional<std::string> ReadLink(int dirFd, const char* name) {
  char target[PATH_MAX];
  const auto text = ReadLink(dirFd, name, target);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string_view> ReadLink(int dirFd, const char* name, std::span<char> buffer) {
  const ssize_t n = ::readlinkat(dirFd, name, buffer.data(), buffer.size());
  // readlinkat cuts a long target without an error, so a full buffer counts as cut: 64 bytes
  // accept a target of at most 63.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  return std::string_view(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace sentor
