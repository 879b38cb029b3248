/*
 * Answers process searches from readings of the process table and hands launches, kills, close
 * requests and window questions to the helpers that carry them out. Between HoldProcessList and
 * ReleaseProcessList the holding thread's searches share one listing, list_, while a search from
 * another thread reads a fresh one. OwnInstallation has to come before the searches, because
 * Configure gives a listing its installation only once own_ is set.
 */
#include "platform/linux/LinuxProcessServices.h"

#include "platform/linux/ProcessClose.h"
#include "platform/linux/ProcessKill.h"
#include "platform/linux/ProcessLaunch.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace sentor {

namespace {

// Told processes kept at most: beyond it the oldest is forgotten (and may be told again).
constexpr std::size_t kMaxTold = 256;

// A pidfd polls readable once its process has ended, and the zero timeout keeps this from waiting.
// An entry without a pin can't be checked, so it stays until the cap pushes it out.
bool Ended(const Rejected& told) {
  if (!told.pin) return false;
  pollfd fd{told.pin.get(), POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

}  // namespace

void LinuxProcessServices::Configure(ProcessList& list) {
  if (!own_) return;
  // A pidfd is about a process of this kernel's /proc only: another root is a test's picture.
  list.SetInstallation(
      &*own_, [this](ProcessId pid) { return reaper_.Holds(static_cast<pid_t>(pid)); },
      procRoot_ == "/proc");
}

ProcessList* LinuxProcessServices::Listing(ProcessList& fresh) {
  if (Held()) {
    // The first search of a pass reads the table; later ones reuse that reading until
    // ReleaseProcessList clears it.
    if (list_.loaded() || list_.Load(procRoot_.c_str())) return &list_;
    return nullptr;
  }
  Configure(fresh);
  return fresh.Load(procRoot_.c_str()) ? &fresh : nullptr;
}

void LinuxProcessServices::OwnInstallation(const std::string& folder, const char* image) {
  if (image == nullptr || folder.empty()) return;
  // Another image for the same folder is added to the set, while a new folder starts over: ("/a",
  // x), ("/a", y) keeps both, then ("/b", z) leaves z alone.
  if (!own_ || own_->folder != folder) {
    own_.emplace();
    own_->folder = folder;
    const uid_t self = ::geteuid();
    own_->users.push_back(self);
    // Root's Sentor also takes the processes of the user the installation belongs to.
    struct stat st {};
    if (self == 0 && ::stat(folder.c_str(), &st) == 0 && st.st_uid != 0)
      own_->users.push_back(st.st_uid);
  }
  own_->images.emplace_back(image);
  Configure(list_);
}

bool LinuxProcessServices::FoundRunning(ProcessId pid) {
  return !reaper_.Holds(static_cast<pid_t>(pid));
}

std::vector<PassedOver> LinuxProcessServices::TakePassedOver() {
  std::vector<PassedOver> news;
  if (!Held()) return news;
  // Ended processes go first, or a new process given a reused pid would pass for one already told
  // about.
  std::erase_if(told_, Ended);
  for (Rejected& rejected : list_.TakeRejected()) {
    const ProcessId pid = rejected.what.pid;
    if (std::any_of(told_.begin(), told_.end(), [&](const Rejected& t) { return t.what.pid == pid; }))
      continue;
    news.push_back(rejected.what);
    if (told_.size() == kMaxTold) told_.erase(told_.begin());
    told_.push_back(std::move(rejected));
  }
  return news;
}

int LinuxProcessServices::FindProcessByName(const char* name) {
  if (name == nullptr) return 0;
  ProcessList fresh;
  ProcessList* list = Listing(fresh);
  // -1 means the table could not be read, apart from 0 for a null name; FindProcessBySnapshot
  // returns 0 for both.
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

// Only marks the calling thread as holder; nothing is read until its first search.
void LinuxProcessServices::HoldProcessList() { holder_.store(std::this_thread::get_id()); }

void LinuxProcessServices::ReleaseProcessList() {
  // A default id equals no running thread's, so Held() is false for every thread from here on.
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

int LinuxProcessServices::KillProcess(ProcessId pid) {
  // The runtime or web server found in this pass is killed through the pidfd its search took.
  if (Held() && list_.Pin(pid) >= 0) return KillPinnedProcess(list_.Pin(pid), clock_);
  // Without a pin the pid alone names the target, as it does for callers outside the pass.
  return KillProcessHard(pid, clock_);
}

std::unique_ptr<ClosingProcess> LinuxProcessServices::AskToClose(ProcessId pid, std::string& why) {
  return AskProcessToClose(pid, clock_, why);
}

}  // namespace sentor
