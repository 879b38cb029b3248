#pragma once
// Real processes for the Linux tests: stand-ins laid out under the names a test needs, started
// and always killed and reaped when the test ends.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/TempDir.h"

extern char** environ;

namespace sentor::linuxtest {

// A copy of the stand-in named `name`. A copy (or hard link), because /proc/PID/exe names the
// file that was executed and a symbolic link would not change it.
inline std::string LayOut(const std::string& binary, const sim::TempDir& dir,
                          const std::string& name) {
  const auto path = dir / name;
  std::filesystem::copy_file(binary, path, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_exec);
  return path.string();
}

// A name no other test running on the machine uses at the same time.
inline std::string UniqueName(const std::string& stem, const std::string& suffix = ".exe") {
  return stem + std::to_string(::getpid()) + suffix;
}

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline std::int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

inline std::string ReadProcFile(pid_t pid, const std::string& file) {
  return sim::ReadAll("/proc/" + std::to_string(pid) + "/" + file);
}

// The one-letter state of a process; 0 when it does not exist.
inline char ProcState(pid_t pid) {
  const std::string stat = ReadProcFile(pid, "stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// The name the kernel keeps for the process (at most 15 bytes); empty when it cannot be read.
inline std::string KernelName(pid_t pid) {
  const std::string stat = ReadProcFile(pid, "stat");
  const auto open = stat.find('('), close = stat.rfind(')');
  return open == std::string::npos || close == std::string::npos || close < open
             ? std::string()
             : stat.substr(open + 1, close - open - 1);
}

class Child {
 public:
  Child(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }

  pid_t pid() const { return pid_; }
  // Reaps the child; its wait status.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    return status;
  }

 private:
  pid_t pid_ = 0;
};

}  // namespace sentor::linuxtest
