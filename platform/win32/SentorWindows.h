#pragma once
// platform/win32: the windows of the Sentors that supervise one installation. The runtime finds
// a Sentor by its title alone; several installations on one desktop each have a window of that
// title, so a window is told apart by its program's folder.
#include <string>
#include <vector>

#include "platform/win32/Windows.h"

namespace sentor {

// Every top-level window titled "Sentor" whose program lies in `folder` (by the folder's
// identity, or by its full path where the file system gives none).
std::vector<HWND> SentorWindowsOf(const std::wstring& folder);

// Shows `window` as a single-instance program shows its window when it is started again:
// restored if minimized, and in front.
void BringToFront(HWND window);

}  // namespace sentor
