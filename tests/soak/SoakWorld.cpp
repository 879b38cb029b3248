/*
 * Acts out the plant around the supervisor: runtimes, a web server, error pop-ups and an operator.
 * BetweenPasses moves this world on, sending messages through inbound and changing the simulated
 * processes, and returns the facts the next pass starts from. The supervisor's launches come back
 * through OnLaunch, and its log lines go into the journal. EndPass must follow each pass, because
 * it clears the records of that pass and the enumeration fault, which lasts one pass.
 */
#include "tests/soak/SoakWorld.h"

#include <chrono>

#include "watch/MessageWire.h"

namespace sentor::soak {
namespace {

namespace fs = std::filesystem;

// The tick wraps one virtual hour into the run.
constexpr Tick kStartTick = 0xFFFFFFFFu - 3'600'000u;
constexpr Time64 kDumpKeptSeconds = 600;
constexpr Time64 kDumpFreshSeconds = 60;

const char* const kRuntimePopupTitles[] = {"VoranX.exe - 응용 프로그램 오류",
                                           "voranx.exe 작동이 중지되었습니다"};

}  // namespace

SoakWorld::SoakWorld(std::uint32_t seed) : rng_(seed) {
  statePtr = &sup.state;
  installDir = dir / "install";
  projectDir = dir / "project";
  fs::create_directories(installDir / "Log");
  fs::create_directories(installDir / "Dumps");
  fs::create_directories(projectDir / "Dumps");

  SupervisionState& st = sup.state;
  st.m_strInstallPath = installDir.string();
  st.m_strProjectPath = projectDir.string();
  st.m_nTimeout = 10;
  st.m_bMemoryCheck = 1;
  st.m_nMemThreshold = 90;
  st.m_nMemLoad = 40;
  sim.clock.tick = kStartTick;
  sim.processes.onLaunch = [this](const std::string&) { return OnLaunch(); };
  sim.processes.launchRefusal = kRefusal;
  sup.log.SetEcho([this](std::string_view line) {
    // "YYYY/MM/DD HH:MM:SS [level] [WATCHDOG] text" -> "[level] text"
    std::string text(line.substr(20));
    // The tag is 11 characters long with its leading space; in a line without it find gives npos
    // and erase throws std::out_of_range.
    text.erase(text.find(" [WATCHDOG]"), 11);
    journal.emplace_back(LogLine{std::move(text)});
  });
  // What window initialisation does before it starts the worker.
  st.ResetDelayStats();
  st.ResetWatchTimers();

  webServer_ = sim.processes.Spawn("WebServer.exe");
  kinds[webServer_] = Kind::WebServer;
}

// Erases from runtimes_, so a caller must not be iterating over that map. The entry in kinds stays
// until EndPass.
void SoakWorld::Exit(ProcessId pid) {
  sim.processes.Exit(pid);
  runtimes_.erase(pid);
}

void SoakWorld::Send(std::uint32_t message, std::uint64_t wParam, std::uint64_t dwData,
                     const std::string& payload) {
  inbound.OnDatagram(EncodeMessage({message, wParam, dwData, payload}));
}

ProcessId SoakWorld::SpawnRuntime(bool crashing) {
  const ProcessId pid = sim.processes.Spawn("VoranX.exe");
  kinds[pid] = Kind::Runtime;
  RuntimeInfo info;
  info.talking = !Chance(10);
  // A value of 1 drops to 0 before the next pass and ends the process before the one after, so a
  // crashing runtime sees at most one further pass; -1 is not counted down.
  info.crashAfterPasses = crashing ? 1 : -1;
  runtimes_[pid] = info;
  sim::SimWindow& window = sim.processes.AddWindow(pid);
  window.answerMs = Between(1, 40);
  // A toolkit that does not answer the ping protocol.
  if (Chance(20)) window.cannotJudge = "_NET_WM_PING 미지원";
  if (Chance(30)) sim.processes.Find(pid)->killable = false;
  return pid;
}

// Returns what the launch reports, 0 being a refusal. While a crash loop runs no outcome is drawn;
// otherwise r from 0 to 79 starts a runtime, 80 to 86 starts it late, 87 to 93 refuses and 94 to
// 99 opens a crash loop.
int SoakWorld::OnLaunch() {
  ++counts["launch"];
  if (crashLoopLeft_ > 0) {
    --crashLoopLeft_;
    SpawnRuntime(true);
    return 1;
  }
  const std::uint32_t r = rng_() % 100;
  if (r < 80) {
    SpawnRuntime(false);
    return 1;
  }
  if (r < 87) {
    // Shows up in the process list only a while after the launch returned.
    ++counts["late start"];
    // Later launches do not withdraw a pending start, so two runtimes can end up side by side.
    pendingLaunches_.emplace_back(sim.clock.tick + Between(2000, 15000), false);
    return 1;
  }
  if (r < 94) {
    ++counts["launch failed"];
    return 0;
  }
  // Exits right after every start for the next launches.
  ++counts["crash loop"];
  crashLoopLeft_ = 6;
  SpawnRuntime(true);
  return 1;
}

void SoakWorld::WriteDump() {
  const bool inProject = Chance(2);
  const std::string name = std::to_string(++dumpCounter_) + "_VORANX.DMP";
  const fs::path path = (inProject ? projectDir : installDir) / "Dumps" / name;
  sim::WriteAll(path, "MDMP");
  const auto when = std::chrono::system_clock::from_time_t(sim.clock.now);
  // Stamps the file with virtual time; with the machine's own clock its age against sim.clock.now
  // in RemoveOldDumps would mean nothing.
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
  // The key must equal the name in the log line, because the checker erases by it: the full path
  // for the project folder, the bare file name for the install folder.
  freshDumps[inProject ? path.string() : name] = sim.clock.now;
  ++counts["dump file"];
}

void SoakWorld::RuntimeEvents() {
  for (auto it = pendingLaunches_.begin(); it != pendingLaunches_.end();) {
    // The signed difference survives the wrap of the tick: a start due at 0x10 gives -32 at tick
    // 0xFFFFFFF0, so it is not yet due.
    if (static_cast<std::int32_t>(sim.clock.tick - it->first) >= 0) {
      SpawnRuntime(it->second);
      it = pendingLaunches_.erase(it);
    } else {
      ++it;
    }
  }
  // A copy of the keys, because Exit and the erase below change runtimes_ during the loop.
  std::vector<ProcessId> pids;
  for (const auto& [pid, info] : runtimes_) pids.push_back(pid);
  for (const ProcessId pid : pids) {
    sim::SimProcess* process = sim.processes.Find(pid);
    if (process == nullptr) {  // terminated by Sentor
      runtimes_.erase(pid);
      continue;
    }
    RuntimeInfo& info = runtimes_[pid];
    if (info.crashAfterPasses == 0 || Chance(process->killable ? 1500 : 100)) {
      ++counts["crash"];
      Exit(pid);
      continue;
    }
    if (info.crashAfterPasses > 0) --info.crashAfterPasses;
    sim::SimWindow* window = nullptr;
    for (auto& w : sim.processes.windows)
      if (w.owner == pid) window = &w;
    if (window != nullptr && !window->hung && Chance(2500)) {
      ++counts["hang"];
      newlyUnresponsive.push_back(pid);
      window->hung = true;
      info.talking = false;
    }
    if (window != nullptr && Chance(4000)) {
      ++counts["window lost"];
      newlyUnresponsive.push_back(pid);
      // From here on window dangles and must not be used.
      std::erase_if(sim.processes.windows, [pid](const sim::SimWindow& w) { return w.owner == pid; });
    }
    if (info.talking && Chance(2500)) {
      ++counts["falls silent"];
      info.talking = false;
    }
    if (Chance(3000)) {
      ++counts["dump notice"];
      Send(WM_WATCHDOG_ALIVE, 1);
    }
    if (Chance(3000)) WriteDump();
    if (info.talking && pass_ % 3 == 0) Send(WM_WATCHDOG_ALIVE, 0);
  }
}

// A server that is gone returns when webAbsentPasses_ reaches 31. A termination noticed here
// counts this call as the first, while a crash starts counting at the next call.
void SoakWorld::WebServerEvents() {
  if (webServer_ != 0 && sim.processes.Find(webServer_) == nullptr) {
    webServer_ = 0;
    webAbsentPasses_ = 0;
  }
  if (webServer_ == 0) {
    if (++webAbsentPasses_ > 30) {
      webServer_ = sim.processes.Spawn("WebServer.exe");
      kinds[webServer_] = Kind::WebServer;
      webTalking_ = true;
    }
    return;
  }
  if (Chance(20000)) {
    ++counts["web server crash"];
    sim.processes.Exit(webServer_);
    webServer_ = 0;
    webAbsentPasses_ = 0;
    return;
  }
  if (webTalking_ && Chance(3000)) {
    ++counts["web server falls silent"];
    webTalking_ = false;
  }
  if (webTalking_ && pass_ % 3 == 1) Send(WM_WATCHDOG_WEB_ALIVE);
}

// Keeps at most one pop-up alive. If one goes and another appears in the same call, no pass lies
// between them, so the checker's latch carries over to the new one.
void SoakWorld::PopupEvents() {
  if (popup_ != 0 && sim.processes.Find(popup_) == nullptr) popup_ = 0;  // removed by Sentor
  if (popup_ != 0 && --popupLife_ == 0) {
    sim.processes.Exit(popup_);  // closed by someone
    popup_ = 0;
  }
  if (popup_ != 0 || !Chance(1200)) return;
  ++counts["pop-up"];
  popup_ = sim.processes.Spawn("WerFault.exe");
  kinds[popup_] = Kind::Popup;
  popupLife_ = Between(3, 60);
  if (Chance(5)) sim.processes.Find(popup_)->killable = false;
  const std::uint32_t r = rng_() % 100;
  if (r < 55) {
    popupKind_ = PopupKind::AboutRuntime;
    popupTitle_ = kRuntimePopupTitles[rng_() % 2];
  } else if (r < 75) {
    popupKind_ = PopupKind::AboutOther;
    popupTitle_ = "Notepad.exe - 응용 프로그램 오류 #" + std::to_string(rng_() % 1000);
  } else if (r < 85) {
    popupKind_ = PopupKind::NoTitle;
    popupTitle_.clear();
  } else {
    popupKind_ = PopupKind::NoWindow;
    popupTitle_.clear();
  }
  if (popupKind_ != PopupKind::NoWindow) sim.processes.AddWindow(popup_, popupTitle_);
}

void SoakWorld::OperatorEvents() {
  SupervisionState& st = sup.state;
  // The operator's pause and resume, in the dialog's order of stores.
  if (st.m_bPause.load() != 0) {
    if (--pausePassesLeft_ == 0) {
      // m_bPause is cleared last, so that watching does not resume on old timers.
      st.SetRunState(RUN_WATCHING);
      st.ResetWatchTimers();
      st.m_bPause = 0;
    }
  } else if (Chance(20000) || absentPasses_ > 120) {
    // Also what an operator does about a runtime that no longer gets launched.
    ++counts["pause"];
    pausePassesLeft_ = Between(5, 120);
    absentPasses_ = 0;
    st.m_bPause = 1;
    st.SetRunState(RUN_STOPPED);
    st.SetFaultCode(FAULT_NONE);
    // The checker accepts launches only at counts 0 to 4, so this lets a runtime whose launches
    // are used up be launched again after the pause.
    st.m_nRestartCount = 0;
  }
  // The status refresh keeps the memory load up to date.
  if (memorySpikeLeft_ > 0) {
    --memorySpikeLeft_;
  } else if (Chance(6000)) {
    ++counts["memory spike"];
    memorySpikeLeft_ = Between(2, 8);
  }
  // 95 lies above the threshold of 90 set in the constructor, 40 below it. A drawn length of 2
  // gives 95, 95, then 40.
  st.m_nMemLoad = memorySpikeLeft_ > 0 ? 95 : 40;
  if (Chance(8000)) {
    ++counts["announcement"];
    ++announcements;
    Send(MSG_COPYDATA, 0, COPYDATA_PROJECT_PATH, projectDir.string() + '\0');
  }
  if (Chance(8000)) {
    ++counts["process list unreadable"];
    sim.processes.enumerationFails = true;
  }
}

void SoakWorld::RemoveOldDumps() {
  for (const fs::path& folder : {installDir / "Dumps", projectDir / "Dumps"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const auto written = std::chrono::file_clock::to_sys(entry.last_write_time());
      if (sim.clock.now - std::chrono::system_clock::to_time_t(written) > kDumpKeptSeconds)
        fs::remove(entry.path());
    }
  }
}

// Events come first, since their messages change the state that the facts are read from. The facts
// are taken before the pass, which may change that state again.
PassFacts SoakWorld::BetweenPasses() {
  ++pass_;
  announcements = 0;
  newlyUnresponsive.clear();
  RuntimeEvents();
  WebServerEvents();
  PopupEvents();
  OperatorEvents();
  for (auto it = freshDumps.begin(); it != freshDumps.end();) {
    // From 60 seconds on, a report of this dump fails the check, because the checker no longer
    // finds its name here.
    it = sim.clock.now - it->second >= kDumpFreshSeconds ? freshDumps.erase(it) : std::next(it);
  }
  // Old dumps are cleared away now and then, as on a real installation.
  if (pass_ % 60 == 0) RemoveOldDumps();

  PassFacts facts;
  SupervisionState& st = sup.state;
  facts.enumerationFails = sim.processes.enumerationFails;
  // The snapshot search still works while enumerationFails is set, so the facts stay true on a
  // pass whose process list is unreadable.
  const ProcessId runtime = sim.processes.FindProcessBySnapshot("VoranX.exe");
  facts.runtimePresent = runtime != 0;
  facts.runtime = runtime;
  for (const auto& w : sim.processes.windows)
    if (w.owner == runtime && !w.cannotJudge.empty()) facts.runtimeCannotBeJudged = true;
  facts.paused = st.m_bPause.load() != 0;
  facts.memoryHigh = st.m_bMemoryCheck.load() != 0 &&
                     st.m_nMemLoad.load() > static_cast<std::uint32_t>(st.m_nMemThreshold.load());
  facts.pendingAlive = st.m_nAliveSignal.load();
  facts.pendingWebAlive = st.m_bWebAlive.load() != 0;
  facts.aliveWatchRunning = st.m_dwAliveTick.load() != 0;
  facts.webWatchRunning = st.m_dwWebAliveTick.load() != 0;
  facts.webServerPresent = webServer_ != 0;
  if (popup_ != 0) {
    facts.popup = popupKind_;
    facts.popupTitle = popupTitle_;
  }
  absentPasses_ = facts.runtimePresent || facts.paused ? 0 : absentPasses_ + 1;
  return facts;
}

// Launches, kills and sleeps would otherwise pile up over the day and count against the soak
// test's heap limit.
void SoakWorld::EndPass() {
  sim.processes.launches.clear();
  sim.processes.kills.clear();
  sim.clock.sleeps.clear();
  sim.processes.enumerationFails = false;
  std::erase_if(kinds, [this](const auto& k) { return sim.processes.Find(k.first) == nullptr; });
}

}  // namespace sentor::soak
