#pragma once
// Launching again after the launch budget, opt-in (--backoff=MAX_SECONDS). Without it a runtime
// that did not hold through five launches stays down until a runtime sends its second alive
// message or the operator pauses. With it, once a launch is due and the budget is spent, Sentor
// waits (30 s first, twice as long after each further spent budget, at most MAX_SECONDS) and then
// grants a new budget. A runtime that holds, or the operator's pause, returns the wait to 30 s.
// Off, it does nothing at all.
#include <cstdint>

#include "platform/Types.h"

namespace sentor {

class Supervisor;

struct BackoffSettings {
  std::uint32_t maxSeconds = 0;     // 0: off (the default)
  std::uint32_t firstSeconds = 30;  // the first wait; only a test hook shortens it

  bool on() const { return maxSeconds != 0; }
};

// The length of the wait numbered `round` (1 for the first): the first doubled round - 1 times,
// at most the maximum.
std::uint32_t BackoffWaitSeconds(const BackoffSettings& settings, int round);

class BackoffPolicy {
 public:
  // Before the worker starts.
  void Configure(BackoffSettings settings) { settings_ = settings; }
  const BackoffSettings& settings() const { return settings_; }

  // On the worker, when the restart rule has a launch due and the budget is spent. The first
  // call begins a wait and says so in the log; the first call after the wait has run out grants
  // a new budget (the restart count back to 0), says so, and returns true: the launch goes ahead.
  bool BudgetSpent(Supervisor& sup, Tick now);

  // On the worker, when the budget came back otherwise (a runtime that held, a pause): the next
  // spent budget waits the first length again.
  void Reset(Supervisor& sup);

  bool waiting() const { return waiting_; }

 private:
  void Publish(Supervisor& sup, std::uint32_t seconds);

  BackoffSettings settings_;
  int round_ = 0;  // waits begun since the runtime last held
  bool waiting_ = false;
  Tick since_ = 0;
  std::uint32_t waitMs_ = 0;
};

}  // namespace sentor
