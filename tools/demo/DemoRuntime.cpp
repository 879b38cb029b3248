/*
 * Runs the demo's commands on the event loop and passes their outcomes to report_. A timer sends
 * the alive messages. A signal travels from ForwardSignal through a pipe to a socket notifier,
 * which hands its number to OnSignal, so the commands run as ordinary code and not inside a signal
 * handler.
 */
#include "DemoRuntime.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "DemoActions.h"

namespace demo {
namespace {

// Global because a signal handler receives nothing but the signal number; it holds the pipe's
// write end once HandleSignals has run.
int g_signalPipe = -1;

// Only write() is safe inside a signal handler; the event loop reads the number on the other end.
void ForwardSignal(int signo) {
  const unsigned char byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe, &byte, 1);
}

constexpr int kSignals[] = {SIGUSR1, SIGUSR2, SIGHUP, SIGWINCH, SIGURG, SIGQUIT};

}  // namespace

DemoRuntime::DemoRuntime(std::function<void(const QString&)> report) : report_(std::move(report)) {
  alive_.setInterval(kAlivePeriodMs);
  QObject::connect(&alive_, &QTimer::timeout, [this] {
    report_(QStringLiteral("alive message %1").arg(QString::fromStdString(Describe(SendAlive()))));
  });
}

DemoRuntime::~DemoRuntime() {
  // The notifier goes first, so that it never watches a closed descriptor. Without a pipe both
  // entries are still -1 and nothing is closed.
  notifier_.reset();
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void DemoRuntime::Start() {
  StartWebServer();
  AnnounceProject();
  SetAliveMessages(true);
}

bool DemoRuntime::HandleSignals() {
  // Non-blocking at both ends: a full pipe cannot stall the signal handler, and the read loop
  // below stops when the pipe is empty instead of freezing the event loop.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // Set before the handlers are installed, since a signal may arrive as soon as sigaction returns.
  g_signalPipe = pipe_[1];
  struct sigaction sa {};
  sa.sa_handler = ForwardSignal;
  sa.sa_flags = SA_RESTART;
  for (int signo : kSignals) ::sigaction(signo, &sa, nullptr);
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    unsigned char byte;
    while (::read(pipe_[0], &byte, 1) == 1) OnSignal(byte);
  });
  return true;
}

void DemoRuntime::OnSignal(int signo) {
  switch (signo) {
    case SIGUSR1: Hang(); break;
    case SIGUSR2: WriteDump(); break;
    case SIGHUP: DumpNotice(); break;
    case SIGWINCH: SetAliveMessages(!aliveMessages()); break;
    case SIGURG: AnnounceProject(); break;
    case SIGQUIT: Crash(); break;
    default: break;
  }
}

void DemoRuntime::Hang() {
  report_(QStringLiteral("hanging now: no more alive messages, no more answers to pings"));
  // The qualifier selects the free function; a plain Hang() would call this method again. The
  // report comes first because this call never returns.
  demo::Hang();
}

void DemoRuntime::Crash() {
  report_(QStringLiteral("crashing now"));
  demo::Crash();
}

void DemoRuntime::WriteDump() {
  const std::string path = demo::WriteDump();
  report_(path.empty() ? QStringLiteral("dump file could not be written")
                       : QStringLiteral("dump file written: %1").arg(QString::fromStdString(path)));
}

void DemoRuntime::DumpNotice() {
  report_(QStringLiteral("dump notice %1").arg(QString::fromStdString(Describe(SendDumpNotice()))));
}

void DemoRuntime::AnnounceProject() {
  report_(QStringLiteral("project %1 announced: %2")
              .arg(QString::fromStdString(ProjectDir()),
                   QString::fromStdString(Describe(demo::AnnounceProject()))));
}

void DemoRuntime::SetAliveMessages(bool on) {
  if (on) {
    // The first message goes out one full period after this, 3000 ms, not at once.
    alive_.start();
  } else {
    alive_.stop();
  }
  report_(on ? QStringLiteral("alive messages every %1 s").arg(kAlivePeriodMs / 1000)
             : QStringLiteral("alive messages stopped"));
}

}  // namespace demo
