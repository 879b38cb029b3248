#pragma once
// programs/win32: runs CSentorDlg as the program's modal window.
#include "platform/win32/Windows.h"

#include "ui/SentorDlg.h"

namespace sentor {

// Creates the window from dialog template IDD_SENTOR_DIALOG in `instance` and runs it until the
// dialog ends; returns the dialog's end result, or -1 when the window cannot be created.
// Besides the window's own messages the loop delivers the watchdog messages posted to the
// calling thread, also while a message box or menu runs its own loop.
int RunSentorDialog(HINSTANCE instance, CSentorDlg& dlg);

}  // namespace sentor
