#pragma once
// platform/win32: the process and window services on PSAPI, Toolhelp, the window manager and the
// shell.
#include "platform/ProcessServices.h"

namespace sentor {

class Win32ProcessServices final : public ProcessServices {
 public:
  int FindProcessByName(const char* name) override;
  ProcessId FindProcessBySnapshot(const char* name) override;
  std::vector<ProcessId> FindEveryProcess(const char* name) override;
  TopWindow FindTopWindow(ProcessId pid) override;
  Ping PingWindow(WindowId window, std::uint32_t timeoutMs) override;
  std::string GetWindowTitle(WindowId window) override;
  int LaunchProgram(const std::string& path, std::string& refusal) override;
  int KillProcess(ProcessId pid) override;
};

}  // namespace sentor
