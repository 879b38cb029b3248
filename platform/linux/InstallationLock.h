#pragma once
// platform/linux: one watchdog per installation. An advisory lock (flock) on the installation
// folder itself, taken at start and held for the whole run: locking a folder needs no right to
// write in it, leaves nothing behind, and the kernel releases it however the process ends. The
// same folder reached through another path (a link, a bind mount) is the same lock.
#include <string>

#include "platform/linux/UniqueFd.h"

namespace sentor {

class InstallationLock {
 public:
  enum class Outcome { Taken, HeldByAnother, NotPossible };

  explicit InstallationLock(const std::string& folder);
  Outcome outcome() const { return outcome_; }
  // Why the lock could not be taken (NotPossible).
  const std::string& error() const { return error_; }

 private:
  UniqueFd fd_;
  Outcome outcome_ = Outcome::NotPossible;
  std::string error_;
};

}  // namespace sentor
