#include "platform/linux/LinuxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/NativeFileSystem.h"
#include "platform/linux/UniqueFd.h"

namespace sentor {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd) return false;
  // Exclusive use against other writers that lock the file; readers (viewers, tail -f) take no
  // lock and never get in the way.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return WriteAll(fd.get(), bytes);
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

bool LinuxFileSystem::ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return false;
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  const bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) &&
                  ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0 &&
                  ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool LinuxFileSystem::PublishFile(const std::string& path, std::string_view bytes) {
  // A link is refused as well: what the rename would replace is the link, not what it names.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  std::string temp = path + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return false;
  // Readable by others: an exporter's collector commonly runs as a user of its own.
  const bool ok = ::fchmod(fd.get(), 0644) == 0 && WriteAll(fd.get(), bytes) &&
                  ::close(fd.release()) == 0 && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace sentor

namespace sentor {
std::unique_ptr<FileSystem> MakeNativeFileSystem() { return std::make_unique<LinuxFileSystem>(); }
}  // namespace sentor
