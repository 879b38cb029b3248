// First sight, pause, signals that must not count, enumeration failure, the lock discipline of a
// pass, and the worker thread's stop handshake.
#include <condition_variable>
#include <future>

#include "tests/unit/WatchLoopFixture.h"
#include "watch/WorkerThread.h"

namespace sentor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(WatchLoopTest, RuntimeRunningAtStartIsSeenSilently) {
  StartRuntime();
  state.m_dwMaxDelay = 999;
  InitWindow();
  sim.clock.Advance(5000);
  const Time64 seen = sim.clock.now;
  Pass();
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_EQ(state.RunState(), RUN_WATCHING);
  EXPECT_EQ(state.m_tLastStart.load(), seen);
  EXPECT_EQ(state.m_dwMaxDelay, 1u);  // the delays count from first sight
}

TEST_F(WatchLoopTest, RuntimeStartingWhilePausedIsSeenButNotWatched) {
  Dump("install", "before_VORANX.DMP");
  PauseSupervision();
  InitWindow();
  Pass();
  const ProcessId pid = StartRuntime();
  const Time64 seen = sim.clock.now;
  Pass();
  EXPECT_EQ(state.m_tLastStart.load(), seen);
  EXPECT_THAT(state.m_listInstallDumps, ElementsAre("before_VORANX.DMP"));
  EXPECT_EQ(state.RunState(), RUN_STOPPED);

  // A dump written early in the pause is stale by the resume; one written late is not.
  Dump("install", "early_VORANX.DMP");
  Pass(70);
  const fs::path late = Dump("project", "late_VORANX.DMP");
  Pass(10);
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(sim.processes.kills, IsEmpty());

  ResumeSupervision();
  Pass();
  EXPECT_EQ(state.m_tLastStart.load(), seen);  // no second first sight
  EXPECT_EQ(state.RunState(), RUN_WATCHING);
  EXPECT_THAT(lines, ElementsAre(Rep("VORAN 프로젝트 경로에서 DUMP 파일 검출됨(" + late.string() + ")."),
                                 kMsg7));
  EXPECT_THAT(sim.processes.kills, ElementsAre(pid));
}

TEST_F(WatchLoopTest, SignalsWhileTheRuntimeIsAbsentNeverCount) {
  state.m_nAliveSignal = -1;
  state.m_bWebAlive = 1;
  InitWindow();
  state.m_nAliveSignal = -1;
  state.m_bWebAlive = 1;
  Pass(15);  // launch on the twelfth pass, first sight on the next
  EXPECT_THAT(lines, ElementsAre(Msg3(1)));
  EXPECT_THAT(sim.processes.kills, IsEmpty());
}

TEST_F(WatchLoopTest, SignalsWhilePausedNeverCount) {
  StartRuntime();
  InitWindow();
  Pass();
  PauseSupervision();
  state.m_nAliveSignal = -1;
  state.m_bWebAlive = 1;
  Pass();
  ResumeSupervision();
  Pass(3);
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(sim.processes.kills, IsEmpty());
}

TEST_F(WatchLoopTest, NewPidOnTheNextPassIsTheSameRuntime) {
  const ProcessId first = StartRuntime();
  InitWindow();
  Pass();
  const Time64 started = state.m_tLastStart.load();
  sim.processes.Exit(first);
  const ProcessId second = StartRuntime();
  Pass();
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_EQ(state.m_tLastStart.load(), started);
  EXPECT_EQ(state.RunState(), RUN_WATCHING);
  EXPECT_EQ(loop.previousPid(), second);
}

TEST_F(WatchLoopTest, EnumerationFailureStopsThePassAndAVanishIsSeenAfterIt) {
  const ProcessId pid = StartRuntime();
  state.m_nTimeout = 0;  // every rule would act at once if it ran
  InitWindow();
  Pass();
  sim.processes.AddWindow(sim.processes.Spawn("WerFault.exe"), "VoranX.exe");
  sim.processes.kills.clear();
  lines.clear();
  sim.clock.sleeps.clear();

  sim.processes.enumerationFails = true;
  sim.processes.Exit(pid);
  Pass(3);
  EXPECT_THAT(TakeLines(), ElementsAre(kMsg1, kMsg1, kMsg1));
  EXPECT_THAT(sim.clock.sleeps, ElementsAre(100u, 100u, 100u));
  EXPECT_EQ(state.FaultCode(), FAULT_PID_SEARCH);
  EXPECT_THAT(sim.processes.kills, IsEmpty());
  EXPECT_THAT(sim.processes.launches, IsEmpty());
  EXPECT_EQ(loop.previousPid(), pid);

  sim.processes.enumerationFails = false;
  Pass();
  EXPECT_THAT(lines, ElementsAre(kMsg2, Msg3(1), kMsg15));
  EXPECT_EQ(sim.clock.sleeps.back(), 1000u);
}

// The searches of one pass share one reading of the process list: the runtime, the pop-ups and
// the launch's aftermath are judged from the same moment, and a crowded system is read once a
// second, not once per search.
TEST_F(WatchLoopTest, EachPassReadsTheProcessListOnce) {
  state.m_nTimeout = 0;  // an absent runtime is launched on the pass that finds it absent
  InitWindow();
  const struct {
    const char* pass;
    std::function<void()> before;
  } passes[] = {
      {"absent, launched", [] {}},
      {"first sight", [] {}},
      {"watched, a pop-up about it",
       [&] { sim.processes.AddWindow(sim.processes.Spawn("WerFault.exe"), "VoranX.exe"); }},
      {"vanished, a pop-up about another program, launched again",
       [&] {
         sim.processes.Exit(sim.processes.processes.front().pid);
         sim.processes.AddWindow(sim.processes.Spawn("WerFault.exe"), "Notepad.exe");
       }},
  };
  for (const auto& p : passes) {
    p.before();
    const int before = sim.processes.listings;
    Pass();
    EXPECT_EQ(sim.processes.listings - before, 1) << p.pass;
  }
  EXPECT_THAT(lines, ElementsAre(Msg3(1), kMsg15, kMsg2, Msg3(2), Msg17("Notepad.exe")));
}

// One busy stretch: launch, first sight, pings, a hang, a dump, memory, alive watches and a
// pop-up. No process or window call happens under m_csState, and the only lines written under
// it are the dump scan's.
TEST_F(WatchLoopTest, NothingWaitsOrLogsUnderTheLockExceptTheDumpScan) {
  checked.lock = &state.m_csState;
  std::vector<std::string> underLock;
  onLine = [&](const std::string& line) {
    if (!checked.LockIsFree()) underLock.push_back(line);
  };
  state.m_nTimeout = 3;
  state.m_bMemoryCheck = 1;
  state.m_nMemThreshold = 90;
  InitWindow();
  const auto seen = [&] { return loop.previousPid() != 0; };
  ASSERT_TRUE(PassUntil(seen));  // launched and seen
  const ProcessId pid = loop.previousPid();
  state.m_nAliveSignal = 1;
  state.m_bWebAlive = 1;
  sim.processes.Spawn("WebServer.exe");
  Pass(15);  // the web server falls silent
  Dump("install", "new_VORANX.DMP");
  Pass();
  ASSERT_THAT(sim.processes.kills, ::testing::Contains(pid));
  ASSERT_TRUE(PassUntil(seen));  // relaunched and seen
  WindowOf(sim.processes.FindProcessBySnapshot("VoranX.exe")).hung = true;
  sim.processes.AddWindow(sim.processes.Spawn("WerFault.exe"), "VoranX.exe");
  state.m_nMemLoad = 95;
  Pass(20);

  EXPECT_THAT(checked.callsUnderLock, IsEmpty());
  EXPECT_THAT(underLock, ElementsAre(Rep("VORAN 설치 경로에서 DUMP 파일 검출됨(new_VORANX.DMP).")));
  // The stretch did reach every kind of call-out.
  EXPECT_THAT(lines, testing::IsSupersetOf({kMsg7, kMsg9, kMsg12, kMsg13, kMsg15, Msg8(95, 90)}));
}

// A clock whose sleeps block until the test lets them go.
class GateClock final : public Clock {
 public:
  explicit GateClock(Clock& inner) : inner_(inner) {}
  Tick GetTickCount() override { return inner_.GetTickCount(); }
  Time64 Now() override { return inner_.Now(); }
  bool ToLocalTime(Time64 t, std::tm& out) override { return inner_.ToLocalTime(t, out); }
  void Sleep(std::uint32_t ms) override {
    inner_.Sleep(ms);
    std::unique_lock hold(m_);
    ++sleeping_;
    changed_.notify_all();
    changed_.wait(hold, [&] { return open_; });
  }
  void WaitUntilSleeping() {
    std::unique_lock hold(m_);
    changed_.wait(hold, [&] { return sleeping_ > 0; });
  }
  void Open() {
    std::lock_guard hold(m_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  Clock& inner_;
  std::mutex m_;
  std::condition_variable changed_;
  int sleeping_ = 0;
  bool open_ = false;
};

class WorkerThreadTest : public ::testing::Test {
 protected:
  WorkerThreadTest() { sup.state.m_strInstallPath = dir.str(); }
  sim::TempDir dir;
  sim::SimPlatform sim;
  GateClock gate{sim.clock};
  Platform platform{gate, *sim.files, sim.system, sim.processes, *sim.profile};
  Supervisor sup{platform};
};

TEST_F(WorkerThreadTest, StopWaitsForTheSleepThatEndsThePass) {
  WorkerThread worker(sup);
  gate.WaitUntilSleeping();
  auto stopped = std::async(std::launch::async, [&] { worker.Stop(); });
  while (sup.state.m_bRunThread.load() != 0) std::this_thread::yield();
  gate.Open();
  stopped.get();
  EXPECT_EQ(sup.state.m_bRunThread.load(), 1);
  EXPECT_THAT(sim.clock.sleeps, ElementsAre(1000u));  // one pass, and no other after the request
}

TEST_F(WorkerThreadTest, WorkerToldToStopBeforeItStartsRunsNoPass) {
  sup.state.m_bRunThread = 0;
  gate.Open();
  WorkerThread worker(sup);
  worker.Stop();
  EXPECT_EQ(sup.state.m_bRunThread.load(), 1);
  EXPECT_THAT(sim.clock.sleeps, IsEmpty());
}

}  // namespace
}  // namespace sentor::test
