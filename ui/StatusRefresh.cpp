/*
 * Builds the Korean texts of the main window's display lines and writes them to the view on each
 * refresh. One pass reads the memory figures, merges the successful ones into a kept copy, checks
 * Sentor's own size, then handles the half-hour log entry, the status line and the run history.
 * The two memory lines are written after every successful query, while status and run history are
 * written only when the values behind them differ from those last shown. The formatting functions
 * take plain values, so the status replies build the same wording from a snapshot.
 */
#include "ui/StatusRefresh.h"

#include <ctime>
#include <mutex>

#include "log/FormatTime.h"
#include "log/LogTexts.h"
#include "ui/resource.h"

namespace sentor {
namespace {

std::string U(std::uint32_t v) { return std::to_string(v); }
std::string D(int v) { return std::to_string(v); }

}  // namespace

// With a load of 42, an initial load of 30 and 6800 of 16000 MB used while alive messages are
// watched, this gives "사용율 (감시중) : 42% (초기 30%) [사용 6800MB / 전체 16000MB]". Without a first alive
// message the "초기" part is left out.
std::string FormatMemoryLine(bool memoryCheck, std::uint32_t load, bool aliveStarted,
                             int initialLoad, std::uint32_t usedMb, std::uint32_t totalMb) {
  std::string text = "사용율 (";
  text += memoryCheck ? "감시중" : "미감시";
  text += ") : " + U(load) + "%";
  if (aliveStarted) text += " (초기 " + D(initialLoad) + "%)";
  text += " [사용 " + U(usedMb) + "MB / 전체 " + U(totalMb) + "MB]";
  return text;
}

std::string FormatOwnMemoryCaption(std::uint32_t own) {
  return "시스템 메모리 현황 (Sentor.exe 사용 메모리 : " + U(own) + " MB)";
}

std::string FormatOwnMemoryOverrun(std::uint32_t own) {
  return ComposeLog(LogId::OwnMemoryOverrun, {U(own)});
}

std::string FormatHalfHourLine(std::uint32_t load, std::uint32_t usedMb, std::uint32_t totalMb,
                               std::uint32_t own) {
  return ComposeLog(LogId::MemoryFigures, {U(load), U(usedMb), U(totalMb), U(own)});
}

const char* ModeWord(bool paused, bool aliveStarted) {
  return paused ? "[PAUSED]" : aliveStarted ? "[MONITORING]" : "[Monitoring]";
}

// `runState` and `faultCode` index the name tables directly, so callers must pass values that have
// an entry there.
std::string FormatStatusLine(bool paused, bool aliveStarted, int runState, int faultCode,
                             std::uint32_t maxDelay, int restartCount) {
  std::string text = ModeWord(paused, aliveStarted);
  text += " ";
  text += g_pszRunStateNames[runState];
  text += " (최대 응답지연 : " + U(maxDelay) + " mSec., ";
  text += g_pszFaultCodeNames[faultCode];
  if (faultCode == FAULT_RESTARTED) text += " " + D(restartCount) + "회";
  // The trailing space separates the line from the bracketed notes that WithInboundSocket and
  // WithBackoff append.
  text += ") ";
  return text;
}

std::string CurrentStatusLine(SupervisionState& s) {
  std::uint32_t maxDelay = 0;
  {
    // Only the delay is copied under the lock; it is released before the text is built.
    std::lock_guard hold(s.m_csState);
    maxDelay = s.m_dwMaxDelay;
  }
  return FormatStatusLine(s.m_bPause.load() != 0, s.m_dwAliveTick.load() != 0, s.RunState(),
                          s.FaultCode(), maxDelay, s.m_nRestartCount.load());
}

std::string WithInboundSocket(std::string statusLine, bool inboundUp) {
  if (!inboundUp) statusLine += "[메시지 소켓 없음]";
  return statusLine;
}

std::string WithBackoff(std::string statusLine, const std::string& untilText) {
  if (!untilText.empty()) statusLine += "[재실행 대기 : 다음 시도 " + untilText + "]";
  return statusLine;
}

namespace {

// When the wait after a spent launch budget ends, as the status line shows it; empty while none
// runs.
std::string BackoffUntilText(SupervisionState& s, Clock& clock) {
  // The seconds decide whether a wait is running, not the end time; the empty result makes
  // WithBackoff add nothing.
  if (s.m_nBackoffSeconds.load() == 0) return {};
  return FormatTime(clock, kRunHistoryTimeFormat, s.m_tBackoffUntil.load());
}

}  // namespace

std::string FormatRunHistory(Time64 start, Time64 stop, const std::string& startText,
                             const std::string& stopText) {
  // The larger time goes last: start 100 and stop 200 put the stop second. Equal times, such as
  // two zeros, take the other form with the start second.
  if (start < stop) {
    return "VORAN 운전 현황 (최근기동=[" + startText + "]    최근정지=[" + stopText + "])";
  }
  return "VORAN 운전 현황 (최근정지=[" + stopText + "]    최근기동=[" + startText + "])";
}

void StatusRefresh::Run(DialogView& view) {
  // `m` holds this pass's figures only, and a query that fails leaves its half marked unknown.
  Memory m = SystemMemoryLine(view);
  OwnMemoryCaption(view, m);
  // The two halves are merged separately, so a failure of one query neither erases its last good
  // figures nor holds back the other's.
  if (m.systemKnown) {
    lastMemory_.systemKnown = true;
    lastMemory_.load = m.load;
    lastMemory_.used = m.used;
    lastMemory_.total = m.total;
  }
  if (m.ownKnown) {
    lastMemory_.ownKnown = true;
    lastMemory_.own = m.own;
  }
  // The limit itself is still allowed: 100 passes and 101 logs the overrun and asks for the close.
  // The close is only posted, so the rest of this pass still runs.
  if (m.ownKnown && m.own > kOwnMemoryLimit) {
    sup_.WriteLog(FormatOwnMemoryOverrun(m.own), 1);
    view.PostClose();
  }
  // This takes `m` rather than lastMemory_, so the log never presents figures kept from an earlier
  // pass as current.
  HalfHourLine(m);
  StatusLine(view);
  RunHistoryLine(view);
}

// A failed query leaves the line and the published load as they were: the loop's memory rule
// keeps acting on the last figure that was really read, and no invented figure reaches the screen.
StatusRefresh::Memory StatusRefresh::SystemMemoryLine(DialogView& view) {
  Memory m;
  MemoryStatus status;
  if (!sup_.platform.system.GetMemoryStatus(status)) return m;
  m.systemKnown = true;
  m.total = static_cast<std::uint32_t>(status.totalPhys >> 20);
  const auto avail = static_cast<std::uint32_t>(status.availPhys >> 20);
  // Both operands are already cut to whole megabytes, so used and available add up exactly to the
  // total shown.
  m.used = m.total - avail;
  m.load = status.load;
  SupervisionState& s = sup_.state;
  view.SetText(IDC_MEMORY_STATUS,
               FormatMemoryLine(s.m_bMemoryCheck.load() != 0, m.load, s.m_dwAliveTick.load() != 0,
                                s.m_nInitialMemLoad.load(), m.used, m.total));
  s.m_nMemLoad.store(m.load);
  return m;
}

// A failed query is never taken for an overrun: the caption stays and the guard does not fire.
void StatusRefresh::OwnMemoryCaption(DialogView& view, Memory& m) {
  std::uint64_t bytes = 0;
  if (!sup_.platform.system.GetOwnWorkingSet(bytes)) return;
  m.ownKnown = true;
  // The divisor is 1,024,000 in all, not 1,048,576: 104,857,600 bytes count as 102, which is
  // already over kOwnMemoryLimit.
  m.own = static_cast<std::uint32_t>(bytes / 1000 / 1024);
  view.SetText(IDC_PROCESS_MEMORY, FormatOwnMemoryCaption(m.own));
}

void StatusRefresh::HalfHourLine(const Memory& m) {
  Clock& clock = sup_.platform.clock;
  std::tm local{};
  // A failed time conversion gives -1, and -1 % 30 is -1 in C++, so it counts as a minute outside
  // the half hour.
  const int minute = clock.ToLocalTime(clock.Now(), local) ? local.tm_min : -1;
  if (minute % 30 != 0) {
    // Leaving minute 0 or 30 rearms the flag; within such a minute it holds the once-a-second
    // refresh to one line.
    halfHourLogged_ = false;
    return;
  }
  // Without both figures the line would carry invented numbers; a later tick of the same minute
  // may still write it.
  if (halfHourLogged_ || !m.systemKnown || !m.ownKnown) return;
  sup_.WriteLog(FormatHalfHourLine(m.load, m.used, m.total, m.own), 0);
  halfHourLogged_ = true;
}

void StatusRefresh::StatusLine(DialogView& view) {
  SupervisionState& s = sup_.state;
  const int runState = s.RunState();
  const int faultCode = s.FaultCode();
  std::uint32_t minDelay = 0;
  std::uint32_t maxDelay = 0;
  {
    // Both delays are copied under one lock so that they belong to the same moment.
    std::lock_guard hold(s.m_csState);
    minDelay = s.m_dwMinDelay;
    maxDelay = s.m_dwMaxDelay;
  }
  const Tick aliveTick = s.m_dwAliveTick.load();
  // The restart count is compared too: each relaunch after the first changes only the count, and
  // the line would otherwise keep showing the first one.
  const int restartCount = s.m_nRestartCount.load();
  const int inboundUp = s.m_counters.inboundSocketUp.load();
  // Zero stands for no wait, so the end of a wait also changes the compared value and the note
  // disappears from the line.
  const Time64 backoffUntil = s.m_nBackoffSeconds.load() != 0 ? s.m_tBackoffUntil.load() : 0;
  // The minimum delay is compared although the text does not contain it, so a change in it alone
  // rewrites the line.
  if (runState == shownRunState_ && minDelay == shownMinDelay_ && maxDelay == shownMaxDelay_ &&
      faultCode == shownFaultCode_ && aliveTick == shownAliveTick_ &&
      restartCount == shownRestartCount_ && inboundUp == shownInboundUp_ &&
      backoffUntil == shownBackoffUntil_) {
    return;
  }
  view.SetText(IDC_STATUS,
               WithBackoff(WithInboundSocket(FormatStatusLine(s.m_bPause.load() != 0,
                                                              aliveTick != 0, runState, faultCode,
                                                              maxDelay, restartCount),
                                             inboundUp != 0),
                           BackoffUntilText(s, sup_.platform.clock)));
  // The locals compared above are stored, not fresh reads, so a change that arrives during the
  // drawing is still noticed on the next pass.
  shownInboundUp_ = inboundUp;
  shownBackoffUntil_ = backoffUntil;
  shownMinDelay_ = minDelay;
  shownRunState_ = runState;
  shownFaultCode_ = faultCode;
  shownMaxDelay_ = maxDelay;
  shownAliveTick_ = aliveTick;
  shownRestartCount_ = restartCount;
}

void StatusRefresh::RunHistoryLine(DialogView& view) {
  SupervisionState& s = sup_.state;
  const Time64 start = s.m_tLastStart.load();
  const Time64 stop = s.m_tLastStop.load();
  // Both remembered times begin at 0, so the line keeps its existing text until a start or stop
  // time is set.
  if (start == shownStart_ && stop == shownStop_) return;
  shownStart_ = start;
  shownStop_ = stop;
  Clock& clock = sup_.platform.clock;
  view.SetText(IDC_RUN_HISTORY,
               FormatRunHistory(start, stop, FormatTime(clock, kRunHistoryTimeFormat, start),
                                FormatTime(clock, kRunHistoryTimeFormat, stop)));
}

}  // namespace sentor
