/*
 * Holds an exclusive flock on a lock file for as long as the object lives. The constructor picks
 * the path and Take retries TakeOnce, which opens, checks and locks the file, then confirms that
 * the path still names the locked inode. The destructor unlinks the file while the lock is still
 * held. A refusal is not thrown: its reason stays in error_.
 */
#include "platform/linux/InstallationLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/OwnFolder.h"
#include "platform/linux/ProcFile.h"
#include "platform/linux/ProcText.h"

namespace sentor {
namespace {

constexpr const char* kLockName = ".sentor.lock";

bool OwnClosedFolder(const std::string& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && IsOwnFolder(st, KeptOut::Writers);
}

}  // namespace

InstallationLock::InstallationLock(const std::string& folder, const std::string& privateFolder,
                                   const std::string& name) {
  if (OwnClosedFolder(folder)) {
    path_ = folder + "/" + kLockName;
  } else if (!privateFolder.empty() && !name.empty()) {
    path_ = privateFolder + "/" + name;
  } else {
    error_ = folder + " is not this user's alone and there is no private folder for the lock";
    return;
  }
  Take();
}

InstallationLock::~InstallationLock() {
  // Removed while still held: whoever opened this file meanwhile finds it gone once it gets the
  // lock, and takes the one at the path instead.
  if (outcome_ == Outcome::Taken && StillAtPath()) ::unlink(path_.c_str());
}

// Device and inode together identify a file; lstat keeps a link put at the path from passing as
// the held file.
bool InstallationLock::StillAtPath() const {
  struct stat held {}, at {};
  return ::fstat(fd_.get(), &held) == 0 && ::lstat(path_.c_str(), &at) == 0 &&
         held.st_dev == at.st_dev && held.st_ino == at.st_ino;
}

void InstallationLock::Take() {
  bool retry = true;
  // Ten rounds bound the loop against a file that keeps vanishing; every other failure leaves
  // retry false and ends it at once.
  for (int attempt = 0; retry && attempt < 10; ++attempt) {
    retry = false;
    if (TakeOnce(retry)) return;
  }
  if (retry) error_ = path_ + " was removed each time it was locked";
}

bool InstallationLock::TakeOnce(bool& retry) {
  // Never through a link, never a file another user made: only then is nobody else able to open
  // it, and so to hold the lock.
  fd_.reset(::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                   0600));
  struct stat st {};
  if (!fd_ || ::fstat(fd_.get(), &st) != 0) {
    error_ = "cannot open " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    error_ = path_ + " is not a file of this user";
    return false;
  }
  // The 0600 given to open applies only on creation, so an existing file of mode 0644 is narrowed
  // here before locking.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd_.get(), 0600) != 0) {
    error_ = "cannot close " + path_ + " to others: " + std::strerror(errno);
    return false;
  }
  while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // LOCK_NB makes a held lock fail at once, and only this case counts as held by another.
    if (errno == EWOULDBLOCK) {
      outcome_ = Outcome::HeldByAnother;
      error_ = Holder();
    } else {
      error_ = "cannot lock " + path_ + ": " + std::strerror(errno);
    }
    return false;
  }
  // The holder before us removed the file between our open and our lock.
  if (!StillAtPath()) {
    retry = true;
    return false;
  }
  outcome_ = Outcome::Taken;
  error_.clear();
  return true;
}

// Finds the locking process by the inode's entry in /proc/locks; it may end before its name is
// read, which then gives "?".
std::string InstallationLock::Holder() const {
  struct stat st {};
  const auto locks = ReadSmallFile(AT_FDCWD, "/proc/locks", 1 << 20);
  const auto pid = locks && ::fstat(fd_.get(), &st) == 0
                       ? proc::FlockHolder(*locks, major(st.st_dev), minor(st.st_dev), st.st_ino)
                       : std::nullopt;
  // A pid of 0 has no /proc folder to look in, so it is reported like a missing entry.
  if (!pid || *pid == 0) return path_ + " is locked by a process outside this process namespace";
  const std::string where = "/proc/" + std::to_string(*pid);
  const auto comm = ReadSmallFile(AT_FDCWD, (where + "/comm").c_str(), 256);
  std::string name = comm ? *comm : std::string("?");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return path_ + " is locked by process " + std::to_string(*pid) + " (" + name + ", " + where + ")";
}

}  // namespace sentor
