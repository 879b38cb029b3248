/*
 * Stands in for the operating system with a clock, processes and windows that tests script. Time
 * moves only through SimClock::Advance, which pings and successful kills call, so waits cost no
 * real time. Launching, killing and asking to close all work on the same process and window lists
 * that the lookups read, and the calls are recorded for tests to check. SimPlatform ties these
 * parts to a real file system and an INI profile.
 */
#include "tests/sim/SimPlatform.h"

#include <algorithm>

#include "ini/IniProfile.h"
#include "platform/NativeFileSystem.h"

namespace sentor::sim {
namespace {

// Ignores case for ASCII letters only; other bytes must match exactly.
bool SameName(const std::string& a, const char* b) {
  const std::string_view other(b);
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(other[i])) return false;
  }
  return true;
}

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  // Moves the start to a 1 March, so that the leap day falls at the end of the counted year. Day 0
  // becomes 719468: era 4, year 1969 of the March count, day 306 of it, which gives month 1, day
  // 1, and the last line raises the year to 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}

}  // namespace

void SimClock::Advance(std::uint32_t ms) {
  tick += ms;  // wraps like GetTickCount
  // The rest below a second is carried over, so short steps are not lost: two steps of 700 ms move
  // `now` by one second and leave 400.
  subSecondMs_ += ms % 1000;
  now += ms / 1000 + subSecondMs_ / 1000;
  subSecondMs_ %= 1000;
}

bool SimClock::ToLocalTime(Time64 t, std::tm& out) {
  // Refusing negative times also keeps the divisions and remainders below from going negative.
  if (localTimeFails || t < 0) return false;
  const std::int64_t days = t / 86400;
  const std::int64_t secs = t % 86400;
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  out = std::tm{};
  out.tm_year = y - 1900;
  out.tm_mon = static_cast<int>(m) - 1;
  out.tm_mday = static_cast<int>(d);
  out.tm_hour = static_cast<int>(secs / 3600);
  out.tm_min = static_cast<int>(secs / 60 % 60);
  out.tm_sec = static_cast<int>(secs % 60);
  // Day 0 was a Thursday, which is 4 when counting from Sunday.
  out.tm_wday = static_cast<int>((days + 4) % 7);
  return true;
}

ProcessId SimProcesses::Spawn(const std::string& name) {
  SimProcess p;
  p.pid = nextPid_++;
  p.name = name;
  processes.push_back(p);
  return p.pid;
}

void SimProcesses::Exit(ProcessId pid) {
  std::erase_if(processes, [pid](const SimProcess& p) { return p.pid == pid; });
  // Windows go with their process, so no lookup finds one whose owner has ended.
  std::erase_if(windows, [pid](const SimWindow& w) { return w.owner == pid; });
}

SimWindow& SimProcesses::AddWindow(ProcessId owner, const std::string& title) {
  SimWindow w;
  w.id = nextWindow_++;
  w.owner = owner;
  w.title = title;
  windows.push_back(w);
  // Refers to the stored window, not the local copy, so a test can script it further.
  return windows.back();
}

SimProcess* SimProcesses::Find(ProcessId pid) {
  for (auto& p : processes)
    if (p.pid == pid) return &p;
  return nullptr;
}

SimWindow* SimProcesses::Window(WindowId id) {
  for (auto& w : windows)
    if (w.id == id) return &w;
  return nullptr;
}

bool SimProcesses::Running(const std::string& name) {
  return std::any_of(processes.begin(), processes.end(),
                     [&](const SimProcess& p) { return SameName(p.name, name.c_str()); });
}

void SimProcesses::ReadList() {
  // While the list is held, only the first read counts as a listing: three lookups in one hold add
  // one. A read outside a hold always counts and clears the mark.
  if (!held_ || !heldRead_) ++listings;
  heldRead_ = held_;
}

int SimProcesses::FindProcessByName(const char* name) {
  if (name == nullptr) return 0;
  ReadList();
  // A failed enumeration is -1, distinct from 0 for not found.
  if (enumerationFails) return -1;
  // This route sees the first 1024 processes only, and skips those whose module cannot be read.
  // The snapshot route has neither limit.
  const std::size_t limit = std::min<std::size_t>(processes.size(), 1024);
  for (std::size_t i = 0; i < limit; ++i) {
    const auto& p = processes[i];
    if (p.moduleReadable && SameName(p.name, name)) return static_cast<int>(p.pid);
  }
  return 0;
}

ProcessId SimProcesses::FindProcessBySnapshot(const char* name) {
  if (name == nullptr || snapshotFails) return 0;
  ReadList();
  for (const auto& p : processes)
    if (SameName(p.name, name)) return p.pid;
  return 0;
}

std::vector<ProcessId> SimProcesses::FindEveryProcess(const char* name) {
  std::vector<ProcessId> found;
  if (name == nullptr) return found;
  ReadList();
  // Both routes share the one listing counted above. If the enumeration fails, the snapshot can
  // still find everything, and the search in `found` keeps a process seen by both from being
  // listed twice.
  if (!enumerationFails) {
    const std::size_t limit = std::min<std::size_t>(processes.size(), 1024);
    for (std::size_t i = 0; i < limit; ++i)
      if (processes[i].moduleReadable && SameName(processes[i].name, name))
        found.push_back(processes[i].pid);
  }
  if (snapshotFails) return found;
  for (const auto& p : processes)
    if (SameName(p.name, name) && std::find(found.begin(), found.end(), p.pid) == found.end())
      found.push_back(p.pid);
  return found;
}

TopWindow SimProcesses::FindTopWindow(ProcessId pid) {
  TopWindow found;
  if (!displayUnavailable.empty()) {
    found.cannotJudge = displayUnavailable;
    return found;
  }
  for (const auto& w : windows)
    if (w.owner == pid) found.window = w.id;  // the last one, as the enumeration runs to its end
  return found;
}

Ping SimProcesses::PingWindow(WindowId window, std::uint32_t timeoutMs) {
  const SimWindow* w = Window(window);
  if (w == nullptr) return {PingResult::NotAnswered, {}};
  if (!w->cannotJudge.empty()) return {PingResult::CannotJudge, w->cannotJudge};
  // No answer costs the whole timeout: a window that needs 300 ms, pinged with 200, moves the
  // clock by 200. An answer costs only its own time, and a window that is gone costs none.
  if (w->hung || w->answerMs > timeoutMs) {
    clock_.Advance(timeoutMs);
    return {PingResult::NotAnswered, {}};
  }
  clock_.Advance(w->answerMs);
  return {PingResult::Answered, {}};
}

std::string SimProcesses::GetWindowTitle(WindowId window) {
  const SimWindow* w = Window(window);
  return w == nullptr ? std::string() : w->title;
}

int SimProcesses::LaunchProgram(const std::string& path, std::string& refusal) {
  launches.push_back(path);
  // A scripted launch replaces the default one entirely, so it has to spawn the process itself if
  // one should appear.
  if (onLaunch) {
    const int started = onLaunch(path);
    if (started == 0) refusal = launchRefusal;
    return started;
  }
  // The process is named after the last part of the path, with either kind of slash, so that
  // lookups by program name find it.
  const auto cut = path.find_last_of("/\\");
  const ProcessId pid = Spawn(cut == std::string::npos ? path : path.substr(cut + 1));
  AddWindow(pid);
  return 1;
}

int SimProcesses::KillProcess(ProcessId pid) {
  // Attempts are recorded before the checks, so refused kills are in the list too; only a kill
  // that works takes 500 ms.
  kills.push_back(pid);
  killTicks.push_back(clock_.tick);
  SimProcess* p = Find(pid);
  if (pid == 0 || p == nullptr || !p->killable) return 0;
  Exit(pid);
  clock_.Advance(500);
  return 1;
}

namespace {

// Ends the process once its delay has passed on the virtual clock, when it heeds the request.
class SimClosing final : public ClosingProcess {
 public:
  SimClosing(SimProcesses& processes, SimClock& clock, ProcessId pid)
      : processes_(processes), clock_(clock), pid_(pid), asked_(clock.tick) {}
  bool Ended() override {
    const SimProcess* p = processes_.Find(pid_);
    if (p == nullptr) return true;
    // A negative delay means the process ignores the request. Otherwise it ends when it is polled
    // after the delay, not by itself: until Ended is called, lookups still find it.
    if (p->endsAfterCloseMs < 0 ||
        TickDiff(clock_.tick, asked_) < static_cast<std::uint32_t>(p->endsAfterCloseMs)) {
      return false;
    }
    processes_.Exit(pid_);
    return true;
  }
  int Kill() override { return processes_.KillProcess(pid_); }

 private:
  SimProcesses& processes_;
  SimClock& clock_;
  ProcessId pid_;
  Tick asked_;
};

}  // namespace

std::unique_ptr<ClosingProcess> SimProcesses::AskToClose(ProcessId pid, std::string& why) {
  // Requests are recorded even when they are then refused.
  closeRequests.push_back(pid);
  closeTicks.push_back(clock_.tick);
  const SimProcess* p = Find(pid);
  if (p == nullptr || !p->askable) {
    why = p == nullptr ? "gone" : "no visible window";
    return nullptr;
  }
  // The returned object refers to this one and to the clock, so both must outlive it.
  return std::make_unique<SimClosing>(*this, clock_, pid);
}

std::unique_ptr<FileSystem> MakeRealFileSystem() { return MakeNativeFileSystem(); }

std::unique_ptr<ProfileStore> MakeIniProfile(FileSystem& files) {
  return std::make_unique<IniProfile>(files);
}

// The profile and the platform are built from *files, so `files` must be declared before them:
// members are initialised in the order of their declaration.
SimPlatform::SimPlatform()
    : files(MakeRealFileSystem()),
      profile(MakeIniProfile(*files)),
      platform{clock, *files, system, processes, *profile} {}

}  // namespace sentor::sim
