#pragma once
// The five process services and the two window operations the supervision loop relies on.
// Names are UTF-8; comparisons of image names ignore ASCII letter case and match whole names only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace sentor {

// Result of a window search. Windows always knows; an X11 desktop may not (no display reachable):
// then `cannotJudge` says why, and the caller must neither call the process hung nor windowless.
struct TopWindow {
  WindowId window = 0;        // 0 = the process owns no top-level window
  std::string cannotJudge;    // non-empty: the windows of the process cannot be checked, and why
};

enum class PingResult {
  Answered,     // the window's thread handled the probe in time
  NotAnswered,  // time-out or failure
  CannotJudge,  // the window cannot be probed at all (no ping protocol, display gone)
};

struct Ping {
  PingResult result = PingResult::NotAnswered;
  std::string reason;  // with CannotJudge: why
};

// A program that was asked to end. It holds the very process that was asked (a pidfd, a process
// handle) until it goes, so that neither the look nor the kill can reach a later process given
// the same id.
class ClosingProcess {
 public:
  virtual ~ClosingProcess() = default;
  // Whether it has ended.
  virtual bool Ended() = 0;
  // Hard termination, as KillProcess: 1 when it could be made (then after the 500 ms pause).
  virtual int Kill() = 0;
};

// A process that bears the name of one of the installation's programs but is not the
// installation's, and why.
struct PassedOver {
  ProcessId pid = 0;
  std::string name;        // the program's name
  bool otherUser = false;  // runs as another user; else it runs another file
  std::uint32_t user = 0;  // with otherUser: whom it runs as
  std::string image;       // else: what it runs, as far as it can be told
};

class ProcessServices {
 public:
  virtual ~ProcessServices() = default;

  // First process whose executable's module name matches; 0 when none (or name is null);
  // -1 when the process list cannot be read. At most 1024 processes are examined.
  virtual int FindProcessByName(const char* name) = 0;

  // First process whose executable name in a process snapshot matches; 0 when none.
  virtual ProcessId FindProcessBySnapshot(const char* name) = 0;

  // Every process either search finds: those of FindProcessByName in its order, then those only
  // FindProcessBySnapshot finds, in its order. Empty when none (or name is null).
  virtual std::vector<ProcessId> FindEveryProcess(const char* name) = 0;

  // Names one program of the installation Sentor supervises (the runtime, the web server); call
  // it for each before the worker starts. From then on the searches for `image` find only a
  // process that is this installation's: one Sentor launched, for as long as it runs, or one that
  // runs as Sentor's user (root's Sentor: root or the installation folder's owner) and whose image
  // is the installation's file `image` itself (Windows: also in Sentor's session).
  virtual void OwnInstallation(const std::string& folder, const char* image) {
    (void)folder;
    (void)image;
  }

  // Whether an error-report pop-up is provably about another installation's runtime: its command
  // line names the process it reports ("-p PID", as WerFault.exe is started), and that process
  // is a runtime that is not this installation's. False when that cannot be told.
  virtual bool AboutAnotherInstallation(ProcessId popup) {
    (void)popup;
    return false;
  }

  // Whether `pid`, found by a search, is a process this Sentor did not launch (one that ran
  // before it started, or was started by hand): it is taken over, and that is said. False when
  // it cannot be told.
  virtual bool FoundRunning(ProcessId pid) {
    (void)pid;
    return false;
  }

  // The processes under the name of one of the installation's programs that searches of the
  // held process list passed over as not this installation's since the last call: each process
  // once while it runs. Call it while holding the list.
  virtual std::vector<PassedOver> TakePassedOver() { return {}; }

  // From Hold to Release (one supervision pass) the searches may share one reading of the process
  // list instead of reading it each; outside, every search reads afresh. See ProcessListHold.
  virtual void HoldProcessList() {}
  virtual void ReleaseProcessList() {}

  // A top-level window owned by the process: the last one found.
  virtual TopWindow FindTopWindow(ProcessId pid) = 0;

  // Probes the window (SendMessageTimeoutW with WM_NULL, SMTO_NORMAL).
  virtual Ping PingWindow(WindowId window, std::uint32_t timeoutMs) = 0;

  // The window's title, at most 255 UTF-16 units; empty when there is none or it cannot be read.
  virtual std::string GetWindowTitle(WindowId window) = 0;

  // Starts the program with no arguments (on Linux: in its own folder, a Windows program through
  // Wine); non-zero on success. On failure `refusal` says why, with the system's name for the
  // error.
  virtual int LaunchProgram(const std::string& path, std::string& refusal) = 0;

  // Hard termination. 1 when the process could be opened for it (then the caller has paused
  // 500 ms); 0 at once when it cannot (gone, pid 0, no right).
  virtual int KillProcess(ProcessId pid) = 0;

  // Asks the process to end as its platform asks (Linux: SIGTERM; Windows: WM_CLOSE to its
  // top-level windows) and returns at once. Null when it cannot be asked, and `why` says why; the
  // caller then kills it.
  virtual std::unique_ptr<ClosingProcess> AskToClose(ProcessId pid, std::string& why) {
    (void)pid;
    why = "not supported";
    return nullptr;
  }
};

// One supervision pass's hold on the process list.
class ProcessListHold {
 public:
  explicit ProcessListHold(ProcessServices& services) : services_(services) {
    services_.HoldProcessList();
  }
  ~ProcessListHold() { services_.ReleaseProcessList(); }
  ProcessListHold(const ProcessListHold&) = delete;
  ProcessListHold& operator=(const ProcessListHold&) = delete;

 private:
  ProcessServices& services_;
};

}  // namespace sentor
