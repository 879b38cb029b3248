#pragma once
// Sentor's version, greyed at the foot of its window's system menu: the dialog's own controls are
// fixed by its template.
#include "platform/win32/Windows.h"

namespace sentor {

void ShowVersionInSystemMenu(HWND window);

}  // namespace sentor
