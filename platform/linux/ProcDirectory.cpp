/*
 * Walks a directory stream and hands out the entry names that parse as process ids; the stream
 * owns the descriptor Fd() lends, which is therefore closed with the object.
 */
#include "platform/linux/ProcDirectory.h"

#include <fcntl.h>

#include <utility>

#include "platform/linux/ProcText.h"
#include "platform/linux/UniqueFd.h"

namespace sentor {

std::optional<ProcDirectory> ProcDirectory::Open(const char* root) {
  UniqueFd fd(::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  DIR* stream = ::fdopendir(fd.get());
  if (stream == nullptr) return std::nullopt;
  fd.release();  // the stream owns it now
  return ProcDirectory(stream);
}

// Leaves null behind, so the moved-from destructor closes nothing; Next() and Fd() need a live
// stream.
ProcDirectory::ProcDirectory(ProcDirectory&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)) {}

ProcDirectory::~ProcDirectory() {
  if (stream_ != nullptr) ::closedir(stream_);
}

std::optional<std::uint32_t> ProcDirectory::Next() {
  while (const dirent* entry = ::readdir(stream_)) {
    // A file system may report no type; the name then decides.
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    if (const auto pid = proc::ParsePid(entry->d_name)) return pid;
  }
  return std::nullopt;
}

int ProcDirectory::Fd() const { return ::dirfd(stream_); }

}  // namespace sentor
