#pragma once
// The five process services and the two window operations the supervision loop relies on.
// Names are UTF-8; comparisons of image names ignore ASCII letter case and match whole names only.
#include <cstdint>
#include <string>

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

class ProcessServices {
 public:
  virtual ~ProcessServices() = default;

  // First process whose executable's module name matches; 0 when none (or name is null);
  // -1 when the process list cannot be read. At most 1024 processes are examined.
  virtual int FindProcessByName(const char* name) = 0;

  // First process whose executable name in a process snapshot matches; 0 when none.
  virtual ProcessId FindProcessBySnapshot(const char* name) = 0;

  // A top-level window owned by the process: the last one found.
  virtual TopWindow FindTopWindow(ProcessId pid) = 0;

  // Probes the window (SendMessageTimeoutW with WM_NULL, SMTO_NORMAL).
  virtual Ping PingWindow(WindowId window, std::uint32_t timeoutMs) = 0;

  // The window's title, at most 255 UTF-16 units; empty when there is none or it cannot be read.
  virtual std::string GetWindowTitle(WindowId window) = 0;

  // Starts the program with no arguments in Sentor's current directory; non-zero on success.
  virtual int LaunchProgram(const std::string& path) = 0;

  // Hard termination. 1 when the process could be opened for it (then the caller has paused
  // 500 ms); 0 at once when it cannot (gone, pid 0, no right).
  virtual int KillProcess(ProcessId pid) = 0;
};

}  // namespace sentor
