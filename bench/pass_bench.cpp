// CPU time of one pass of the supervision loop (the runtime running and answering, then absent;
// no pop-up, empty dump folders), beside the least any search of /proc must do (list the pids and
// read the stat file of each) and beside `pgrep -x`. The table is filled up to each size with
// sleeping children.
//   sentor_bench_pass [benchmark flags]
// With DISPLAY set the runtime stand-in shows a window and the pass pings it; without, the
// stand-in has no window and the pass finds that the window cannot be checked.
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ini/IniProfile.h"
#include "bench/ProcessTable.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxProcessServices.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "watch/Supervisor.h"
#include "watch/WatchLoop.h"

namespace {

namespace fs = std::filesystem;
using sentor::bench::Children;
using sentor::bench::CountProcesses;

// The real clock without the sleep that ends a pass, so that passes can follow one another.
class NoSleepClock final : public sentor::Clock {
 public:
  sentor::Tick GetTickCount() override { return real_.GetTickCount(); }
  sentor::Time64 Now() override { return real_.Now(); }
  bool ToLocalTime(sentor::Time64 t, std::tm& out) override { return real_.ToLocalTime(t, out); }
  void Sleep(std::uint32_t) override {}

 private:
  sentor::LinuxClock real_;
};

struct Installation {
  Installation() {
    fs::create_directories(root / "Log");
    fs::create_directories(root / "Dumps");
    fs::create_directories(root / "project" / "Dumps");
    fs::copy_file(SENTOR_FIXTURE_RUNTIME, root / "VoranX.exe",
                  fs::copy_options::overwrite_existing);
  }
  ~Installation() { fs::remove_all(root); }
  fs::path root = fs::temp_directory_path() / ("sentor-bench-" + std::to_string(::getpid()));
};

struct Bench {
  NoSleepClock clock;
  sentor::LinuxFileSystem files;
  sentor::LinuxSystemInfo system;
  sentor::LinuxProcessServices processes{clock};
  sentor::IniProfile profile{files};
  sentor::Platform platform{clock, files, system, processes, profile};
  sentor::Supervisor supervisor{platform};
  sentor::WatchLoop loop{supervisor};
};

// Each benchmark first grows the process table to its size; the sizes only ever grow, in the
// order the benchmarks are registered.
Children* g_children = nullptr;
std::string g_runtimePath;
std::vector<std::string> g_runtimeArgs;
pid_t g_runtime = 0;

void Grow(benchmark::State& state) {
  g_children->FillTo(static_cast<std::size_t>(state.range(0)));
  state.counters["processes"] = static_cast<double>(CountProcesses());
}

// The runtime stand-in started (and seen by a first pass) or stopped.
bool Runtime(bool running, Bench& bench) {
  if (running && g_runtime == 0) {
    g_runtime = g_children->Spawn(g_runtimePath, g_runtimeArgs);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its window maps
  } else if (!running && g_runtime != 0) {
    g_children->Stop(g_runtime);
    g_runtime = 0;
  }
  bench.loop.RunPass();
  return (bench.loop.previousPid() != 0) == running;
}

double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A pass with the runtime running and answering, or absent (and not launched: see main). The
// time shown is the pass's CPU time; each pass is followed by the floor, so that both meet the
// same machine (other programs on it, caches) and `x_floor` compares them fairly.
void Pass(benchmark::State& state, Bench* bench, bool running) {
  Grow(state);
  if (!Runtime(running, *bench)) {
    state.SkipWithError("the runtime stand-in is not where it should be");
    return;
  }
  double passes = 0, floors = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    bench->loop.RunPass();
    const double passed = ThreadCpuSeconds();
    benchmark::DoNotOptimize(sentor::bench::ListAndReadStat());
    const double floored = ThreadCpuSeconds();
    state.SetIterationTime(passed - start);
    passes += passed - start;
    floors += floored - passed;
  }
  state.counters["floor_us"] = benchmark::Counter(floors * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["x_floor"] = floors > 0 ? passes / floors : 0;
}

void Pgrep(benchmark::State& state) {
  Grow(state);
  sentor::bench::PgrepX(state, "WerFault.exe");
}

void Floor(benchmark::State& state) {
  Grow(state);
  for (auto _ : state) benchmark::DoNotOptimize(sentor::bench::ListAndReadStat());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Installation install;
  Children children;
  g_children = &children;
  const bool display = std::getenv("DISPLAY") != nullptr;
  if (!display) g_runtimeArgs.push_back("--no-window");
  g_runtimePath = (install.root / "VoranX.exe").string();

  Bench bench;
  bench.supervisor.state.m_strInstallPath = install.root.string();
  bench.supervisor.state.m_strProjectPath = (install.root / "project").string();
  bench.supervisor.state.m_nTimeout = 3600;  // no rule may end the runtime while we measure
  bench.supervisor.state.m_nRestartCount = 5;  // and an absent one is never launched
  bench.supervisor.state.ResetDelayStats();
  bench.supervisor.state.ResetWatchTimers();
  // As the program does: the searches for the runtime and the web server check what they find.
  bench.processes.OwnInstallation(install.root.string(), sentor::g_strTargetProcess);
  bench.processes.OwnInstallation(install.root.string(), sentor::g_strWebServerProcess);

  const std::string suffix = display ? "/window" : "/no-display";
  for (const int size : {400, 1100}) {
    benchmark::RegisterBenchmark("FloorListAndReadStat", Floor)
        ->Arg(size)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("PassRuntimeFound" + suffix).c_str(), Pass, &bench, true)
        ->Arg(size)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PassRuntimeAbsent", Pass, &bench, false)
        ->Arg(size)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PgrepX", Pgrep)->Arg(size)->Unit(benchmark::kMicrosecond)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
