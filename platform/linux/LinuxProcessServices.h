#pragma once
// platform/linux: the process and window services on /proc, pidfds and X11.
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/Clock.h"
#include "platform/ProcessServices.h"
#include "platform/linux/ChildReaper.h"
#include "platform/linux/ProcessList.h"
#include "platform/linux/X11Windows.h"

namespace sentor {

class LinuxProcessServices final : public ProcessServices {
 public:
  // `procRoot` is where the process table is read from: "/proc" but for tests.
  explicit LinuxProcessServices(Clock& clock, std::string procRoot = "/proc")
      : clock_(clock), procRoot_(std::move(procRoot)) {}

  int FindProcessByName(const char* name) override;
  ProcessId FindProcessBySnapshot(const char* name) override;
  std::vector<ProcessId> FindEveryProcess(const char* name) override;
  void OwnInstallation(const std::string& folder, const char* image) override;
  bool AboutAnotherInstallation(ProcessId popup) override;
  std::vector<PassedOver> TakePassedOver() override;
  bool FoundRunning(ProcessId pid) override;
  void HoldProcessList() override;
  void ReleaseProcessList() override;
  TopWindow FindTopWindow(ProcessId pid) override;
  Ping PingWindow(WindowId window, std::uint32_t timeoutMs) override;
  std::string GetWindowTitle(WindowId window) override;
  int LaunchProgram(const std::string& path, std::string& refusal) override;
  int KillProcess(ProcessId pid) override;
  std::unique_ptr<ClosingProcess> AskToClose(ProcessId pid, std::string& why) override;

 private:
  // The pass's listing when this thread holds it, else a reading into `fresh`; null when the
  // process list cannot be read.
  ProcessList* Listing(ProcessList& fresh);
  void Configure(ProcessList& list);
  bool Held() const { return holder_.load() == std::this_thread::get_id(); }

  Clock& clock_;
  std::string procRoot_;
  std::optional<Installation> own_;  // set before any search runs on another thread
  // The processes passed over that have been told about (the worker's), each pinned while it
  // runs where pidfds exist.
  std::vector<Rejected> told_;
  // The listing held for a pass belongs to the thread that holds it (the worker); a search from
  // any other thread reads a listing of its own.
  ProcessList list_;
  std::atomic<std::thread::id> holder_{};
  ChildReaper reaper_;
  X11Windows windows_;  // the worker's; the searches alone also run on the main thread
};

}  // namespace sentor
