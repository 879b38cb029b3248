#include "ui/linux/HeadlessHost.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/linux/PeriodicTimer.h"
#include "ui/linux/PostedEvent.h"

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

}  // namespace

void HeadlessHost::Attach(CSentorDlg& dlg) {
  dlg.supervisor().log.SetEcho([](std::string_view line) {
    std::string out(line);
    out += '\n';
    WriteOut(out);
  });
}

void HeadlessHost::SetMessages(int fd, std::function<void()> onMessages,
                               std::function<void()> everySecond) {
  messageFd_ = fd;
  onMessages_ = std::move(onMessages);
  everySecond_ = std::move(everySecond);
}

bool HeadlessHost::DoModal(CSentorDlg& dlg) {
  if (!signals_) {
    std::fprintf(stderr, "sentor: cannot wait for SIGINT and SIGTERM: %s\n", std::strerror(errno));
    return false;
  }
  PostedEvent closeRequest;
  view_.onPostClose = [&closeRequest] { closeRequest.Post(); };
  view_.onEndDialog = [this](int) { loop_.Quit(); };
  dlg.SetView(view_);
  dlg.OnInitDialog();

  loop_.Watch(signals_.get(), [this, &dlg] {
    if (const int signal = signals_.Read()) {
      stopSignal_ = signal;
      dlg.OnClose();
    }
  });
  if (closeRequest) {
    loop_.Watch(closeRequest.get(), [&closeRequest, &dlg] {
      if (closeRequest.Take()) dlg.OnClose();
    });
  }
  // The timers the dialog started, each as a descriptor of its own.
  std::vector<std::unique_ptr<PeriodicTimer>> timers;
  for (const auto& [id, period] : view_.timers) {
    auto timer = std::make_unique<PeriodicTimer>(period);
    if (!*timer) continue;
    PeriodicTimer* t = timer.get();
    loop_.Watch(t->get(), [t, &dlg, id = id] {
      if (t->Expirations() != 0) dlg.OnTimer(id);
    });
    timers.push_back(std::move(timer));
  }
  PeriodicTimer housekeeping(1000);
  if (everySecond_ && housekeeping) {
    loop_.Watch(housekeeping.get(), [this, &housekeeping] {
      if (housekeeping.Expirations() != 0) everySecond_();
    });
  }
  if (messageFd_ >= 0 && onMessages_) loop_.Watch(messageFd_, onMessages_);

  const bool ran = dlg.closed() || loop_.Run();
  // Should the wait itself fail, the worker is still stopped before the dialog goes.
  if (!dlg.closed()) dlg.OnClose();

  loop_.Unwatch(messageFd_);
  loop_.Unwatch(housekeeping.get());
  for (const auto& t : timers) loop_.Unwatch(t->get());
  loop_.Unwatch(closeRequest.get());
  loop_.Unwatch(signals_.get());
  view_.onPostClose = nullptr;
  view_.onEndDialog = nullptr;
  return ran;
}

}  // namespace sentor
