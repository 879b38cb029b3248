#pragma once
// The process table the benchmarks measure against: filled to a size with sleeping children,
// and the least any search of /proc must do over it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/linux/ProcDirectory.h"
#include "platform/linux/ProcFile.h"

extern char** environ;

namespace sentor::bench {

inline std::size_t CountProcesses() {
  std::size_t count = 0;
  auto proc = ProcDirectory::Open("/proc");
  while (proc && proc->Next()) ++count;
  return count;
}

// List the pids and read the stat file of each, with one read(); the bytes read.
inline std::size_t ListAndReadStat() {
  auto proc = ProcDirectory::Open("/proc");
  std::size_t bytes = 0;
  char buffer[1024];
  while (const auto pid = proc->Next()) {
    const std::string path = std::to_string(*pid) + "/stat";
    if (const auto text = ReadRecord(proc->Fd(), path.c_str(), buffer)) bytes += text->size();
  }
  return bytes;
}

// `pgrep -x NAME` run to its end, over and over: wall time, as its CPU time is not ours to see.
inline void PgrepX(benchmark::State& state, const char* name) {
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  char* const argv[] = {const_cast<char*>("pgrep"), const_cast<char*>("-x"),
                        const_cast<char*>(name), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "pgrep", &quiet, nullptr, argv, environ) != 0) {
      state.SkipWithError("pgrep cannot be started");
      break;
    }
    ::waitpid(pid, nullptr, 0);
  }
  ::posix_spawn_file_actions_destroy(&quiet);
}

// Children of the benchmark, killed and reaped when it ends.
class Children {
 public:
  Children() = default;
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;
  ~Children() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }

  // Adds sleeping children until the table holds `total` processes.
  void FillTo(std::size_t total) {
    for (std::size_t have = CountProcesses(); have < total; ++have) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a benchmark that crashed
        for (;;) ::pause();
      }
      if (pid < 0) return;
      pids_.push_back(pid);
    }
  }

  // Starts `path` with `args`; its pid, or 0 when it cannot be started.
  pid_t Spawn(const std::string& path, std::vector<std::string> args) {
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
    pids_.push_back(pid);
    return pid;
  }

  // Kills one of them and reaps it.
  void Stop(pid_t pid) {
    if (std::find(pids_.begin(), pids_.end(), pid) == pids_.end()) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pids_.erase(std::find(pids_.begin(), pids_.end(), pid));
  }

 private:
  std::vector<pid_t> pids_;
};

}  // namespace sentor::bench
