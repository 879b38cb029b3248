/*
 * Turns a spent launch budget into a timed wait and then a fresh budget. The call of BudgetSpent
 * that finds no wait begins one, later calls return false until it has run out, and the next
 * zeroes the restart count and returns true. round_ outlives each wait, so the next is longer,
 * until Reset clears it.
 */
#include "watch/BackoffPolicy.h"

#include "log/LogTexts.h"
#include "watch/Supervisor.h"
#include "watch/WatchLoop.h"

namespace sentor {

std::uint32_t BackoffWaitSeconds(const BackoffSettings& settings, int round) {
  std::uint32_t seconds = settings.firstSeconds;
  // With 30 first and a maximum of 100, round 3 goes 30, 60, 120 and returns 100.
  for (int i = 1; i < round && seconds < settings.maxSeconds; ++i) seconds *= 2;
  return seconds < settings.maxSeconds ? seconds : settings.maxSeconds;
}

bool BackoffPolicy::BudgetSpent(Supervisor& sup, Tick now) {
  if (!settings_.on()) return false;
  if (!waiting_) {
    ++round_;
    const std::uint32_t seconds = BackoffWaitSeconds(settings_, round_);
    waiting_ = true;
    since_ = now;
    waitMs_ = seconds * 1000;
    sup.state.m_counters.backoffRounds.fetch_add(1);
    Publish(sup, seconds);
    sup.WriteLog(ComposeLog(LogId::BackoffWait, {std::to_string(seconds), std::to_string(round_)}),
                 LogLevel(LogId::BackoffWait));
    return false;
  }
  if (TickDiff(now, since_) < waitMs_) return false;
  waiting_ = false;
  Publish(sup, 0);
  sup.state.m_nRestartCount.store(0);
  sup.WriteLog(ComposeLog(LogId::BackoffNewBudget,
                          {std::to_string(kRestartBudget), std::to_string(round_)}),
               LogLevel(LogId::BackoffNewBudget));
  return true;
}

void BackoffPolicy::Reset(Supervisor& sup) {
  if (round_ == 0 && !waiting_) return;
  round_ = 0;
  waiting_ = false;
  Publish(sup, 0);
}

void BackoffPolicy::Publish(Supervisor& sup, std::uint32_t seconds) {
  SupervisionState& s = sup.state;
  // Zero seconds publishes "no wait", while round_ itself keeps its count.
  s.m_nBackoffRound.store(seconds != 0 ? round_ : 0);
  s.m_tBackoffUntil.store(seconds != 0 ? sup.platform.clock.Now() + seconds : 0);
  s.m_nBackoffSeconds.store(seconds);
}

}  // namespace sentor
