/*
 * Runs the dialog without a window, as handlers on one event loop. Attach routes log lines and
 * log-file faults to the standard streams, SetMessages stores the message descriptor and its
 * callbacks, and DoModal turns signals, posted closes, timers and messages into watched
 * descriptors. Each of them ends in a call on the dialog or a stored callback, and the dialog's
 * end quits the loop. Attach and SetMessages therefore come before DoModal.
 */
#include "programs/linux/HeadlessHost.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "programs/linux/PeriodicTimer.h"
#include "programs/linux/PostedEvent.h"
#include "text/OneLine.h"

namespace sentor {
namespace {

// Why the day's file took no line, from the error the failed append left.
std::string LogFault(int error) {
  switch (error) {
    case ELOOP: return "it is a symbolic link";
    case ENXIO: return "it is not a regular file";
    case EWOULDBLOCK: return "another writer holds it";
    default: return std::strerror(error);
  }
}

}  // namespace

// Written straight to the descriptors, not through stdio: nothing waits in a buffer of ours when
// the service manager collects the output.
HeadlessHost::HeadlessHost()
    : out_(STDOUT_FILENO),
      err_(STDERR_FILENO),
      echo_([this](std::string_view bytes) { return out_.TryWrite(bytes); },
            [this](std::uint64_t dropped) {
              return StreamLine(out_, Priority::Warning,
                                "sentor: " + std::to_string(dropped) +
                                    " log lines not shown here: standard output took nothing");
            }),
      notes_([this](std::string_view bytes) { return err_.TryWrite(bytes); },
             [this](std::uint64_t dropped) {
               return StreamLine(err_, Priority::Warning,
                                 "sentor: " + std::to_string(dropped) + " messages not shown here");
             }) {}

// One last try for what waits; a reader that still takes nothing gets nothing.
HeadlessHost::~HeadlessHost() {
  echo_.Flush();
  notes_.Flush();
}

void HeadlessHost::Attach(CSentorDlg& dlg) {
  EventLog& log = dlg.supervisor().log;
  // Both callbacks capture this host, so the log must not call them once the host is gone.
  log.SetEcho([this](std::string_view line, bool isError) {
    echo_.Write(StreamLine(out_, isError ? Priority::Error : Priority::Info, line));
  });
  log.SetFaultNote([this](const EventLog::Fault& fault) {
    if (fault.begins) {
      // errno is turned into text first, before building the message can overwrite it. This relies
      // on the log calling the note straight after the failed append.
      const std::string why = LogFault(errno);
      notes_.Write(StreamLine(err_, Priority::Error,
                              "sentor: cannot write the log file " + OneLine(fault.path) + " (" + why +
                                  "): its lines are lost until it can"));
    } else {
      notes_.Write(StreamLine(err_, Priority::Info,
                              "sentor: the log file " + OneLine(fault.path) + " is written again (" +
                                  std::to_string(fault.lost) + " lines lost)"));
    }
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
    StartupNote(Priority::Error,
                std::string("sentor: cannot wait for SIGINT and SIGTERM: ") + std::strerror(errno));
    return false;
  }
  PostedEvent closeRequest;
  // A posted close only marks the descriptor; OnClose runs later from the loop, not inside the
  // code that asked for it.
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
  // The view's list is read once, so a timer has to be started by the end of OnInitDialog to be
  // served here.
  for (const auto& [id, period] : view_.timers) {
    auto timer = std::make_unique<PeriodicTimer>(period);
    if (!*timer) continue;
    // The handler keeps the plain pointer, which stays valid when the unique_ptr moves into the
    // vector.
    PeriodicTimer* t = timer.get();
    loop_.Watch(t->get(), [t, &dlg, id = id] {
      // Expirations that piled up while another handler ran give a single OnTimer call.
      if (t->Expirations() != 0) dlg.OnTimer(id);
    });
    timers.push_back(std::move(timer));
  }
  PeriodicTimer housekeeping(1000);
  if (housekeeping) {
    loop_.Watch(housekeeping.get(), [this, &housekeeping] {
      if (housekeeping.Expirations() == 0) return;
      if (everySecond_) everySecond_();
      echo_.Flush();
      notes_.Flush();
    });
  }
  if (messageFd_ >= 0 && onMessages_) loop_.Watch(messageFd_, onMessages_);

  // A dialog that closed during OnInitDialog must not enter the loop: Run clears the quit flag
  // first, so a Quit made before it would be lost and the wait would go on.
  const bool ran = dlg.closed() || loop_.Run();
  // Should the wait itself fail, the worker is still stopped before the dialog goes.
  if (!dlg.closed()) dlg.OnClose();

  // The handlers hold references to locals of this call, so they leave the loop before those
  // locals die. Unwatching a descriptor that was not watched, such as -1, does nothing.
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
