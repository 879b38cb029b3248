#pragma once
// platform/linux: one watchdog per installation. An advisory lock (flock) on a file only Sentor's
// user can open (created with mode 0600), taken at start and held for the whole run; the kernel
// releases it however the process ends. The file is ".sentor.lock" in the installation folder
// when that folder is this user's and closed to other writers; otherwise nobody else could be
// kept from making the file first, and it lies in the user's private runtime folder instead,
// named for the folder's identity. A lock anyone could open (the folder itself, for instance)
// would let any user who can read the installation keep Sentor from starting. The holder removes
// the file when it ends; a lock taken on a file that was removed meanwhile is taken again on the
// file now at the path, so two holders never hold two files.
#include <sys/types.h>

#include <string>

#include "platform/linux/UniqueFd.h"

namespace sentor {

class InstallationLock {
 public:
  enum class Outcome { Taken, HeldByAnother, NotPossible };

  // `privateFolder`: this user's folder closed to others (empty when there is none); `name`: the
  // lock's file name there.
  InstallationLock(const std::string& folder, const std::string& privateFolder,
                   const std::string& name);
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;
  Outcome outcome() const { return outcome_; }
  // The lock file.
  const std::string& path() const { return path_; }
  // Why the lock could not be taken (NotPossible), or who holds it (HeldByAnother): the process
  // and where to find it, as far as this process namespace shows it.
  const std::string& error() const { return error_; }

 private:
  void Take();
  bool TakeOnce(bool& retry);
  bool StillAtPath() const;
  std::string Holder() const;

  std::string path_;
  UniqueFd fd_;
  Outcome outcome_ = Outcome::NotPossible;
  std::string error_;
};

}  // namespace sentor
