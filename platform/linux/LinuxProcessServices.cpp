#include "platform/linux/LinuxProcessServices.h"

#include "platform/linux/ProcessKill.h"
#include "platform/linux/ProcessLaunch.h"

namespace sentor {

ProcessList* LinuxProcessServices::Listing() {
  if (held_ && list_.loaded()) return &list_;
  return list_.Load(procRoot_.c_str()) ? &list_ : nullptr;
}

void LinuxProcessServices::DoneWithListing() {
  if (!held_) list_.Clear();
}

int LinuxProcessServices::FindProcessByName(const char* name) {
  if (name == nullptr) return 0;
  ProcessList* list = Listing();
  if (list == nullptr) return -1;
  const ProcessId pid = list->FindByName(name);
  DoneWithListing();
  return static_cast<int>(pid);
}

ProcessId LinuxProcessServices::FindProcessBySnapshot(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  ProcessList* list = Listing();
  if (list == nullptr) return 0;
  const ProcessId pid = list->FindBySnapshot(name);
  DoneWithListing();
  return pid;
}

std::vector<ProcessId> LinuxProcessServices::FindEveryProcess(const char* name) {
  if (name == nullptr) return {};
  ProcessList* list = Listing();
  if (list == nullptr) return {};
  auto found = list->FindEvery(name);
  DoneWithListing();
  return found;
}

void LinuxProcessServices::HoldProcessList() { held_ = true; }

void LinuxProcessServices::ReleaseProcessList() {
  held_ = false;
  list_.Clear();
}

TopWindow LinuxProcessServices::FindTopWindow(ProcessId pid) { return windows_.FindTopWindow(pid); }

Ping LinuxProcessServices::PingWindow(WindowId window, std::uint32_t timeoutMs) {
  return windows_.PingWindow(window, timeoutMs);
}

std::string LinuxProcessServices::GetWindowTitle(WindowId window) {
  return windows_.GetWindowTitle(window);
}

int LinuxProcessServices::LaunchProgram(const std::string& path, std::string& refusal) {
  return LaunchDetached(path, reaper_, refusal);
}

int LinuxProcessServices::KillProcess(ProcessId pid) { return KillProcessHard(pid, clock_); }

}  // namespace sentor
