#pragma once
// The simulated platform: a virtual clock whose sleep advances time, a scripted process table
// with windows, and settable memory figures. Files are real (temporary directories in tests).
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace sentor::sim {

class SimClock final : public Clock {
 public:
  Tick tick = 1000;
  Time64 now = 1'767'225'600;  // 2026-01-01 00:00:00 UTC; the simulated local time is UTC
  bool localTimeFails = false;
  std::vector<std::uint32_t> sleeps;  // every Sleep the code asked for

  // Moves both clocks forward.
  void Advance(std::uint32_t ms);

  Tick GetTickCount() override { return tick; }
  Time64 Now() override { return now; }
  bool ToLocalTime(Time64 t, std::tm& out) override;
  void Sleep(std::uint32_t ms) override {
    sleeps.push_back(ms);
    Advance(ms);
  }

 private:
  std::uint32_t subSecondMs_ = 0;
};

class SimSystem final : public SystemInfo {
 public:
  MemoryStatus memory{40, 8ull << 30, 5ull << 30};
  bool memoryFails = false;
  std::uint64_t workingSet = 4u << 20;
  bool workingSetFails = false;
  std::string moduleFileName = "/opt/voran/Sentor";

  bool GetMemoryStatus(MemoryStatus& out) override {
    if (memoryFails) return false;
    out = memory;
    return true;
  }
  bool GetOwnWorkingSet(std::uint64_t& bytes) override {
    if (workingSetFails) return false;
    bytes = workingSet;
    return true;
  }
  std::string GetModuleFileName() override { return moduleFileName; }
};

struct SimWindow {
  WindowId id = 0;
  ProcessId owner = 0;
  std::string title;
  std::uint32_t answerMs = 1;        // how long the window takes to answer a ping
  bool hung = false;                 // never answers
  std::string cannotJudge;           // non-empty: the ping cannot judge this window
};

struct SimProcess {
  ProcessId pid = 0;
  std::string name;
  bool moduleReadable = true;  // false: FindProcessByName passes it over
  bool killable = true;        // false: KillProcess cannot open it
  bool aboutAnotherInstallation = false;  // a pop-up about another installation's runtime
  bool askable = true;         // false: AskToClose cannot ask it
  int endsAfterCloseMs = -1;   // a close request ends it this long after (< 0: it ignores one)
};

class SimProcesses final : public ProcessServices {
 public:
  explicit SimProcesses(SimClock& clock) : clock_(clock) {}

  // Script.
  ProcessId Spawn(const std::string& name);
  void Exit(ProcessId pid);  // the process and its windows vanish
  SimWindow& AddWindow(ProcessId owner, const std::string& title = "VoranX");
  SimProcess* Find(ProcessId pid);
  SimWindow* Window(WindowId id);
  bool Running(const std::string& name);

  bool enumerationFails = false;   // FindProcessByName gives -1
  bool snapshotFails = false;      // FindProcessBySnapshot gives 0
  std::string displayUnavailable;  // non-empty: FindTopWindow cannot judge, for this reason
  // What LaunchProgram does; by default it spawns the file name of the path at once, with a window.
  std::function<int(const std::string& path)> onLaunch;
  std::string launchRefusal;  // the reason a refused launch gives

  // Record.
  std::vector<std::string> launches;
  std::vector<ProcessId> kills;  // every pid KillProcess was asked for, 0 included
  // Readings of the process list: each search outside a hold reads it, and within a hold the
  // first search reads it for the others, as on the real platforms.
  int listings = 0;
  std::vector<Tick> killTicks;   // the tick of each of them
  std::vector<ProcessId> closeRequests;  // every pid AskToClose was asked for
  std::vector<Tick> closeTicks;          // the tick of each of them

  // ProcessServices.
  int FindProcessByName(const char* name) override;
  ProcessId FindProcessBySnapshot(const char* name) override;
  std::vector<ProcessId> FindEveryProcess(const char* name) override;
  void HoldProcessList() override {
    held_ = true;
    heldRead_ = false;
  }
  void ReleaseProcessList() override { held_ = false; }
  TopWindow FindTopWindow(ProcessId pid) override;
  Ping PingWindow(WindowId window, std::uint32_t timeoutMs) override;
  std::string GetWindowTitle(WindowId window) override;
  int LaunchProgram(const std::string& path, std::string& refusal) override;
  int KillProcess(ProcessId pid) override;
  std::unique_ptr<ClosingProcess> AskToClose(ProcessId pid, std::string& why) override;
  bool AboutAnotherInstallation(ProcessId popup) override {
    const SimProcess* p = Find(popup);
    return p != nullptr && p->aboutAnotherInstallation;
  }

  std::vector<SimProcess> processes;  // in enumeration order
  std::vector<SimWindow> windows;     // in enumeration order

 private:
  void ReadList();

  SimClock& clock_;
  bool held_ = false, heldRead_ = false;
  ProcessId nextPid_ = 100;
  WindowId nextWindow_ = 0x400000;
};

// Real files, virtual time: the native file system of the machine the tests run on.
std::unique_ptr<FileSystem> MakeRealFileSystem();
// The portable INI profile on top of a file system.
std::unique_ptr<ProfileStore> MakeIniProfile(FileSystem& files);

// One simulated platform, ready to hand to a Supervisor.
class SimPlatform {
 public:
  SimPlatform();
  SimClock clock;
  SimSystem system;
  SimProcesses processes{clock};
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<ProfileStore> profile;
  Platform platform;
};

}  // namespace sentor::sim
