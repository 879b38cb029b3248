#pragma once
// A close request before the kill, opt-in (--close-grace=SECONDS). The memory rule and the web
// server's silence end programs that still run and may be writing their data: with the option
// Sentor first asks the program to end (SIGTERM on Linux, WM_CLOSE to its windows on Windows),
// waits up to SECONDS on the worker, and kills only a program still there. The other rules kill at
// once: a hung or broken program cannot close itself. Off, it does nothing at all.
#include <cstdint>

#include "platform/Types.h"
#include "watch/SupervisionCounters.h"

namespace sentor {

class Supervisor;

struct CloseGraceSettings {
  std::uint32_t seconds = 0;  // 0: off (the default)

  bool on() const { return seconds != 0; }
};

// The rules whose kill a close request goes before.
bool RuleAsksFirst(KillRule rule);

class CloseGrace {
 public:
  // Before the worker starts.
  void Configure(CloseGraceSettings settings) { settings_ = settings; }
  const CloseGraceSettings& settings() const { return settings_; }

  // On the worker, in place of the kill of `pid` under `rule`: false when the kill is not its to
  // make (off, or a rule that kills at once); otherwise it asks, waits and kills as needed, says
  // in the log which happened, and returns true. The wait ends early when the worker is asked to
  // stop (the kill then follows at once), and tells the service watchdog that the worker is at
  // work once a step.
  bool CloseThenKill(Supervisor& sup, ProcessId pid, KillRule rule);

 private:
  CloseGraceSettings settings_;
};

}  // namespace sentor
