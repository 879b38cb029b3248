// Evidence capture beside the kill it precedes: starts the deadlocked stand-in with N idle
// threads, captures its report, kills it the way the worker does, and prints the figures.
//   sentor_bench_evidence FIXTURE THREADS ROUNDS
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxEvidence.h"
#include "platform/linux/ProcessKill.h"

// Times two steps in a row on a fresh child process each round: saving a report of it, then
// killing and reaping it. A round first polls until the child's main thread sits in a futex call
// and its thread count is complete, so that captures start from the same state. The samples gather
// in two vectors, sorted after the last round for the printed figures. A failed spawn or capture
// ends the run with exit code 1.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::size_t Threads(pid_t pid) {
  std::error_code ec;
  const fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec);
  // A task directory that cannot be opened, as when the process is gone, counts as 0 threads.
  return ec ? 0 : static_cast<std::size_t>(std::distance(it, fs::directory_iterator()));
}

bool Blocked(pid_t pid, std::size_t threads) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  // The kernel writes "running" instead of a call number while the main thread is not blocked;
  // that fails to parse and cannot match SYS_futex.
  long call = -1;
  in >> call;
  return call == SYS_futex && Threads(pid) == threads;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FIXTURE THREADS ROUNDS\n", argv[0]);
    return 64;
  }
  const int idle = std::stoi(argv[2]);
  const int rounds = std::stoi(argv[3]);
  const fs::path dir =
      fs::temp_directory_path() / ("sentor-evidence-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  sentor::LinuxClock clock;
  sentor::LinuxEvidence service;
  std::string why;
  const auto folder = service.OpenFolder(dir.string(), why);
  if (!folder) return std::fprintf(stderr, "%s\n", why.c_str()), 1;
  std::vector<double> captures, kills;
  std::uintmax_t bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    std::string count = std::to_string(idle);
    char* args[] = {argv[1], count.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, args, environ) != 0) return 1;
    // With THREADS 10 this waits for 12 tasks.
    while (!Blocked(pid, static_cast<std::size_t>(idle) + 2))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sentor::EvidenceRequest request;
    request.pid = static_cast<sentor::ProcessId>(pid);
    request.rule = "hang";
    request.baseName = "20261217-000000-hang-VoranX-" + std::to_string(pid);
    request.deadlineMs = 5000;
    const auto start = Clock::now();
    const sentor::EvidenceResult result = folder->Capture(request);
    const auto captured = Clock::now();
    sentor::KillProcessHard(static_cast<sentor::ProcessId>(pid), clock);
    // Reaping falls inside the kill time; a wait interrupted by a signal is repeated.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    const auto killed = Clock::now();
    // Checked only after the kill, so a failed capture leaves no child running.
    if (result.outcome != sentor::EvidenceOutcome::Saved)
      return std::fprintf(stderr, "%s\n", result.reason.c_str()), 1;
    captures.push_back(Ms(captured - start));
    kills.push_back(Ms(killed - captured));
    // Overwritten each round, so the size printed is the last report's.
    bytes = fs::file_size(dir / result.name);
    fs::remove(dir / result.name);
  }
  fs::remove_all(dir);
  // Sorting puts the worst at the back and the median at size / 2: the third smallest of 4 or 5
  // rounds.
  std::sort(captures.begin(), captures.end());
  std::sort(kills.begin(), kills.end());
  std::printf(
      "threads %d: capture median %.1f ms, worst %.1f ms; report %ju bytes; kill (with its 500 ms "
      "pause) median %.1f ms\n",
      idle + 2, captures[captures.size() / 2], captures.back(), bytes, kills[kills.size() / 2]);
  return 0;
}
