#include "watch/WatchLoop.h"

#include <algorithm>
#include <mutex>

#include "text/OneLine.h"

namespace sentor {
namespace {

constexpr std::uint32_t kPassSleepMs = 1000;
constexpr std::uint32_t kEnumerationRetryMs = 100;
constexpr std::uint32_t kPingTimeoutMs = 500;
constexpr std::uint32_t kShortcutMinTimeoutMs = 3000;
constexpr std::uint32_t kShortcutDelayMs = 2000;
constexpr int kRestartBudget = 5;
constexpr std::uint32_t kRuntimeAliveGraceMs = 60000;
constexpr std::uint32_t kWebAliveGraceMs = 10000;

constexpr const char* kWebServer = "WebServer.exe";
constexpr const char* kWerFault = "WerFault.exe";
constexpr const char* kPopupMarker = "VORAN";

constexpr int kError = 1;
constexpr int kReport = 0;

constexpr const char* kMsgLowMemory = "시스템 메모리 부족이 의심됩니다.";
constexpr const char* kMsgVanished = "VORAN 종료 감지됨";
constexpr const char* kMsgLaunchBefore =
    "지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 (";
constexpr const char* kMsgLaunchAfter = "회 째)";
constexpr const char* kMsgLastLaunch =
    "지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 마지막 시도 (무한 재실행 상황)";
constexpr const char* kMsgHung = "VORAN 무응답 감지 : 강제 종료 시도";
constexpr const char* kMsgNoWindow = "VORAN 실행환경 이상 상태 감지 : 강제 종료 시도";
constexpr const char* kMsgNewDump = "새 DUMP 파일 생성 감지 : 강제 종료 시도";
constexpr const char* kMsgFirstAlive =
    "VoranX.exe의 첫 Alive 메시지가 수신되었습니다. 수신 간격 감시(1분 이내 다음 alive 메시지가 "
    "수신되어야 함.)를 시작합니다.";
constexpr const char* kMsgDumpSignal =
    "VoranX.exe 가 dump 자료를 생성하였습니다. VoranX.exe를 강제 종료시킵니다.";
constexpr const char* kMsgAliveSilent =
    "1분 이상 Alive 메시지가 VoranX.exe로 부터 수신되지 않습니다. : 강제 종료 시도";
constexpr const char* kMsgFirstWebAlive =
    "WebServer.exe로 부터 첫 Alive 메시지가 수신되었습니다. 수신 간격 감시(10초 이내 다음 alive "
    "메시지가 수신되어야 함.)를 시작합니다.";
constexpr const char* kMsgWebSilent =
    "10초 이상 Alive 메시지가 WebServer.exe로 부터 수신되지 않습니다. : 강제 종료 시도";
constexpr const char* kMsgPopupPaused =
    "<Windows 문제 보고> 메시지 창이 열려 있음을 감지하였습니다. (PAUSE 모드 : 자동 제거 안함)";
constexpr const char* kMsgPopupRemoved =
    "<Windows 문제 보고> 메시지 창이 열려 있음을 감지하여 이것을 강제 제거합니다.";
constexpr const char* kMsgPopupNotRemoved =
    "<Windows 문제 보고> 메시지 창이 열려 있음을 감지하였으나, 이것을 제거하지 못했습니다.";
constexpr const char* kMsgPopupOther =
    " 프로그램에 문제가 있어 <Windows 문제 보고> 메시지 창이 팝업되었음을 감지했습니다.";
constexpr const char* kMsgPopupNoTitle =
    "<Windows 문제 보고> 메시지 창이 열렸으나, 원인 프로그램을 확인할 수 없습니다.";
constexpr const char* kMsgPopupNoWindow =
    "<Windows 문제 보고> 메시지 창이 열렸으나, 상세한 정보를 파악할 수 없습니다.";
// Said once per appearance of the runtime when its window cannot be probed (an X11 window without
// _NET_WM_PING, or no display): the hang and no-window rules then stand aside.
constexpr const char* kMsgUncheckedBefore = "VORAN 창의 응답 여부를 확인할 수 없습니다(";
constexpr const char* kMsgUncheckedAfter = "). 무응답 및 창 없음 감시를 하지 않습니다.";
// Said once per run of refused launches, with the system's reason; a launch that succeeds ends
// the run.
constexpr const char* kMsgLaunchRefusedBefore = "VORAN 자동 실행 실패(";
constexpr const char* kMsgLaunchRefusedAfter = "). 실행될 때까지 다시 알리지 않습니다.";
constexpr const char* kMsgUnknownReason = "원인 미상";

std::string MemoryMessage(std::uint32_t load, int threshold) {
  return "시스템 메모리 사용량(" + std::to_string(load) + "%) 한도(" + std::to_string(threshold) +
         "%) 초과 : 강제 종료 시도";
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

void WatchLoop::Log(const std::string& message, int isError) { sup_.WriteLog(message, isError); }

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
  previousPid_ = pid;
  return kPassSleepMs;
}

void WatchLoop::RuntimeAbsent() {
  const bool paused = state_.m_bPause.load() != 0;
  if (previousPid_ != 0) Vanish(paused);
  if (paused) {
    state_.ResetWatchTimers();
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
  const int count = state_.m_nRestartCount.load();
  if (TickDiff(nowTick, lastResponse) <= timeoutMs || count >= kRestartBudget) return;

  if (count == kRestartBudget - 1) {
    Log(kMsgLastLaunch, kReport);
  } else {
    Log(kMsgLaunchBefore + std::to_string(count + 1) + kMsgLaunchAfter, kReport);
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
      Log(kMsgLaunchRefusedBefore + (refusal.empty() ? kMsgUnknownReason : OneLine(refusal)) +
              kMsgLaunchRefusedAfter,
          kError);
    }
  }
  // A runtime that still does not show up is launched again one full time-out later.
  state_.ResetWatchTimers();
}

void WatchLoop::RuntimePresent(ProcessId pid) {
  const bool firstSight = previousPid_ == 0;
  if (firstSight) FirstSight();
  if (state_.m_bPause.load() != 0) {
    state_.ResetWatchTimers();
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
      Log(kMsgNoWindow, kError);
      Kill(pid, KillRule::NoWindow);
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
        Log(kMsgHung, kError);
        Kill(pid, KillRule::Hang);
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
  Log(kMsgUncheckedBefore + OneLine(reason) + kMsgUncheckedAfter, kReport);
}

bool WatchLoop::ResponseOverdue(Tick passTick) {
  const Tick lastResponse = state_.LastResponseTick();
  return TickDiff(passTick, lastResponse) > state_.TimeoutMs();
}

void WatchLoop::DumpAndMemoryRules(ProcessId pid) {
  if (sup_.ScanDumpFiles(1) != 0) {
    Log(kMsgNewDump, kError);
    Kill(pid, KillRule::Dump);
  }
  if (state_.m_bMemoryCheck.load() == 0) return;
  const std::uint32_t load = state_.m_nMemLoad.load();
  const int threshold = state_.m_nMemThreshold.load();
  // Unsigned, as the load is: a negative threshold from the settings file never fires.
  if (load > static_cast<std::uint32_t>(threshold)) {
    Log(MemoryMessage(load, threshold), kError);
    Kill(pid, KillRule::Memory);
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
    }
    state_.m_dwAliveTick.store(passTick);
  } else if (signal == -1) {
    Kill(pid, KillRule::DumpNotice);
    Log(kMsgDumpSignal, kError);
  } else if (aliveTick != 0 &&
             TickDiff(passTick, aliveTick) > state_.TimeoutMs() + kRuntimeAliveGraceMs) {
    // The alive tick stays, so this repeats on every pass that still finds the runtime.
    Kill(pid, KillRule::Alive);
    Log(kMsgAliveSilent, kError);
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
  const ProcessId webPid = FindAnyWay(kWebServer);
  if (webPid != 0) Kill(webPid, KillRule::Web);
  Log(kMsgWebSilent, kError);
  state_.m_dwWebAliveTick.store(0);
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
  const auto reportOnce = [&](const std::string& message, int isError) {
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
    return reportOnce(OneLine(title) + kMsgPopupOther, kReport);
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

// Counted whether or not the kill lands, as the log line says: it is the rule's decision.
void WatchLoop::Kill(ProcessId pid, KillRule rule) {
  state_.m_counters.Kill(rule);
  processes_.KillProcess(pid);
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
