#pragma once
// programs/qt: runs the dialog modally in a Qt 6 Widgets window on the calling thread.
#include <functional>
#include <string>
#include <vector>

#include "ui/SentorDlg.h"

namespace sentor {

struct QtHostOptions {
  // Descriptors to watch (inbound messages, stop signals): each handler runs on the window's
  // thread whenever its descriptor is readable, and reads what is waiting.
  struct Watch {
    int fd = -1;
    std::function<void()> onReadable;
  };
  std::vector<Watch> watches;
  // Housekeeping beside the status refresh, once a second.
  std::function<void()> everySecond;
  // Non-empty: after the first status refresh, save the window as a PNG here and close.
  std::string screenshotPath;
};

// The modal run: creates the window, initialises the dialog and returns once the dialog has ended.
// Creates the QApplication unless one exists.
void RunQtDialog(CSentorDlg& dlg, const QtHostOptions& options);

}  // namespace sentor
