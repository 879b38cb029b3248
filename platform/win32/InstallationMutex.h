#pragma once
// platform/win32: one watchdog per installation. A named mutex built from the installation
// folder, created at start and held for the whole run; the system drops it with the process
// however the process ends. In the Global namespace, so that a Sentor in another session (a
// service, another user's desktop) counts too.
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

 private:
  win32::UniqueHandle mutex_;
  bool heldByAnother_ = false;
};

// "Global\Sentor-" and 16 hex digits: the folder's name in capitals (Windows' file names ignore
// case), hashed (FNV-1a, 64 bits) because an object name may not hold a backslash and is limited
// to MAX_PATH characters.
std::wstring InstallationMutexName(std::wstring_view folder);

}  // namespace sentor
