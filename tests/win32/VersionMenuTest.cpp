// The version at the foot of a window's system menu, read in the process that put it there
// (Wine does not hand one process's menu texts to another).
#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "app/Version.h"
#include "programs/win32/VersionMenu.h"

namespace sentor {
namespace {

TEST(VersionMenu, LastItemOfTheSystemMenuNamesTheVersion) {
  const HWND window = ::CreateWindowExW(0, L"STATIC", L"Sentor", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                        0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ShowVersionInSystemMenu(window);
  const HMENU menu = ::GetSystemMenu(window, FALSE);
  const int last = ::GetMenuItemCount(menu) - 1;
  wchar_t item[64] = {};
  ::GetMenuStringW(menu, last, item, 64, MF_BYPOSITION);
  EXPECT_EQ(wintest::Utf8(item), "Sentor " SENTOR_VERSION);
  EXPECT_TRUE(::GetMenuState(menu, last, MF_BYPOSITION) & MF_GRAYED);
  ::DestroyWindow(window);
}

}  // namespace
}  // namespace sentor
