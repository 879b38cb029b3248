#pragma once
// platform/win32: one watchdog per installation. A named mutex built from the installation
// folder, created at start and held for the whole run; the system drops it with the process
// however the process ends. In the Global namespace, so that a Sentor in another session (a
// service, another user's desktop) counts too. Beside it a lock file in the folder, opened
// without sharing, which every path to the folder reaches.
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/UniqueHandle.h"

namespace sentor {

class InstallationMutex {
 public:
  // `folder` in UTF-8, as the core holds it.
  explicit InstallationMutex(const std::string& folder);
  // Another Sentor for the same folder holds the mutex.
  bool heldByAnother() const { return heldByAnother_; }
  const std::wstring& name() const { return name_; }

 private:
  std::wstring name_;
  win32::UniqueHandle mutex_;
  win32::UniqueHandle lock_;
  bool heldByAnother_ = false;
};

// The lock file's name in the installation folder; hidden, and gone when its Sentor ends.
inline constexpr std::wstring_view kInstallationLockName = L".sentor.lock";

// A Sentor holds the lock file of `folder`.
bool InstallationLockHeld(const std::wstring& folder);

// The mutex's name for `folder`: from the folder's identity when it can be read, else from its text.
std::wstring InstallationMutexName(const std::wstring& folder);

// "Global\Sentor-", the volume serial number (8 hex digits), '-' and the file index (16 hex
// digits) that the file system reports for the opened folder: every path to one folder (another
// drive letter, subst, a junction, a share of the same disk) gives the same name. None when the
// folder cannot be opened or its file system gives no identity (a serial number or index of 0).
std::optional<std::wstring> FolderIdentityMutexName(const std::wstring& folder);

// "Global\Sentor-" and 16 hex digits: the folder's name in capitals (Windows' file names ignore
// case), hashed (FNV-1a, 64 bits) because an object name may not hold a backslash and is limited
// to MAX_PATH characters. Only where the identity cannot be read, from the folder's full path:
// other paths to the same folder give other names.
std::wstring FolderTextMutexName(std::wstring_view folder);

}  // namespace sentor
