#include "ui/linux/HeadlessHost.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/linux/PeriodicTimer.h"

namespace sentor {
namespace {

// write(2) rather than stdio: nothing waits in a buffer when the service manager collects output.
void WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or full output is no reason to stop supervising
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

constexpr std::uint32_t kStatusPeriodMs = 1000;

}  // namespace

void HeadlessHost::Attach(CSentorDlg& dlg) {
  dlg.supervisor().log.SetEcho([](std::string_view line) {
    std::string out(line);
    out += '\n';
    WriteOut(out);
  });
}

bool HeadlessHost::DoModal(CSentorDlg&) {
  if (!signals_) {
    std::fprintf(stderr, "sentor: cannot wait for SIGINT and SIGTERM: %s\n", std::strerror(errno));
    return false;
  }
  PeriodicTimer status(kStatusPeriodMs);
  loop_.Watch(signals_.get(), [this] {
    if (const int signal = signals_.Read()) {
      stopSignal_ = signal;
      loop_.Quit();
    }
  });
  if (status) {
    loop_.Watch(status.get(), [this, &status] {
      if (status.Expirations() != 0 && onStatusTimer_) onStatusTimer_();
    });
  }
  const bool ran = loop_.Run();
  loop_.Unwatch(status.get());
  loop_.Unwatch(signals_.get());
  return ran;
}

}  // namespace sentor
