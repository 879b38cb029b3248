#pragma once
// ui/linux: Sentor without a window, the way a service runs it. The modal run is an event loop
// on the main thread that ends on SIGINT or SIGTERM; every log line also goes to standard output.
#include <functional>

#include "ui/SentorDlg.h"
#include "ui/linux/EventLoop.h"
#include "ui/linux/StopSignals.h"

namespace sentor {

class HeadlessHost {
 public:
  // BlockStopSignals must have run first.
  HeadlessHost() = default;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Before start-up logs its first line.
  void Attach(CSentorDlg& dlg);

  // The modal run: returns once a stop signal has arrived; false at once when the signals
  // cannot be waited for.
  bool DoModal(CSentorDlg& dlg);

  // Runs once a second on the loop's thread while DoModal runs (the status timer).
  void SetStatusTimer(std::function<void()> onTimer) { onStatusTimer_ = std::move(onTimer); }

  // More descriptors for the modal run to serve.
  EventLoop& loop() { return loop_; }

  // The signal that ended the last modal run, 0 before one has.
  int stopSignal() const { return stopSignal_; }

 private:
  EventLoop loop_;
  StopSignalFd signals_;
  std::function<void()> onStatusTimer_;
  int stopSignal_ = 0;
};

}  // namespace sentor
