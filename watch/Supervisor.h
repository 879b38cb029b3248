#pragma once
// The object both threads work on: the shared state, the platform, and the log. The dialog owns
// one; the worker gets it as its only argument.
#include <string_view>

#include "log/EventLog.h"
#include "platform/Platform.h"
#include "watch/BackoffPolicy.h"
#include "watch/CloseGrace.h"
#include "watch/EvidenceKeeper.h"
#include "watch/SupervisionState.h"

namespace sentor {

// Image name of the supervised runtime.
extern const char* const g_strTargetProcess;
// Image name of the runtime's web server, of the same installation.
extern const char* const g_strWebServerProcess;

class Supervisor {
 public:
  explicit Supervisor(Platform& platform);
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  Platform& platform;
  SupervisionState state;
  EventLog log;
  EvidenceKeeper evidence;
  BackoffPolicy backoff;
  CloseGrace closeGrace;

  // One line in the day's log; on failure the fault code becomes FAULT_LOG_FILE. Callable from
  // either thread, also while holding m_csState (the log's own lock is always taken inside it).
  void WriteLog(std::string_view message, int isError);

  // Records dump files not seen before; 1 when one of them is less than 60 s old. With `report`
  // each fresh file is logged. Holds m_csState for the whole scan.
  int ScanDumpFiles(int report);
};

}  // namespace sentor
