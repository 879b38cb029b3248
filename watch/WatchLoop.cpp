#include "watch/WatchLoop.h"

#include <algorithm>
#include <mutex>

#include "log/LogTexts.h"
#include "text/OneLine.h"

namespace sentor {
namespace {

constexpr std::uint32_t kPassSleepMs = 1000;
constexpr std::uint32_t kEnumerationRetryMs = 100;
constexpr std::uint32_t kPingTimeoutMs = 500;
constexpr std::uint32_t kShortcutMinTimeoutMs = 3000;
constexpr std::uint32_t kShortcutDelayMs = 2000;
constexpr std::uint32_t kRuntimeAliveGraceMs = 60000;
constexpr std::uint32_t kWebAliveGraceMs = 10000;

constexpr const char* kWerFault = "WerFault.exe";
constexpr const char* kPopupMarker = "VORAN";

constexpr int kError = 1;
constexpr int kReport = 0;

// The log's texts, from its table.
constexpr std::string_view kMsgLowMemory = LogFormat(LogId::ProcessListUnreadable);
constexpr std::string_view kMsgVanished = LogFormat(LogId::RuntimeVanished);
constexpr std::string_view kMsgLastLaunch = LogFormat(LogId::LastLaunch);
constexpr std::string_view kMsgHung = LogFormat(LogId::KilledHung);
constexpr std::string_view kMsgNoWindow = LogFormat(LogId::KilledNoWindow);
constexpr std::string_view kMsgNewDump = LogFormat(LogId::KilledDump);
constexpr std::string_view kMsgFirstAlive = LogFormat(LogId::FirstAlive);
constexpr std::string_view kMsgDumpSignal = LogFormat(LogId::KilledDumpNotice);
constexpr std::string_view kMsgAliveSilent = LogFormat(LogId::KilledAliveSilent);
constexpr std::string_view kMsgFirstWebAlive = LogFormat(LogId::FirstWebAlive);
constexpr std::string_view kMsgWebSilent = LogFormat(LogId::KilledWebSilent);
constexpr std::string_view kMsgPopupPaused = LogFormat(LogId::PopupPaused);
constexpr std::string_view kMsgPopupRemoved = LogFormat(LogId::PopupRemoved);
constexpr std::string_view kMsgPopupNotRemoved = LogFormat(LogId::PopupNotRemoved);
constexpr std::string_view kMsgPopupNoTitle = LogFormat(LogId::PopupNoTitle);
constexpr std::string_view kMsgPopupNoWindow = LogFormat(LogId::PopupNoWindow);
// The reason a refused launch gives when the system gives none.
constexpr std::string_view kMsgUnknownReason = "원인 미상";

std::string MemoryMessage(std::uint32_t load, int threshold) {
  return ComposeLog(LogId::KilledMemory, {std::to_string(load), std::to_string(threshold)});
}

// MakeUpper and Find on the title; only ASCII letters can fold onto the ASCII marker.
bool MentionsRuntime(const std::string& title) {
  std::string upper = title;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper.find(kPopupMarker) != std::string::npos;
}

}  // namespace

WatchLoop::WatchLoop(Supervisor& supervisor)
    : sup_(supervisor),
      state_(supervisor.state),
      processes_(supervisor.platform.processes),
      clock_(supervisor.platform.clock) {}

void WatchLoop::Log(std::string_view message, int isError) { sup_.WriteLog(message, isError); }

void WatchLoop::RunPass() {
  const std::uint32_t sleepMs = Pass();
  state_.m_nPassCount.fetch_add(1);
  clock_.Sleep(sleepMs);
}

std::uint32_t WatchLoop::Pass() {
  const ProcessListHold hold(processes_);
  const int found = processes_.FindProcessByName(g_strTargetProcess);
  if (found == -1) {
    // Nothing of the pass can be judged; previousPid keeps the last known state, so a vanish
    // in the meantime is seen on the first pass that succeeds again.
    state_.SetFaultCode(FAULT_PID_SEARCH);
    Log(kMsgLowMemory, kError);
    return kEnumerationRetryMs;
  }
  const ProcessId pid = found != 0 ? static_cast<ProcessId>(found)
                                   : processes_.FindProcessBySnapshot(g_strTargetProcess);
  state_.m_counters.runtimeUp.store(pid != 0 ? 1 : 0);
  if (pid == 0) {
    RuntimeAbsent();
  } else {
    RuntimePresent(pid);
  }
  PopupStep();
  TellPassedOver();
  previousPid_ = pid;
  return kPassSleepMs;
}

void WatchLoop::RuntimeAbsent() {
  const bool paused = state_.m_bPause.load() != 0;
  if (previousPid_ != 0) Vanish(paused);
  if (paused) {
    state_.ResetWatchTimers();
    sup_.backoff.Reset(sup_);
    return;
  }
  RestartRule();
}

void WatchLoop::Vanish(bool paused) {
  state_.SetRunState(RUN_WAITING);
  state_.ClearSeenDumps();
  Log(kMsgVanished, kReport);
  state_.m_tLastStop.store(clock_.Now());
  if (paused) return;
  const std::uint32_t timeoutMs = state_.TimeoutMs();
  if (timeoutMs < kShortcutMinTimeoutMs) return;
  // Dates the last response back so that the restart rule fires 2000 ms from now.
  std::lock_guard hold(state_.m_csState);
  state_.m_dwLastResponseTick = clock_.GetTickCount() - timeoutMs + kShortcutDelayMs;
}

void WatchLoop::RestartRule() {
  const Tick lastResponse = state_.LastResponseTick();
  const std::uint32_t timeoutMs = state_.TimeoutMs();
  const Tick nowTick = clock_.GetTickCount();
  int count = state_.m_nRestartCount.load();
  if (TickDiff(nowTick, lastResponse) <= timeoutMs) return;
  if (count >= kRestartBudget) {
    if (!sup_.backoff.BudgetSpent(sup_, nowTick)) return;
    count = 0;
  } else if (sup_.backoff.waiting()) {
    sup_.backoff.Reset(sup_);  // the operator's pause gave the budget back meanwhile
  }

  if (count == kRestartBudget - 1) {
    Log(kMsgLastLaunch, kReport);
  } else {
    Log(ComposeLog(LogId::Launch, {std::to_string(count + 1)}), kReport);
  }
  const std::string launchPath =
      state_.m_strInstallPath + sup_.platform.files.Separator() + g_strTargetProcess;
  std::string refusal;
  if (processes_.LaunchProgram(launchPath, refusal) != 0) {
    state_.SetFaultCode(FAULT_RESTARTED);
    state_.m_nRestartCount.fetch_add(1);
    state_.m_counters.launches.fetch_add(1);
    refusalReported_ = false;
  } else {
    state_.SetFaultCode(FAULT_LAUNCH_FAILED);
    if (!refusalReported_) {
      refusalReported_ = true;
      Log(ComposeLog(LogId::LaunchRefused,
                     {refusal.empty() ? std::string(kMsgUnknownReason) : OneLine(refusal)}),
          kError);
    }
  }
  // A runtime that still does not show up is launched again one full time-out later.
  state_.ResetWatchTimers();
}

void WatchLoop::RuntimePresent(ProcessId pid) {
  const bool firstSight = previousPid_ == 0;
  if (firstSight) {
    if (processes_.FoundRunning(pid))
      Log(ComposeLog(LogId::RuntimeAdopted, {std::to_string(pid)}), kReport);
    FirstSight();
  }
  if (state_.m_bPause.load() != 0) {
    state_.ResetWatchTimers();
    sup_.backoff.Reset(sup_);
    return;
  }
  if (firstSight) state_.SetRunState(RUN_WATCHING);
  const Tick passTick = PingRules(pid);
  // On the pass of first sight the dumps already present were just recorded as seen.
  if (!firstSight) DumpAndMemoryRules(pid);
  RuntimeAliveWatch(pid, passTick);
  WebAliveWatch(passTick);
}

void WatchLoop::FirstSight() {
  state_.ResetWatchTimers();
  state_.ResetDelayStats();
  sup_.ScanDumpFiles(0);
  state_.m_tLastStart.store(clock_.Now());
  uncheckedReported_ = false;
}

Tick WatchLoop::PingRules(ProcessId pid) {
  const TopWindow top = processes_.FindTopWindow(pid);
  const Tick passTick = clock_.GetTickCount();
  if (!top.cannotJudge.empty()) {
    WindowUnchecked(top.cannotJudge);
    return passTick;
  }
  if (top.window == 0) {
    if (ResponseOverdue(passTick)) {
      Kill(pid, KillRule::NoWindow, kMsgNoWindow, LineOrder::LineThenKill);
    }
    return passTick;
  }
  const Ping ping = processes_.PingWindow(top.window, kPingTimeoutMs);
  switch (ping.result) {
    case PingResult::Answered: {
      const std::uint32_t pingDelay = TickDiff(clock_.GetTickCount(), passTick);
      std::lock_guard hold(state_.m_csState);
      if (pingDelay < state_.m_dwMinDelay) state_.m_dwMinDelay = pingDelay;
      if (pingDelay > state_.m_dwMaxDelay) state_.m_dwMaxDelay = pingDelay;
      state_.m_dwLastResponseTick = clock_.GetTickCount();
      break;
    }
    case PingResult::NotAnswered:
      if (ResponseOverdue(passTick)) {
        Kill(pid, KillRule::Hang, kMsgHung, LineOrder::LineThenKill);
      }
      break;
    case PingResult::CannotJudge:
      WindowUnchecked(ping.reason);
      break;
  }
  return passTick;
}

void WatchLoop::WindowUnchecked(const std::string& reason) {
  // Not knowing is not a fault: the hang time-out restarts, so a window that becomes checkable
  // again gets a full time-out before one missed answer can end the runtime.
  {
    std::lock_guard hold(state_.m_csState);
    state_.m_dwLastResponseTick = clock_.GetTickCount();
  }
  if (uncheckedReported_) return;
  uncheckedReported_ = true;
  Log(ComposeLog(LogId::WindowUnchecked, {OneLine(reason)}), kReport);
}

bool WatchLoop::ResponseOverdue(Tick passTick) {
  const Tick lastResponse = state_.LastResponseTick();
  return TickDiff(passTick, lastResponse) > state_.TimeoutMs();
}

void WatchLoop::DumpAndMemoryRules(ProcessId pid) {
  if (sup_.ScanDumpFiles(1) != 0) {
    Kill(pid, KillRule::Dump, kMsgNewDump, LineOrder::LineThenKill);
  }
  if (state_.m_bMemoryCheck.load() == 0) return;
  const std::uint32_t load = state_.m_nMemLoad.load();
  const int threshold = state_.m_nMemThreshold.load();
  // Unsigned, as the load is: a negative threshold from the settings file never fires.
  if (load > static_cast<std::uint32_t>(threshold)) {
    Kill(pid, KillRule::Memory, MemoryMessage(load, threshold), LineOrder::LineThenKill);
  }
}

void WatchLoop::RuntimeAliveWatch(ProcessId pid, Tick passTick) {
  const int signal = state_.m_nAliveSignal.exchange(0);
  const Tick aliveTick = state_.m_dwAliveTick.load();
  if (signal == 1) {
    if (aliveTick == 0) {
      Log(kMsgFirstAlive, kReport);
      state_.m_nInitialMemLoad.store(static_cast<int>(state_.m_nMemLoad.load()));
    } else {
      state_.m_nRestartCount.store(0);
      sup_.backoff.Reset(sup_);
    }
    state_.m_dwAliveTick.store(passTick);
  } else if (signal == -1) {
    Kill(pid, KillRule::DumpNotice, kMsgDumpSignal, LineOrder::KillThenLine);
  } else if (aliveTick != 0 &&
             TickDiff(passTick, aliveTick) > state_.TimeoutMs() + kRuntimeAliveGraceMs) {
    // The alive tick stays, so this repeats on every pass that still finds the runtime.
    Kill(pid, KillRule::Alive, kMsgAliveSilent, LineOrder::KillThenLine);
  }
}

void WatchLoop::WebAliveWatch(Tick passTick) {
  const int signal = state_.m_bWebAlive.exchange(0);
  const Tick webTick = state_.m_dwWebAliveTick.load();
  if (signal != 0) {
    if (webTick == 0) Log(kMsgFirstWebAlive, kReport);
    state_.m_dwWebAliveTick.store(passTick);
    return;
  }
  if (webTick == 0 || TickDiff(passTick, webTick) <= state_.TimeoutMs() + kWebAliveGraceMs) return;
  const ProcessId webPid = FindAnyWay(g_strWebServerProcess);
  if (webPid != 0) {
    Kill(webPid, KillRule::Web, kMsgWebSilent, LineOrder::KillThenLine);
  } else {
    Log(kMsgWebSilent, kError);
  }
  state_.m_dwWebAliveTick.store(0);
}

void WatchLoop::TellPassedOver() {
  for (const PassedOver& other : processes_.TakePassedOver()) {
    const std::string pid = std::to_string(other.pid);
    Log(other.otherUser
            ? ComposeLog(LogId::NotOursUser, {std::to_string(other.user), other.name, pid})
            : ComposeLog(LogId::NotOursImage,
                         {other.name, pid, other.image.empty() ? "?" : OneLine(other.image)}),
        kReport);
  }
}

void WatchLoop::PopupStep() {
  const std::vector<ProcessId> popups = processes_.FindEveryProcess(kWerFault);
  // A pop-up that is gone ends its episode.
  std::erase_if(werReported_, [&](ProcessId pid) {
    return std::find(popups.begin(), popups.end(), pid) == popups.end();
  });
  for (const ProcessId werPid : popups) Popup(werPid);
}

bool WatchLoop::werReported(ProcessId popup) const {
  return std::find(werReported_.begin(), werReported_.end(), popup) != werReported_.end();
}

void WatchLoop::Popup(ProcessId werPid) {
  const auto reportOnce = [&](std::string_view message, int isError) {
    if (werReported(werPid)) return;
    Log(message, isError);
    werReported_.push_back(werPid);
  };
  const TopWindow top = processes_.FindTopWindow(werPid);
  if (top.window == 0) return reportOnce(kMsgPopupNoWindow, kReport);
  const std::string title = processes_.GetWindowTitle(top.window);
  if (title.empty()) return reportOnce(kMsgPopupNoTitle, kReport);
  // A pop-up about another installation's runtime is another program's, whatever its title says.
  if (!MentionsRuntime(title) || processes_.AboutAnotherInstallation(werPid))
    return reportOnce(ComposeLog(LogId::PopupOther, {OneLine(title)}), kReport);
  if (state_.m_bPause.load() != 0) return reportOnce(kMsgPopupPaused, kError);
  // Logged whatever the latch says: each removal, and each pass on which removal fails.
  if (processes_.KillProcess(werPid) != 0) {
    state_.m_counters.popupsRemoved.fetch_add(1);
    Log(kMsgPopupRemoved, kError);
  } else {
    Log(kMsgPopupNotRemoved, kError);
    if (!werReported(werPid)) werReported_.push_back(werPid);
  }
}

// Counted and logged whether or not the kill lands, as the log line says: it is the rule's
// decision. Evidence comes first, so its line stands before the rule's line whatever the rule.
void WatchLoop::Kill(ProcessId pid, KillRule rule, std::string_view line, LineOrder order) {
  state_.m_counters.Kill(rule);
  // A capture may take seconds. A runtime that ended meanwhile has freed its process id for any
  // other program: only the runtime still found under it is killed.
  const bool stillThere =
      !sup_.evidence.BeforeKill(sup_, pid, rule) || FindAnyWay(g_strTargetProcess) == pid;
  if (order == LineOrder::LineThenKill) Log(line, kError);
  if (stillThere && !sup_.closeGrace.CloseThenKill(sup_, pid, rule)) processes_.KillProcess(pid);
  if (order == LineOrder::KillThenLine) Log(line, kError);
}

// The module-based search first; a process list it cannot read is no error here, the snapshot
// answers instead.
ProcessId WatchLoop::FindAnyWay(const char* name) {
  const int found = processes_.FindProcessByName(name);
  if (found > 0) return static_cast<ProcessId>(found);
  return processes_.FindProcessBySnapshot(name);
}

int WatchThreadProc(Supervisor& supervisor) {
  WatchLoop loop(supervisor);
  while (supervisor.state.m_bRunThread.load() != 0) loop.RunPass();
  supervisor.state.m_bRunThread.store(1);
  return 0;
}

}  // namespace sentor
