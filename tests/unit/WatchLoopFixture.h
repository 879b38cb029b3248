/*
 * Connects a real Supervisor and WatchLoop to simulated clock, files and processes, so that a test
 * can step the supervision and compare its exact log output. Process calls go from the loop
 * through `checked` to sim.processes, while log lines come back through the echo into `lines`. A
 * test changes `sim` or `state` directly, calls InitWindow before the first pass, and then uses
 * Pass or PassUntil. The text helpers build lines in the same shortened form that the echo stores,
 * so both can be compared as whole strings.
 */
#pragma once
// The supervision loop on the simulated platform, stepped one pass at a time: an installation and
// a project folder on disk, every log line captured as "[level] text", and, on demand, a check
// that no process or window call happens while the worker holds m_csState.
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"
#include "watch/Supervisor.h"
#include "watch/WatchLoop.h"

namespace sentor::test {

namespace fs = std::filesystem;

inline std::string Err(const std::string& text) { return "[오류] " + text; }
inline std::string Rep(const std::string& text) { return "[보고] " + text; }

// The loop's texts, byte for byte.
inline const std::string kMsg1 = Err("시스템 메모리 부족이 의심됩니다.");
inline const std::string kMsg2 = Rep("VORAN 종료 감지됨");
// `n` is one more than the launches counted so far: with m_nRestartCount at 2 the text says 3. A
// failed launch does not raise the count, so its retry repeats the number.
inline std::string Msg3(int n) {
  return Rep("지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 (" + std::to_string(n) + "회 째)");
}
// Replaces the numbered text on the fifth launch, after which no more follow until supervision is
// paused and resumed.
inline const std::string kMsg4 =
    Rep("지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 마지막 시도 (무한 재실행 상황)");
inline const std::string kMsg5 = Err("VORAN 무응답 감지 : 강제 종료 시도");
inline const std::string kMsg6 = Err("VORAN 실행환경 이상 상태 감지 : 강제 종료 시도");
inline const std::string kMsg7 = Err("새 DUMP 파일 생성 감지 : 강제 종료 시도");
// The load comes first, then the threshold: Msg8(95, 90) reads 95% used against a limit of 90%.
inline std::string Msg8(int load, int threshold) {
  return Err("시스템 메모리 사용량(" + std::to_string(load) + "%) 한도(" + std::to_string(threshold) +
             "%) 초과 : 강제 종료 시도");
}
inline const std::string kMsg9 = Rep(
    "VoranX.exe의 첫 Alive 메시지가 수신되었습니다. 수신 간격 감시(1분 이내 다음 alive 메시지가 수신되어야 "
    "함.)를 시작합니다.");
inline const std::string kMsg10 =
    Err("VoranX.exe 가 dump 자료를 생성하였습니다. VoranX.exe를 강제 종료시킵니다.");
inline const std::string kMsg11 =
    Err("1분 이상 Alive 메시지가 VoranX.exe로 부터 수신되지 않습니다. : 강제 종료 시도");
inline const std::string kMsg12 = Rep(
    "WebServer.exe로 부터 첫 Alive 메시지가 수신되었습니다. 수신 간격 감시(10초 이내 다음 alive 메시지가 "
    "수신되어야 함.)를 시작합니다.");
inline const std::string kMsg13 =
    Err("10초 이상 Alive 메시지가 WebServer.exe로 부터 수신되지 않습니다. : 강제 종료 시도");
// This text and the next two tell apart what became of a problem-report window: left open during a
// pause, removed, or found but not removable.
inline const std::string kMsg14 =
    Err("<Windows 문제 보고> 메시지 창이 열려 있음을 감지하였습니다. (PAUSE 모드 : 자동 제거 안함)");
inline const std::string kMsg15 =
    Err("<Windows 문제 보고> 메시지 창이 열려 있음을 감지하여 이것을 강제 제거합니다.");
inline const std::string kMsg16 =
    Err("<Windows 문제 보고> 메시지 창이 열려 있음을 감지하였으나, 이것을 제거하지 못했습니다.");
// `title` is the title of the pop-up window, which names the failed program, such as
// "Notepad.exe".
inline std::string Msg17(const std::string& title) {
  return Rep(title + " 프로그램에 문제가 있어 <Windows 문제 보고> 메시지 창이 팝업되었음을 감지했습니다.");
}
inline const std::string kMsg18 =
    Rep("<Windows 문제 보고> 메시지 창이 열렸으나, 원인 프로그램을 확인할 수 없습니다.");
inline const std::string kMsg19 =
    Rep("<Windows 문제 보고> 메시지 창이 열렸으나, 상세한 정보를 파악할 수 없습니다.");
// `reason` is the text as logged, not as the platform gave it: a trailing newline appears as a
// space, and an empty refusal as "원인 미상".
inline std::string LaunchRefused(const std::string& reason) {
  return Err("VORAN 자동 실행 실패(" + reason + "). 실행될 때까지 다시 알리지 않습니다.");
}
inline std::string Unchecked(const std::string& reason) {
  return Rep("VORAN 창의 응답 여부를 확인할 수 없습니다(" + reason +
             "). 무응답 및 창 없음 감시를 하지 않습니다.");
}

// Passes every call through to the simulated processes; with `lock` set, records each call made
// while another thread could not take that lock.
class LockCheckingProcesses final : public ProcessServices {
 public:
  // Keeps only a reference, so the wrapped services must outlive this object.
  explicit LockCheckingProcesses(ProcessServices& inner) : inner_(inner) {}

  std::recursive_mutex* lock = nullptr;  // checked while set
  std::vector<std::string> callsUnderLock;

  // Tries the lock from a separate thread because the mutex is recursive: the thread that already
  // holds it would succeed and hide the violation. The join makes `free` ready to read. `lock`
  // must be set.
  bool LockIsFree() {
    bool free = false;
    std::thread([&] {
      free = lock->try_lock();
      if (free) lock->unlock();
    }).join();
    return free;
  }

  int FindProcessByName(const char* name) override {
    Note("FindProcessByName");
    return inner_.FindProcessByName(name);
  }
  ProcessId FindProcessBySnapshot(const char* name) override {
    Note("FindProcessBySnapshot");
    return inner_.FindProcessBySnapshot(name);
  }
  std::vector<ProcessId> FindEveryProcess(const char* name) override {
    Note("FindEveryProcess");
    return inner_.FindEveryProcess(name);
  }
  // This call and the release are forwarded without a Note, so they never appear in
  // callsUnderLock.
  void HoldProcessList() override { inner_.HoldProcessList(); }
  void ReleaseProcessList() override { inner_.ReleaseProcessList(); }
  TopWindow FindTopWindow(ProcessId pid) override {
    Note("FindTopWindow");
    return inner_.FindTopWindow(pid);
  }
  Ping PingWindow(WindowId window, std::uint32_t timeoutMs) override {
    Note("PingWindow");
    return inner_.PingWindow(window, timeoutMs);
  }
  std::string GetWindowTitle(WindowId window) override {
    Note("GetWindowTitle");
    return inner_.GetWindowTitle(window);
  }
  int LaunchProgram(const std::string& path, std::string& refusal) override {
    Note("LaunchProgram");
    return inner_.LaunchProgram(path, refusal);
  }
  int KillProcess(ProcessId pid) override {
    Note("KillProcess");
    return inner_.KillProcess(pid);
  }
  // The returned object belongs to the caller, and `why` is handed on for the inner services to
  // fill.
  std::unique_ptr<ClosingProcess> AskToClose(ProcessId pid, std::string& why) override {
    Note("AskToClose");
    return inner_.AskToClose(pid, why);
  }
  bool AboutAnotherInstallation(ProcessId popup) override {
    Note("AboutAnotherInstallation");
    return inner_.AboutAnotherInstallation(popup);
  }

 private:
  // The null test comes first, so without a lock nothing is dereferenced and no probing thread is
  // started.
  void Note(const char* call) {
    if (lock != nullptr && !LockIsFree()) callsUnderLock.emplace_back(call);
  }
  ProcessServices& inner_;
};

class WatchLoopTest : public ::testing::Test {
 protected:
  WatchLoopTest() {
    fs::create_directories(dir / "install" / "Log");
    fs::create_directories(dir / "install" / "Dumps");
    fs::create_directories(dir / "project" / "Dumps");
    state.m_strInstallPath = (dir / "install").string();
    state.m_strProjectPath = (dir / "project").string();
    sup.log.SetEcho([this](std::string_view line) {
      // "YYYY/MM/DD HH:MM:SS [level] [WATCHDOG] text" -> "[level] text"
      std::string shortLine(line.substr(20));
      // The tag with its leading space is 11 characters. A line without it makes find return npos,
      // and erase then throws std::out_of_range.
      shortLine.erase(shortLine.find(" [WATCHDOG]"), 11);
      lines.push_back(shortLine);
      // Runs inside the log call, on the thread that logs, so a handler can still observe which
      // locks are held at that moment.
      if (onLine) onLine(shortLine);
    });
  }

  // What window initialisation does before it starts the worker.
  void InitWindow() {
    state.ResetDelayStats();
    state.ResetWatchTimers();
  }
  // Each full pass ends with a simulated sleep of 1000 ms, so `n` passes take about `n` seconds of
  // simulated time and no real waiting.
  void Pass(int n = 1) {
    for (int i = 0; i < n; ++i) loop.RunPass();
  }
  ProcessId StartRuntime() {
    const ProcessId pid = sim.processes.Spawn("VoranX.exe");
    // Without a window, the rule for a runtime that has none would kill it.
    sim.processes.AddWindow(pid);
    return pid;
  }
  // Returns a reference into the simulator's own list, so a change such as `hung` is seen by the
  // next pass. Use it before windows are added or removed.
  sim::SimWindow& WindowOf(ProcessId pid) {
    for (auto& w : sim.processes.windows)
      if (w.owner == pid) return w;
    throw std::logic_error("no window");
  }
  // The operator's pause and resume, in their order of stores.
  void PauseSupervision() {
    state.m_bPause = 1;
    state.SetRunState(RUN_STOPPED);
    state.SetFaultCode(FAULT_NONE);
    state.m_nRestartCount = 0;
  }
  void ResumeSupervision() {
    state.SetRunState(RUN_WATCHING);
    // The timers restart while the pause flag is still set, so time spent paused does not count:
    // with the ten second time-out, an absent runtime is launched 11000 ms after the resume.
    state.ResetWatchTimers();
    state.m_bPause = 0;
  }
  // Runs passes until `done` holds after one of them; the tick at the start of that pass, or
  // nothing within `limit` passes.
  std::optional<Tick> PassUntil(const std::function<bool()>& done, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      // Read before the pass, whose sleep moves the clock. Starting at tick 1000 with a 10000 ms
      // time-out, the twelfth pass launches and 12000 is returned, not 13000.
      const Tick start = sim.clock.tick;
      loop.RunPass();
      if (done()) return start;
    }
    return std::nullopt;
  }
  std::vector<std::string> TakeLines() {
    std::vector<std::string> taken;
    // Swapping also empties `lines`, so the next check covers only what is logged afterwards.
    taken.swap(lines);
    return taken;
  }
  // `folder` is "install" or "project". The file gets the simulated time as its write time, since
  // the loop judges a dump's age by the simulated clock and the real date would not fit.
  fs::path Dump(const char* folder, const std::string& name) {
    const fs::path p = dir / folder / "Dumps" / name;
    sim::WriteAll(p, "MDMP");
    const auto when = std::chrono::system_clock::from_time_t(sim.clock.now);
    fs::last_write_time(p, std::chrono::file_clock::from_sys(when));
    return p;
  }

  // The order of these members matters: each one refers to those above it, so they must be
  // constructed first and destroyed last.
  sim::TempDir dir;
  sim::SimPlatform sim;
  LockCheckingProcesses checked{sim.processes};
  Platform platform{sim.clock, *sim.files, sim.system, checked, *sim.profile};
  Supervisor sup{platform};
  SupervisionState& state = sup.state;
  WatchLoop loop{sup};
  std::vector<std::string> lines;
  // Empty unless a test sets it; called after the line has been stored.
  std::function<void(const std::string&)> onLine;
};

// Timing tests run twice: from an ordinary tick, and from one that wraps 1500 ms into the wait.
inline constexpr Tick kWrapStart = 0xFFFFFFFFu - 1499u;

class TickStartTest : public WatchLoopTest, public ::testing::WithParamInterface<Tick> {
 protected:
  // Runs after the base fixture is built, so the tests call InitWindow afterwards to start the
  // timers from this tick. From kWrapStart, two passes of 1000 ms carry the counter through zero
  // to 500.
  TickStartTest() { sim.clock.tick = GetParam(); }
};

// Gives the wrapping start a readable name, and other values their number, as in "Tick1000".
inline std::string TickStartName(const ::testing::TestParamInfo<Tick>& info) {
  return info.param == kWrapStart ? "TickWraps" : "Tick" + std::to_string(info.param);
}

}  // namespace sentor::test
