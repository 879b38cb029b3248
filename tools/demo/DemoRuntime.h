#pragma once
// The demo runtime's behaviour, with or without a window: alive messages every few seconds, the
// commands that make it misbehave, and the signals that give those commands without a window.
//
//   SIGUSR1 hang      SIGUSR2 write a dump      SIGHUP send a dump notice
//   SIGWINCH stop / resume alive messages       SIGURG announce the project      SIGQUIT crash
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace demo {

class DemoRuntime {
 public:
  static constexpr int kAlivePeriodMs = 3000;

  // `report` hears a line about everything the runtime does.
  explicit DemoRuntime(std::function<void(const QString&)> report);
  ~DemoRuntime();
  DemoRuntime(const DemoRuntime&) = delete;
  DemoRuntime& operator=(const DemoRuntime&) = delete;

  // Announces the project and starts the web server, as a starting runtime does; starts the
  // alive messages.
  void Start();
  // Routes the signals above into the event loop. Call it once, with the application running.
  bool HandleSignals();

  void Hang();
  void Crash();
  void WriteDump();
  void DumpNotice();
  void AnnounceProject();
  void SetAliveMessages(bool on);
  bool aliveMessages() const { return alive_.isActive(); }

 private:
  void OnSignal(int signo);

  std::function<void(const QString&)> report_;
  QTimer alive_;
  std::unique_ptr<QSocketNotifier> notifier_;
  int pipe_[2] = {-1, -1};
};

}  // namespace demo
