// The two process searches over a process table of a given size, beside the least any search of
// /proc must do (list the pids, read one small file of each) and beside `pgrep -x`.
//   sentor_bench_process_search [--processes=N] [benchmark flags]
// The table is filled up to N processes with sleeping children, removed at the end; without
// --processes the program runs itself once for 300 and once for 1100.
#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/ProcessTable.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxProcessServices.h"

namespace {

using sentor::bench::CountProcesses;

// A name no process has, so that every search walks the whole table, as the pop-up search does on
// almost every pass.
constexpr const char* kAbsent = "WerFault.exe";

void ByName(benchmark::State& state) {
  sentor::LinuxClock clock;
  sentor::LinuxProcessServices services(clock);
  for (auto _ : state) benchmark::DoNotOptimize(services.FindProcessByName(kAbsent));
}

void BySnapshot(benchmark::State& state) {
  sentor::LinuxClock clock;
  sentor::LinuxProcessServices services(clock);
  for (auto _ : state) benchmark::DoNotOptimize(services.FindProcessBySnapshot(kAbsent));
}

void Floor(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sentor::bench::ListAndReadStat());
}

void Pgrep(benchmark::State& state) { sentor::bench::PgrepX(state, kAbsent); }

}  // namespace

// Runs this program once per table size, with the caller's benchmark flags.
int RunEachSize(int argc, char** argv) {
  for (const char* size : {"--processes=300", "--processes=1100"}) {
    std::vector<char*> args{argv[0], const_cast<char*>(size)};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0) return 1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  const std::string_view flag = "--processes=";
  if (argc < 2 || std::string_view(argv[1]).substr(0, flag.size()) != flag)
    return RunEachSize(argc, argv);
  const std::size_t size = std::stoul(std::string(argv[1] + flag.size()));
  argv[1] = argv[0];
  ++argv;
  --argc;

  benchmark::Initialize(&argc, argv);
  sentor::bench::Children fillers;
  fillers.FillTo(size);
  const std::string suffix = "/processes:" + std::to_string(CountProcesses());
  benchmark::RegisterBenchmark(("FindProcessByName" + suffix).c_str(), ByName)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("FindProcessBySnapshot" + suffix).c_str(), BySnapshot)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("FloorListAndReadStat" + suffix).c_str(), Floor)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("PgrepX" + suffix).c_str(), Pgrep)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
