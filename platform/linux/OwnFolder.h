#pragma once
// A folder of this user's own, and who else is kept out of it. What Sentor keeps in a folder of
// another's, or one others may write in, could be swapped or removed under it, and its name taken
// first.
#include <sys/stat.h>
#include <unistd.h>

namespace sentor {

enum class KeptOut {
  // Nobody else can make, replace or remove a file in it; others may still read what lies there
  // (the installation folder with its lock file, the evidence folder).
  Writers,
  // Nobody else may even enter it (mode 0700), as a runtime folder is by convention: the private
  // folder of the socket and of a lock that cannot lie beside the installation.
  Everyone,
};

inline bool IsOwnFolder(const struct stat& st, KeptOut keptOut) {
  const mode_t others = keptOut == KeptOut::Writers ? 022 : 077;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & others) == 0;
}

}  // namespace sentor
