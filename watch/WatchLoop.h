#pragma once
// The worker's supervision loop. A pass finds the runtime, applies the launch, hang, window,
// dump, memory and alive rules, then deals with error-report pop-ups; the thread runs passes
// until the stop handshake. WatchLoop runs one pass at a time so that tests can step it.
#include <cstdint>
#include <string>

#include "platform/Types.h"
#include "watch/Supervisor.h"

namespace sentor {

class WatchLoop {
 public:
  explicit WatchLoop(Supervisor& supervisor);

  // One pass and the sleep behind it (1000 ms, or 100 ms after a failed process enumeration).
  void RunPass();

  // The two values a pass hands to the next one.
  ProcessId previousPid() const { return previousPid_; }
  int werReported() const { return werReported_; }

 private:
  void RuntimeAbsent();
  void Vanish(bool paused);
  void RestartRule();
  void RuntimePresent(ProcessId pid);
  void FirstSight();
  Tick PingRules(ProcessId pid);
  void WindowUnchecked(const std::string& reason);
  bool ResponseOverdue(Tick passTick);
  void DumpAndMemoryRules(ProcessId pid);
  void RuntimeAliveWatch(ProcessId pid, Tick passTick);
  void WebAliveWatch(Tick passTick);
  void PopupStep();
  ProcessId FindAnyWay(const char* name);
  void Kill(ProcessId pid, KillRule rule);
  void Log(const std::string& message, int isError);

  Supervisor& sup_;
  SupervisionState& state_;
  ProcessServices& processes_;
  Clock& clock_;

  ProcessId previousPid_ = 0;
  int werReported_ = 0;
  // The window of this appearance of the runtime could not be checked, and that has been said.
  bool uncheckedReported_ = false;
};

// The worker thread's procedure: passes until m_bRunThread reads 0, then stores 1 and returns 0.
int WatchThreadProc(Supervisor& supervisor);

}  // namespace sentor
