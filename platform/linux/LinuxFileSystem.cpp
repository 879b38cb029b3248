#include "platform/linux/LinuxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/NativeFileSystem.h"
#include "platform/linux/ErrorText.h"
#include "platform/linux/UniqueFd.h"

namespace sentor {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file a path finally names once the links in its last component are followed: the settings
// file may be a link into the runtime's own folder, and replacing the link would cut it off.
// Relative targets are taken from the link's folder, as the kernel takes them.
std::optional<std::string> FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    if (target.front() != '/') {
      const auto slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = std::move(target);
  }
  errno = ELOOP;
  return std::nullopt;
}

}  // namespace

bool MatchFileName(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool LinuxFileSystem::Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool LinuxFileSystem::AppendExclusive(const std::string& path, std::string_view bytes) {
  // Only a regular file, reached without a link in its last component: a FIFO put there would
  // block the open (O_NONBLOCK makes it fail instead), and a link would let whoever may write
  // into Log/ choose the file Sentor appends to. A link higher up the path (Log/ itself) is
  // followed as usual.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                     0644));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    return false;
  }
  // Exclusive use against other writers that lock the file; readers (viewers, tail -f) take no
  // lock and never get in the way.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  if (::fstat(fd.get(), &st) != 0) return false;
  if (WriteAll(fd.get(), bytes)) return true;
  // A full disk takes part of a line: cut it off again, or the next line would be glued to it.
  const int error = errno;
  while (::ftruncate(fd.get(), st.st_size) != 0 && errno == EINTR) {
  }
  errno = error;
  return false;
}

std::vector<FoundFile> LinuxFileSystem::FindFiles(const std::string& pattern) {
  std::vector<FoundFile> found;
  const auto cut = pattern.rfind('/');
  const std::string dir = cut == std::string::npos ? "." : pattern.substr(0, cut);
  const std::string wildcard = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  const std::string prefix = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);

  UniqueFd dirFd(::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd) return found;
  DIR* stream = ::fdopendir(dirFd.get());
  if (stream == nullptr) return found;
  dirFd.release();
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (!MatchFileName(wildcard, name)) continue;
    FoundFile file;
    file.name = name;
    file.path = prefix + file.name;
    file.dots = name == "." || name == "..";
    file.hidden = !name.empty() && name.front() == '.';
    struct stat st {};
    if (::fstatat(::dirfd(stream), entry->d_name, &st, 0) == 0) {
      file.directory = S_ISDIR(st.st_mode);
      file.lastWrite = st.st_mtime;
    } else if (errno == ENOENT) {
      continue;  // vanished while we looked
    }
    found.push_back(std::move(file));
  }
  ::closedir(stream);
  return found;
}

std::optional<std::string> LinuxFileSystem::ReadFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st {};
  // Only regular files: a settings path that names a FIFO or /dev/zero must not block or grow.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string content;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  return content;
}

std::optional<std::string> LinuxFileSystem::ReadFileStart(const std::string& path,
                                                          std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string content(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd.get(), content.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  content.resize(got);
  return content;
}

bool LinuxFileSystem::SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool LinuxFileSystem::ReplaceFile(const std::string& path, std::string_view bytes) {
  // Through a link, the file it names is replaced in its own folder and the link stays.
  const std::optional<std::string> target = FollowLinks(path);
  if (!target) return false;
  std::string temp = *target + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return false;
  // The new file takes the old one's owner, group and mode: a Sentor running as root beside a
  // runtime of another user must not take the runtime's settings file away from it. Where they
  // cannot be kept, the file is left as it was.
  struct stat old {};
  const bool existed = ::stat(target->c_str(), &old) == 0;
  const bool owned = !existed || ::fchown(fd.get(), old.st_uid, old.st_gid) == 0;
  const mode_t mode = existed ? (old.st_mode & 07777) : 0644;
  const bool ok = owned && ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) &&
                  ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0 &&
                  ::rename(temp.c_str(), target->c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool LinuxFileSystem::PublishFile(const std::string& path, std::string_view bytes,
                                  std::string& why) {
  // A link is refused as well: what the rename would replace is the link, not what it names.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = S_ISLNK(st.st_mode) ? "a symbolic link" : "not a regular file";
    return false;
  }
  std::string temp = path + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) {
    why = ErrorText("mkostemp", errno);
    return false;
  }
  // Readable by others: an exporter's collector commonly runs as a user of its own.
  const char* step = ::fchmod(fd.get(), 0644) != 0               ? "fchmod"
                     : !WriteAll(fd.get(), bytes)                ? "write"
                     : ::close(fd.release()) != 0                ? "close"
                     : ::rename(temp.c_str(), path.c_str()) != 0 ? "rename"
                                                                 : nullptr;
  if (step == nullptr) return true;
  why = ErrorText(step, errno);
  ::unlink(temp.c_str());
  return false;
}

}  // namespace sentor

namespace sentor {
std::unique_ptr<FileSystem> MakeNativeFileSystem() { return std::make_unique<LinuxFileSystem>(); }
}  // namespace sentor
