/*
 * Appends to the window's own copy of the system menu, leaving other windows' menus alone; a
 * second call would add the entries again.
 */
#include "programs/win32/VersionMenu.h"

#include "app/Version.h"

namespace sentor {

void ShowVersionInSystemMenu(HWND window) {
  const HMENU menu = ::GetSystemMenu(window, FALSE);
  if (menu == nullptr) return;
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"Sentor " SENTOR_VERSION);
}

}  // namespace sentor
