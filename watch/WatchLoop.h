#pragma once
// The worker's supervision loop. A pass finds the runtime, applies the launch, hang, window,
// dump, memory and alive rules, then deals with error-report pop-ups; the thread runs passes
// until the stop handshake. WatchLoop runs one pass at a time so that tests can step it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "watch/Supervisor.h"

namespace sentor {

// Launches in a row after which Sentor launches no more: until a runtime sends a second alive
// message, or the operator pauses supervision.
inline constexpr int kRestartBudget = 5;

class WatchLoop {
 public:
  explicit WatchLoop(Supervisor& supervisor);

  // One pass and the sleep behind it (1000 ms, or 100 ms after a failed process enumeration).
  void RunPass();

  // What a pass hands to the next one.
  ProcessId previousPid() const { return previousPid_; }
  // Whether this error-report pop-up has been told about; it is told once while it stays.
  bool werReported(ProcessId popup) const;

 private:
  // The pass itself, holding one reading of the process list; the sleep that follows it.
  std::uint32_t Pass();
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
  // Says once of each process the searches passed over as another's.
  void TellPassedOver();
  void Popup(ProcessId werPid);
  ProcessId FindAnyWay(const char* name);
  // Each rule has always written its line either before its kill or after it.
  enum class LineOrder { LineThenKill, KillThenLine };
  void Kill(ProcessId pid, KillRule rule, std::string_view line, LineOrder order);
  void Log(std::string_view message, int isError);

  Supervisor& sup_;
  SupervisionState& state_;
  ProcessServices& processes_;
  Clock& clock_;

  ProcessId previousPid_ = 0;
  std::vector<ProcessId> werReported_;  // the pop-ups told about, while they stay
  // A launch was refused and that has been said; a successful launch clears it.
  bool refusalReported_ = false;
  // The window of this appearance of the runtime could not be checked, and that has been said.
  bool uncheckedReported_ = false;
};

// The worker thread's procedure: passes until m_bRunThread reads 0, then stores 1 and returns 0.
int WatchThreadProc(Supervisor& supervisor);

}  // namespace sentor
