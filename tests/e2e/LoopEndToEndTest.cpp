// The worker thread on the real platform, against the runtime stand-in laid out as VoranX.exe in a
// temporary installation: a hang, a kill from outside and a crash dump, each with time-outs of a
// few seconds.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "tests/linux/RealProcess.h"
#include "tests/sim/TempDir.h"
#include "watch/Supervisor.h"
#include "watch/WorkerThread.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

const std::string kHung = "VORAN 무응답 감지 : 강제 종료 시도";
const std::string kVanished = "VORAN 종료 감지됨";
const std::string kNewDump = "새 DUMP 파일 생성 감지 : 강제 종료 시도";
std::string Launch(int n) {
  return "지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 (" + std::to_string(n) + "회 째)";
}

class LoopEndToEnd : public ::testing::Test {
 protected:
  struct Line {
    Steady::time_point at;
    std::string text;
  };

  LoopEndToEnd() {
    fs::create_directories(dir / "Log");
    fs::create_directories(dir / "Dumps");
    linuxtest::LayOut(SENTOR_FIXTURE_RUNTIME, dir, "VoranX.exe");
    ::setenv("SENTOR_FIXTURE_ARGS", ("--dump-dir " + (dir / "Dumps").string()).c_str(), 1);
    sup.state.m_strInstallPath = dir.str();
    sup.state.m_strProjectPath = (dir / "project").string();
    sup.log.SetEcho([this](std::string_view line) {
      std::lock_guard hold(linesLock_);
      lines_.push_back({Steady::now(), std::string(line.substr(line.find("] [WATCHDOG] ") + 13))});
    });
  }

  ~LoopEndToEnd() override {
    if (worker_) worker_->Stop();
    // Whatever the loop launched last is still running.
    while (const ProcessId pid = processes().FindProcessBySnapshot("VoranX.exe")) {
      if (processes().KillProcess(pid) == 0) break;
    }
  }

  ProcessServices& processes() { return sup.platform.processes; }

  // Window initialisation, then the worker.
  void Start(int timeout) {
    sup.state.m_nTimeout = timeout;
    sup.state.ResetDelayStats();
    sup.state.ResetWatchTimers();
    worker_ = std::make_unique<WorkerThread>(sup);
  }

  std::optional<Line> WaitForLine(const std::string& text, int timeoutMs, std::size_t nth = 1) {
    std::optional<Line> found;
    linuxtest::WaitUntil(
        [&] {
          std::lock_guard hold(linesLock_);
          std::size_t seen = 0;
          for (const Line& l : lines_)
            if (l.text == text && ++seen == nth) found = l;
          return found.has_value();
        },
        timeoutMs);
    return found;
  }

  int Count(const std::string& text) {
    std::lock_guard hold(linesLock_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const Line& l) { return l.text == text; }));
  }

  // The runtime the loop launched, once the loop watches it.
  ProcessId WatchedRuntime(int timeoutMs) {
    ProcessId pid = 0;
    linuxtest::WaitUntil(
        [&] {
          pid = processes().FindProcessBySnapshot("VoranX.exe");
          return pid != 0 && sup.state.RunState() == RUN_WATCHING;
        },
        timeoutMs);
    return pid;
  }

  // At least one ping has been answered since the runtime was first seen.
  bool PingAnswered(int timeoutMs) {
    return linuxtest::WaitUntil(
        [&] {
          std::lock_guard hold(sup.state.m_csState);
          return sup.state.m_dwMinDelay != 0xFFFFFFFFu;
        },
        timeoutMs);
  }

  sim::TempDir dir;
  std::unique_ptr<NativePlatform> native = MakeNativePlatform();
  Supervisor sup{native->Get()};

 private:
  std::unique_ptr<WorkerThread> worker_;
  std::mutex linesLock_;
  std::vector<Line> lines_;
};

TEST_F(LoopEndToEnd, HungRuntimeIsKilledAndRelaunched) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display to ping the window";
  Start(2);
  const ProcessId first = WatchedRuntime(10000);
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(PingAnswered(5000));

  ::kill(static_cast<pid_t>(first), SIGUSR1);
  ASSERT_TRUE(WaitForLine(kHung, 8000));
  ASSERT_TRUE(WaitForLine(kVanished, 5000));
  ASSERT_TRUE(WaitForLine(Launch(2), 5000));
  const ProcessId second = WatchedRuntime(5000);
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(Count(kHung), 1);
}

TEST_F(LoopEndToEnd, RuntimeKilledFromOutsideIsRelaunchedAboutTwoSecondsLater) {
  Start(3);
  const ProcessId first = WatchedRuntime(10000);
  ASSERT_NE(first, 0u);

  const auto killed = Steady::now();
  ::kill(static_cast<pid_t>(first), SIGKILL);
  const auto vanish = WaitForLine(kVanished, 5000);
  const auto launch = WaitForLine(Launch(2), 8000);
  ASSERT_TRUE(vanish && launch);
  // The first pass more than 2000 ms (by the tick) after the vanish; passes are a little over
  // 1000 ms apart. The lines are timed a little after the tick readings, hence the margin below.
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(launch->at - vanish->at);
  EXPECT_GT(delay.count(), 1900);
  EXPECT_LT(delay.count(), 3600);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(launch->at - killed).count(), 5000);
  const ProcessId second = WatchedRuntime(5000);
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
}

TEST_F(LoopEndToEnd, FreshDumpGetsTheRuntimeKilledOnce) {
  Start(3);
  const ProcessId first = WatchedRuntime(10000);
  ASSERT_NE(first, 0u);

  ::kill(static_cast<pid_t>(first), SIGUSR2);  // writes <pid>_1_VORANX.DMP
  ASSERT_TRUE(WaitForLine(kNewDump, 5000));
  EXPECT_TRUE(WaitForLine(
      "VORAN 설치 경로에서 DUMP 파일 검출됨(" + std::to_string(first) + "_1_VORANX.DMP).", 0));
  ASSERT_TRUE(WaitForLine(Launch(2), 8000));
  // The relaunched runtime is first seen with the old dump still there: that one never counts.
  ASSERT_NE(WatchedRuntime(5000), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(Count(kNewDump), 1);
}

TEST_F(LoopEndToEnd, EvidenceBeforeTheKillNamesTheFunctionTheRuntimeHangsIn) {
  linuxtest::LayOut(SENTOR_FIXTURE_DEADLOCK, dir, "VoranX.exe");
  fs::create_directories(dir / "evidence");
  sup.evidence.Configure({.folder = (dir / "evidence").string()});
  // The memory rule fires on the second pass that sees the runtime, long before any time-out.
  sup.state.m_bMemoryCheck = 1;
  sup.state.m_nMemThreshold = 0;
  sup.state.m_nMemLoad = 50;
  Start(3);
  const ProcessId pid = WatchedRuntime(10000);
  ASSERT_NE(pid, 0u);
  const std::string name = "-memory-VoranX-" + std::to_string(pid) + ".txt";
  std::string report;
  ASSERT_TRUE(linuxtest::WaitUntil(
      [&] {
        for (const auto& e : fs::directory_iterator(dir / "evidence")) {
          if (e.path().filename().string().ends_with(name)) report = sim::ReadAll(e.path());
        }
        return !report.empty();
      },
      10000));
  EXPECT_NE(report.find("rule: memory\n"), std::string::npos);
  EXPECT_NE(report.find("HoldTheLineForever\n"), std::string::npos) << report;
  ASSERT_TRUE(linuxtest::WaitUntil([&] { return sup.evidence.LastFile().ends_with(name); }, 5000));
  EXPECT_TRUE(WaitForLine("강제 종료 전 VORAN 상태 기록 저장됨(" + sup.evidence.LastFile() + ")", 5000));
  EXPECT_TRUE(WaitForLine(kVanished, 5000));
}

}  // namespace
}  // namespace sentor
