#pragma once
// A simulated plant for long runs of the supervision loop: a runtime that starts, hangs, loses its
// window, falls silent, crashes, writes dumps and sends its messages at random; a web server that
// talks or falls silent; error-report pop-ups; an operator who pauses; process lists that cannot be
// read. Every launch and termination the loop asks for, every log line and every message sent is
// written to one journal in the order it happened, so that a check can pair them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"
#include "watch/InboundSignals.h"
#include "watch/Supervisor.h"
#include "watch/WatchLoop.h"

namespace sentor::soak {

enum class Kind { Runtime, WebServer, Popup };

// What the journal holds.
struct LogLine {
  std::string text;  // "[level] message"
};
// Why a launch the world refuses was refused.
inline const std::string kRefusal = "execve: EACCES (Permission denied)";

struct Launch {
  int restartCountBefore = 0;
  int result = 0;
};
struct Kill {
  ProcessId pid = 0;
  std::optional<Kind> kind;  // nullopt: not a process the world started
  int result = 0;
};
using Entry = std::variant<LogLine, Launch, Kill>;

// Passes the calls to the simulated processes and journals the launches and terminations.
class JournalingProcesses final : public ProcessServices {
 public:
  JournalingProcesses(sim::SimProcesses& inner, std::vector<Entry>& journal,
                      const std::map<ProcessId, Kind>& kinds, SupervisionState*& state)
      : inner_(inner), journal_(journal), kinds_(kinds), state_(state) {}

  int FindProcessByName(const char* name) override { return inner_.FindProcessByName(name); }
  ProcessId FindProcessBySnapshot(const char* name) override {
    return inner_.FindProcessBySnapshot(name);
  }
  std::vector<ProcessId> FindEveryProcess(const char* name) override {
    return inner_.FindEveryProcess(name);
  }
  TopWindow FindTopWindow(ProcessId pid) override { return inner_.FindTopWindow(pid); }
  Ping PingWindow(WindowId window, std::uint32_t timeoutMs) override {
    return inner_.PingWindow(window, timeoutMs);
  }
  std::string GetWindowTitle(WindowId window) override { return inner_.GetWindowTitle(window); }
  int LaunchProgram(const std::string& path, std::string& refusal) override {
    const int before = state_->m_nRestartCount.load();
    const int result = inner_.LaunchProgram(path, refusal);
    journal_.emplace_back(Launch{before, result});
    return result;
  }
  int KillProcess(ProcessId pid) override {
    Kill kill{pid, std::nullopt, 0};
    if (const auto it = kinds_.find(pid); it != kinds_.end()) kill.kind = it->second;
    kill.result = inner_.KillProcess(pid);
    journal_.emplace_back(kill);
    return kill.result;
  }

 private:
  sim::SimProcesses& inner_;
  std::vector<Entry>& journal_;
  const std::map<ProcessId, Kind>& kinds_;
  SupervisionState*& state_;
};

// The pop-up kinds a report window can show.
enum class PopupKind { AboutRuntime, AboutOther, NoTitle, NoWindow };

// One runtime instance and how it behaves.
struct RuntimeInfo {
  bool talking = true;         // sends an alive message every few passes
  int crashAfterPasses = -1;   // >= 0: crashes after that many passes (a crash loop)
};

// Facts taken just before a pass, from the world's side.
struct PassFacts {
  bool enumerationFails = false;
  bool runtimePresent = false;
  ProcessId runtime = 0;  // the runtime a pass watches
  bool runtimeCannotBeJudged = false;
  bool paused = false;
  bool memoryHigh = false;  // the load is over the threshold and the check is on
  int pendingAlive = 0;
  bool pendingWebAlive = false;
  bool aliveWatchRunning = false;
  bool webWatchRunning = false;
  bool webServerPresent = false;
  std::optional<PopupKind> popup;
  std::string popupTitle;
};

class SoakWorld {
 public:
  explicit SoakWorld(std::uint32_t seed);
  SoakWorld(const SoakWorld&) = delete;
  SoakWorld& operator=(const SoakWorld&) = delete;

  // The window's and the world's doings between two passes; then the facts the pass starts from.
  PassFacts BetweenPasses();
  void RunPass() { loop_.RunPass(); }
  // Forgets what the simulation recorded in the pass that ended (the journal keeps it all).
  void EndPass();

  std::vector<Entry> journal;
  // Dump files written and not yet reported, by the name the log gives them.
  std::map<std::string, Time64> freshDumps;
  std::uint64_t announcements = 0;  // project announcements sent in the last BetweenPasses
  // Runtimes that stopped answering or lost their window in the last BetweenPasses.
  std::vector<ProcessId> newlyUnresponsive;

  sim::TempDir dir;
  sim::SimPlatform sim;
  std::filesystem::path installDir, projectDir;
  std::map<ProcessId, Kind> kinds;
  SupervisionState* statePtr = nullptr;
  JournalingProcesses processes{sim.processes, journal, kinds, statePtr};
  Platform platform{sim.clock, *sim.files, sim.system, processes, *sim.profile};
  Supervisor sup{platform};
  InboundSignals inbound{sup};

  // Event counts over the run, for the report.
  std::map<std::string, int> counts;

 private:
  bool Chance(std::uint32_t oneIn) { return rng_() % oneIn == 0; }
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
    return low + rng_() % (high - low + 1);
  }
  int OnLaunch();
  ProcessId SpawnRuntime(bool crashing);
  void RuntimeEvents();
  void WebServerEvents();
  void PopupEvents();
  void OperatorEvents();
  void WriteDump();
  void RemoveOldDumps();
  void Send(std::uint32_t message, std::uint64_t wParam = 0, std::uint64_t dwData = 0,
            const std::string& payload = {});
  void Exit(ProcessId pid);

  std::mt19937 rng_;
  WatchLoop loop_{sup};
  std::map<ProcessId, RuntimeInfo> runtimes_;
  std::vector<std::pair<Tick, bool>> pendingLaunches_;  // due tick, crashing
  int crashLoopLeft_ = 0;
  std::uint64_t pass_ = 0;
  ProcessId webServer_ = 0;
  bool webTalking_ = true;
  std::uint32_t webAbsentPasses_ = 0;
  ProcessId popup_ = 0;
  PopupKind popupKind_ = PopupKind::AboutRuntime;
  std::string popupTitle_;
  std::uint32_t popupLife_ = 0;
  std::uint32_t pausePassesLeft_ = 0;
  std::uint32_t absentPasses_ = 0;
  std::uint32_t memorySpikeLeft_ = 0;
  std::uint32_t dumpCounter_ = 0;
};

}  // namespace sentor::soak
