#include "platform/linux/LinuxProcessServices.h"

#include "platform/linux/ProcessClose.h"
#include "platform/linux/ProcessKill.h"
#include "platform/linux/ProcessLaunch.h"

#include <sys/stat.h>

namespace sentor {

ProcessList* LinuxProcessServices::Listing(ProcessList& fresh) {
  if (holder_.load() == std::this_thread::get_id()) {
    if (list_.loaded() || list_.Load(procRoot_.c_str())) return &list_;
    return nullptr;
  }
  fresh.SetOwnImage(own_);
  return fresh.Load(procRoot_.c_str()) ? &fresh : nullptr;
}

void LinuxProcessServices::OwnInstallation(const std::string& folder, const char* image) {
  if (image == nullptr || folder.empty()) return;
  OwnImage own{folder, image};
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    own.dev = st.st_dev;
    own.ino = st.st_ino;
    own.identified = true;
  }
  own_ = own;
  list_.SetOwnImage(own_);
}

int LinuxProcessServices::FindProcessByName(const char* name) {
  if (name == nullptr) return 0;
  ProcessList fresh;
  ProcessList* list = Listing(fresh);
  if (list == nullptr) return -1;
  return static_cast<int>(list->FindByName(name));
}

ProcessId LinuxProcessServices::FindProcessBySnapshot(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  ProcessList fresh;
  ProcessList* list = Listing(fresh);
  if (list == nullptr) return 0;
  return list->FindBySnapshot(name);
}

std::vector<ProcessId> LinuxProcessServices::FindEveryProcess(const char* name) {
  if (name == nullptr) return {};
  ProcessList fresh;
  ProcessList* list = Listing(fresh);
  if (list == nullptr) return {};
  return list->FindEvery(name);
}

bool LinuxProcessServices::AboutAnotherInstallation(ProcessId popup) {
  ProcessList fresh;
  ProcessList* list = Listing(fresh);
  return list != nullptr && list->ReportsAnotherInstallation(popup);
}

void LinuxProcessServices::HoldProcessList() { holder_.store(std::this_thread::get_id()); }

void LinuxProcessServices::ReleaseProcessList() {
  holder_.store(std::thread::id{});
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

std::unique_ptr<ClosingProcess> LinuxProcessServices::AskToClose(ProcessId pid, std::string& why) {
  return AskProcessToClose(pid, clock_, why);
}

}  // namespace sentor
