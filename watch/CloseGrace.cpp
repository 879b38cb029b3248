/*
 * Lets a program end by itself before it is killed. CloseThenKill asks it to close, then polls on
 * the worker until the program has ended, the grace is over or the worker is told to stop. False
 * leaves the kill to the caller; true means it was dealt with here.
 */
#include "watch/CloseGrace.h"

#include <algorithm>
#include <memory>
#include <string>

#include "log/LogTexts.h"
#include "text/OneLine.h"
#include "watch/Supervisor.h"

namespace sentor {
namespace {

// How often the wait looks whether the program has ended: a fifth of a second costs nothing and
// keeps the line's figure and the stop handshake close to the truth.
constexpr std::uint32_t kStepMs = 200;

const char* ImageOf(KillRule rule) { return rule == KillRule::Web ? "WebServer.exe" : g_strTargetProcess; }

void Log(Supervisor& sup, LogId id, std::initializer_list<std::string_view> values) {
  sup.WriteLog(ComposeLog(id, values), LogLevel(id));
}

}  // namespace

bool RuleAsksFirst(KillRule rule) { return rule == KillRule::Memory || rule == KillRule::Web; }

bool CloseGrace::CloseThenKill(Supervisor& sup, ProcessId pid, KillRule rule) {
  if (!settings_.on() || !RuleAsksFirst(rule) || pid == 0) return false;
  ProcessServices& processes = sup.platform.processes;
  Clock& clock = sup.platform.clock;
  const std::string image = ImageOf(rule);
  std::string why;
  const std::unique_ptr<ClosingProcess> closing = processes.AskToClose(pid, why);
  if (!closing) {
    Log(sup, LogId::CloseNotAsked, {image, OneLine(why)});
    // Without a close request there is nothing to wait for, so the kill follows at once.
    processes.KillProcess(pid);
    return true;
  }
  const std::uint32_t graceMs = settings_.seconds * 1000;
  const Tick asked = clock.GetTickCount();
  while (true) {
    const std::uint32_t elapsed = TickDiff(clock.GetTickCount(), asked);
    if (closing->Ended()) {
      // Rounded up and at least 1: 1400 ms gives 2399 / 1000 = 2, and 0 ms gives 1.
      const std::uint32_t seconds = std::max<std::uint32_t>(1, (elapsed + 999) / 1000);
      Log(sup, LogId::CloseEndedItself, {image, std::to_string(seconds)});
      return true;
    }
    if (elapsed >= graceMs || sup.state.m_bRunThread.load() == 0) break;
    // elapsed is below graceMs here, so the subtraction cannot wrap; at 900 of 1000 ms the step is
    // 100.
    clock.Sleep(std::min(kStepMs, graceMs - elapsed));
    sup.state.m_nWorkerSteps.fetch_add(1);
  }
  closing->Kill();
  Log(sup, LogId::CloseGraceOver, {image, std::to_string(settings_.seconds)});
  return true;
}

}  // namespace sentor
