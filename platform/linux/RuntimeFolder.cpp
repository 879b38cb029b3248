/*
 * Picks this user's folder for runtime files and checks it before handing it out.
 * ChooseRuntimeFolder takes the path RuntimeFolderPath derives from the environment, has
 * PrivateFolder create and inspect it, and turns to HomeFallback only when the rejected path is
 * the one in /tmp. Reasons for failure travel as text beside an empty path. InstallationFileName
 * works apart from this and only builds a name.
 */
#include "platform/linux/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/ErrorText.h"
#include "platform/linux/OwnFolder.h"

namespace sentor {
namespace {

// What failed, with errno as the call left it.
std::string Why(const char* what, const std::string& path) {
  // Saved first: building the string below may allocate and change errno.
  const int error = errno;
  return ErrorText((what + path).c_str(), error);
}

std::string TmpFolder() { return "/tmp/sentor-" + std::to_string(::geteuid()); }

// $HOME/.sentor, when the home folder is this user's and closed to other writers: nobody else can
// then make or swap the folder in it.
std::string HomeFallback(std::string& error) {
  const char* home = std::getenv("HOME");
  struct stat st {};
  if (home == nullptr || home[0] != '/') {
    error = "no home folder ($HOME) for a fallback";
    return {};
  }
  if (::stat(home, &st) != 0 || !IsOwnFolder(st, KeptOut::Writers)) {
    error = std::string(home) + " is not a home folder of this user closed to other writers";
    return {};
  }
  // HOME=/ gives /.sentor and HOME=/home/u gives /home/u/.sentor, without a doubled slash.
  const std::string dir = std::string(home) + (home[1] == '\0' ? ".sentor" : "/.sentor");
  return PrivateFolder(dir, error) ? dir : std::string();
}

}  // namespace

std::string RuntimeFolderPath() {
  // systemd's RuntimeDirectory= of the service: made by root for this installation alone, so
  // nobody can have made it first.
  const char* service = std::getenv("RUNTIME_DIRECTORY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (service != nullptr && service[0] == '/') {
    const std::string_view list(service);
    // "/run/a:/run/b" gives "/run/a"; without a colon, find returns npos and substr keeps the
    // whole value.
    return std::string(list.substr(0, list.find(':')));
  }
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/sentor";
  if (::geteuid() == 0) return "/run/sentor-0";
  return TmpFolder();
}

bool PrivateFolder(const std::string& dir, std::string& error) {
  // An existing folder is no failure yet: it must pass the same checks as a new one.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Why("cannot create ", dir);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    error = Why("cannot inspect ", dir);
    return false;
  }
  if (!IsOwnFolder(st, KeptOut::Everyone)) {
    error = dir + " is not a folder of this user closed to others (mode 0700)";
    return false;
  }
  return true;
}

RuntimeFolder ChooseRuntimeFolder() {
  RuntimeFolder folder;
  const std::string first = RuntimeFolderPath();
  if (PrivateFolder(first, folder.error)) {
    folder.path = first;
    return folder;
  }
  if (first != TmpFolder()) return folder;
  std::string why;
  folder.path = HomeFallback(why);
  if (folder.path.empty()) {
    folder.error += "; " + why;
  } else {
    // error still holds the first choice's reason here, so success shows in path, not in an empty
    // error.
    folder.passed = first;
  }
  return folder;
}

std::string InstallationFileName(const std::string& installation, std::string_view suffix,
                                 std::string& error) {
  struct stat st {};
  if (::stat(installation.c_str(), &st) != 0) {
    error = Why("cannot inspect ", installation);
    return {};
  }
  char name[64];
  // Device 0x801 and inode 255 give "801-ff"; two 64-bit numbers need at most 33 characters, so 64
  // bytes suffice.
  std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return name + std::string(suffix);
}

}  // namespace sentor
