/*
 * Wires the shared state and log to one platform, and turns a failed log append into a fault code
 * and a count.
 */
#include "watch/Supervisor.h"

namespace sentor {

const char* const g_strTargetProcess = "VoranX.exe";
const char* const g_strWebServerProcess = "WebServer.exe";

Supervisor::Supervisor(Platform& p) : platform(p), state(p.clock), log(p.clock, p.files) {}

void Supervisor::WriteLog(std::string_view message, int isError) {
  if (!log.Append(state.m_strInstallPath, message, isError != 0)) {
    // WriteLog returns nothing, so callers carry on without the line.
    state.SetFaultCode(FAULT_LOG_FILE);
    state.m_counters.logLinesLost.fetch_add(1);
  }
}

}  // namespace sentor
