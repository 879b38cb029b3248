#pragma once
// Everything a status reply or the metrics file tells, taken at one moment on the window's thread
// from the supervision state and the status refresh's memory figures.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Types.h"
#include "ui/StatusRefresh.h"
#include "watch/SupervisionCounters.h"
#include "watch/Supervisor.h"

namespace sentor {

struct StatusSnapshot {
  bool paused = false;
  bool aliveStarted = false;
  bool runtimeUp = false;
  int runState = RUN_WAITING;
  int faultCode = FAULT_NONE;
  int restartCount = 0;
  std::uint64_t passCount = 0;  // passes the worker has completed
  std::uint32_t maxDelayMs = 0;
  bool memoryCheck = false;
  int initialLoad = 0;
  MemoryFigures memory;
  std::optional<std::uint32_t> aliveAgeSeconds;  // none before the first alive message
  Tick aliveTick = 0;                            // of the pass that took it; 0 before
  Time64 lastStart = 0, lastStop = 0;
  std::string lastStartText, lastStopText;  // as the status panel shows them
  std::string installPath, projectPath;
  bool inboundSocketUp = true;    // the inbound messages have a socket to arrive at
  std::string inboundSocketDown;  // why not, while they have none

  std::uint64_t launches = 0;
  std::array<std::uint64_t, kKillRuleCount> kills{};
  std::uint64_t popupsRemoved = 0;
  std::uint64_t messagesRefused = 0;
  std::uint64_t logLinesLost = 0;
  std::uint64_t repliesDropped = 0;

  // Evidence before a kill; told only where it is switched on.
  bool evidenceOn = false;
  std::array<std::uint64_t, kEvidenceCountCount> evidence{};
  std::string lastEvidence;  // the last file written; empty before the first

  // Launching again after a spent budget; told only where it is switched on.
  bool backoffOn = false;
  std::uint32_t backoffSeconds = 0;  // the wait in progress; 0 while none is
  int backoffRound = 0;              // its number since the runtime last held
  Time64 backoffUntil = 0;           // when it ends, and the next launch is tried
  std::string backoffUntilText;      // that moment as the run history shows times
  std::uint64_t backoffRounds = 0;   // waits begun since Sentor started
};

StatusSnapshot TakeStatusSnapshot(Supervisor& supervisor, const MemoryFigures& memory);

}  // namespace sentor
