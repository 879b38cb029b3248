// CPU time of one pass of the supervision loop (the runtime running and answering, no pop-up,
// empty dump folders), beside the least any search of /proc must do: list the pids and read one
// small file of each. The table is filled up to each size with sleeping children.
//   sentor_bench_pass [benchmark flags]
// With DISPLAY set the runtime stand-in shows a window and the pass pings it; without, the
// stand-in has no window and the pass finds that the window cannot be checked.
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

void Grow(benchmark::State& state) {
  g_children->FillTo(static_cast<std::size_t>(state.range(0)));
  state.counters["processes"] = static_cast<double>(CountProcesses());
}

void Pass(benchmark::State& state, Bench* bench) {
  Grow(state);
  for (auto _ : state) bench->loop.RunPass();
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
  const bool display = std::getenv("DISPLAY") != nullptr;
  std::vector<std::string> args;
  if (!display) args.push_back("--no-window");
  if (children.Spawn((install.root / "VoranX.exe").string(), args) == 0) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its window maps

  Bench bench;
  bench.supervisor.state.m_strInstallPath = install.root.string();
  bench.supervisor.state.m_strProjectPath = (install.root / "project").string();
  bench.supervisor.state.m_nTimeout = 3600;  // no rule may end the runtime while we measure
  bench.supervisor.state.ResetDelayStats();
  bench.supervisor.state.ResetWatchTimers();
  bench.loop.RunPass();  // first sight
  if (bench.loop.previousPid() == 0) return 1;

  g_children = &children;
  const std::string suffix = display ? "/window" : "/no-display";
  for (const int size : {300, 1100}) {
    benchmark::RegisterBenchmark(("Pass" + suffix).c_str(), Pass, &bench)
        ->Arg(size)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FloorListAndReadStat", Floor)
        ->Arg(size)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
