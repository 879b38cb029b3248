#include "platform/linux/LinuxProcessServices.h"

#include "platform/linux/ProcessKill.h"
#include "platform/linux/ProcessLaunch.h"
#include "platform/linux/ProcessSearch.h"

namespace sentor {

int LinuxProcessServices::FindProcessByName(const char* name) {
  return FindProcessByNameIn(procRoot_.c_str(), name);
}

ProcessId LinuxProcessServices::FindProcessBySnapshot(const char* name) {
  return FindProcessBySnapshotIn(procRoot_.c_str(), name);
}

TopWindow LinuxProcessServices::FindTopWindow(ProcessId pid) { return windows_.FindTopWindow(pid); }

Ping LinuxProcessServices::PingWindow(WindowId window, std::uint32_t timeoutMs) {
  return windows_.PingWindow(window, timeoutMs);
}

std::string LinuxProcessServices::GetWindowTitle(WindowId window) {
  return windows_.GetWindowTitle(window);
}

int LinuxProcessServices::LaunchProgram(const std::string& path) {
  return LaunchDetached(path, reaper_);
}

int LinuxProcessServices::KillProcess(ProcessId pid) { return KillProcessHard(pid, clock_); }

}  // namespace sentor
