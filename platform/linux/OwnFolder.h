#pragma once
// A folder of this user's alone: only this user (and root) can make, replace or remove files in it.
// What Sentor keeps in a folder of another's, or one others may write in, could be swapped or
// removed under it, and its name taken first.
#include <sys/stat.h>
#include <unistd.h>

namespace sentor {

inline bool IsOwnClosedFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

}  // namespace sentor
