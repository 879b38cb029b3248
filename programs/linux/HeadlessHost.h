#pragma once
// programs/linux: Sentor without a window, the way a service runs it. The modal run is an event
// loop on the main thread serving the dialog on an in-memory view: its timer, the inbound messages,
// posted closes, and SIGINT or SIGTERM, which run the close sequence as the close box would. Every
// log line also goes to standard output, and a log file that cannot be written is said on standard
// error; neither output ever holds up the worker or the loop.
#include <functional>
#include <memory>
#include <vector>

#include "log/LineOutput.h"
#include "programs/linux/EventLoop.h"
#include "programs/linux/StandardStream.h"
#include "programs/linux/StopSignals.h"
#include "ui/MemoryDialogView.h"
#include "ui/SentorDlg.h"

namespace sentor {

class HeadlessHost {
 public:
  // BlockStopSignals must have run first.
  HeadlessHost();
  ~HeadlessHost();
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Before start-up logs its first line: echoes every log line to standard output and says on
  // standard error when the log file fails and when it works again.
  void Attach(CSentorDlg& dlg);

  // A descriptor to watch for inbound messages and what reads them; `everySecond` runs beside
  // the status refresh. Set before DoModal.
  void SetMessages(int fd, std::function<void()> onMessages, std::function<void()> everySecond);

  // The modal run: initialises the dialog and returns once it has ended; false at once when the
  // stop signals cannot be waited for.
  bool DoModal(CSentorDlg& dlg);

  // The signal that ended the last modal run, 0 when none did.
  int stopSignal() const { return stopSignal_; }
  MemoryDialogView& view() { return view_; }

 private:
  StandardStream out_;
  StandardStream err_;
  LineOutput echo_;
  LineOutput notes_;
  EventLoop loop_;
  StopSignalFd signals_;
  MemoryDialogView view_;
  int messageFd_ = -1;
  std::function<void()> onMessages_;
  std::function<void()> everySecond_;
  int stopSignal_ = 0;
};

}  // namespace sentor
