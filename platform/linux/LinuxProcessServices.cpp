#include "platform/linux/LinuxProcessServices.h"

namespace sentor {

int LinuxProcessServices::FindProcessByName(const char* name) {
  if (name == nullptr) return 0;
  return 0;
}
ProcessId LinuxProcessServices::FindProcessBySnapshot(const char*) { return 0; }
TopWindow LinuxProcessServices::FindTopWindow(ProcessId) { return {0, "X11 window services not built yet"}; }
Ping LinuxProcessServices::PingWindow(WindowId, std::uint32_t) {
  return {PingResult::CannotJudge, "X11 window services not built yet"};
}
std::string LinuxProcessServices::GetWindowTitle(WindowId) { return {}; }
int LinuxProcessServices::LaunchProgram(const std::string&) { return 0; }
int LinuxProcessServices::KillProcess(ProcessId) { return 0; }

}  // namespace sentor
