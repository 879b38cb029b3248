#pragma once
// One pass over the process directories of /proc. The directory descriptor serves the *at calls
// that read each process, so a path is never walked twice and nothing outlives the pass.
#include <dirent.h>

#include <cstdint>
#include <optional>

namespace sentor {

class ProcDirectory {
 public:
  // nullopt when the directory cannot be opened (no /proc mounted, no right).
  static std::optional<ProcDirectory> Open(const char* root);

  ProcDirectory(ProcDirectory&& other) noexcept;
  ProcDirectory& operator=(ProcDirectory&&) = delete;
  ProcDirectory(const ProcDirectory&) = delete;
  ~ProcDirectory();

  // The next process id, in the kernel's (ascending) order; nullopt at the end.
  std::optional<std::uint32_t> Next();

  int Fd() const;

 private:
  explicit ProcDirectory(DIR* stream) : stream_(stream) {}
  DIR* stream_;
};

}  // namespace sentor
