#pragma once
// Sentor's private runtime folder, which holds the installation's message socket and, where the
// installation folder cannot hold it, its lock; and the names those take there, both from the
// installation folder's identity.
#include <string>
#include <string_view>

namespace sentor {

// The first choice, without looking at it: the service's $RUNTIME_DIRECTORY (the first, when it
// lists several), else $XDG_RUNTIME_DIR/sentor, else /run/sentor-0 for root, else
// /tmp/sentor-<uid>.
std::string RuntimeFolderPath();

// Makes `dir` with mode 0700 when it is missing, and accepts it only as a real folder (not a link)
// of this user that nobody else may enter; `error` says why not.
bool PrivateFolder(const std::string& dir, std::string& error);

struct RuntimeFolder {
  std::string path;    // empty when there is none
  std::string passed;  // the first choice, when it was passed over for the fallback
  std::string error;   // why there is none, or why the first choice was passed over
};

// RuntimeFolderPath when it is private. A folder in /tmp can be made first by anyone: when
// /tmp/sentor-<uid> is not ours, $HOME/.sentor (in a home folder nobody else may write in) is the
// fallback, where sentor_notify.h looks next.
RuntimeFolder ChooseRuntimeFolder();

inline constexpr std::string_view kSocketSuffix = ".sock";
inline constexpr std::string_view kLockSuffix = ".lock";

// "<device>-<inode><suffix>" of the installation folder, in hexadecimal: every path to the same
// folder gives the same name, and two installations never share one. Empty (and `error` set)
// when the folder cannot be inspected.
std::string InstallationFileName(const std::string& installation, std::string_view suffix,
                                 std::string& error);

}  // namespace sentor
