#pragma once
// platform/win32: the windows of the Sentors that supervise one installation. The runtime finds
// a Sentor by its title alone; several installations on one desktop each have a window of that
// title, so a window is told apart by the installation mutex of its program's folder.
#include <string>
#include <vector>

#include "platform/win32/Windows.h"

namespace sentor {

// Every top-level window titled "Sentor" whose program lies in a folder with the mutex name
// `mutexName` (InstallationMutexName).
std::vector<HWND> SentorWindowsOf(const std::wstring& mutexName);

// Shows `window` as a single-instance program shows its window when it is started again:
// restored if minimized, and in front.
void BringToFront(HWND window);

}  // namespace sentor
