/*
 * Copies the supervision state, its counters and the caller's memory figures into one plain value
 * that the text and JSON replies are formatted from. Fields guarded by the state's lock are copied
 * together, and the atomics are loaded one by one afterwards. Formatting can then run without the
 * lock, but the counters need not all stem from the same instant.
 */
#include "ui/StatusSnapshot.h"

#include <mutex>

#include "log/FormatTime.h"

namespace sentor {

StatusSnapshot TakeStatusSnapshot(Supervisor& supervisor, const MemoryFigures& memory) {
  SupervisionState& s = supervisor.state;
  Clock& clock = supervisor.platform.clock;
  StatusSnapshot snap;
  {
    // Strings and numbers are copied in one short hold, so run state, fault and delay match each
    // other; time formatting stays outside it.
    std::lock_guard hold(s.m_csState);
    snap.runState = s.m_nRunState;
    snap.faultCode = s.m_nFaultCode;
    snap.maxDelayMs = s.m_dwMaxDelay;
    snap.projectPath = s.m_strProjectPath;
    snap.inboundSocketDown = s.m_strInboundDown;
  }
  snap.installPath = s.m_strInstallPath;
  snap.paused = s.m_bPause.load() != 0;
  // One load feeds the flag, the tick and the age, so they cannot contradict each other if the
  // tick changes meanwhile.
  const Tick aliveTick = s.m_dwAliveTick.load();
  snap.aliveStarted = aliveTick != 0;
  snap.aliveTick = aliveTick;
  // Without an alive tick the age stays empty, which the JSON reply writes as null instead of a
  // misleading 0.
  if (snap.aliveStarted) snap.aliveAgeSeconds = TickDiff(clock.GetTickCount(), aliveTick) / 1000;
  snap.restartCount = s.m_nRestartCount.load();
  snap.passCount = s.m_nPassCount.load();
  snap.memoryCheck = s.m_bMemoryCheck.load() != 0;
  snap.initialLoad = s.m_nInitialMemLoad.load();
  snap.memory = memory;
  snap.lastStart = s.m_tLastStart.load();
  snap.lastStop = s.m_tLastStop.load();
  snap.lastStartText = FormatTime(clock, kRunHistoryTimeFormat, snap.lastStart);
  snap.lastStopText = FormatTime(clock, kRunHistoryTimeFormat, snap.lastStop);

  const SupervisionCounters& c = s.m_counters;
  snap.runtimeUp = c.runtimeUp.load() != 0;
  snap.inboundSocketUp = c.inboundSocketUp.load() != 0;
  snap.launches = c.launches.load();
  // The index order must match kKillRuleNames, since the formatters pair names and counts by
  // position.
  for (std::size_t i = 0; i < kKillRuleCount; ++i) snap.kills[i] = c.kills[i].load();
  snap.popupsRemoved = c.popupsRemoved.load();
  snap.messagesRefused = c.messagesRefused.load();
  snap.logLinesLost = c.logLinesLost.load();
  snap.repliesDropped = c.repliesDropped.load();
  snap.evidenceOn = supervisor.evidence.settings().on();
  for (std::size_t i = 0; i < kEvidenceCountCount; ++i) snap.evidence[i] = c.evidence[i].load();
  snap.lastEvidence = supervisor.evidence.LastFile();
  snap.backoffOn = supervisor.backoff.settings().on();
  snap.backoffSeconds = s.m_nBackoffSeconds.load();
  snap.backoffRound = s.m_nBackoffRound.load();
  snap.backoffUntil = s.m_tBackoffUntil.load();
  // The text stays empty while no wait runs, whatever end time is still stored.
  if (snap.backoffSeconds != 0) {
    snap.backoffUntilText = FormatTime(clock, kRunHistoryTimeFormat, snap.backoffUntil);
  }
  snap.backoffRounds = c.backoffRounds.load();
  return snap;
}

}  // namespace sentor
