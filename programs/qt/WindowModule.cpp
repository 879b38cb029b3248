// The entry of the window module that the sentor program loads when it shows its window.
#include "programs/qt/QtDialogHost.h"

extern "C" __attribute__((visibility("default"))) void SentorRunWindow(
    sentor::CSentorDlg& dlg, const sentor::QtHostOptions& options) {
  sentor::RunQtDialog(dlg, options);
}
