#pragma once
// The real sentor program, headless, in an installation folder of its own with no runtime to
// launch, listening on a socket in that folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/sim/TempDir.h"

extern char** environ;

namespace sentor::test {

class SentorProcess {
 public:
  // `environment`: variables set for Sentor beside the socket's; `args`: words after --headless.
  explicit SentorProcess(const sim::TempDir& dir,
                         std::vector<std::pair<std::string, std::string>> environment = {},
                         const std::vector<std::string>& args = {}) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "Log");
    fs::copy_file(SENTOR_BIN, dir / "Sentor");
    sim::WriteAll(dir / "VoranX.ini", "[WATCHDOG]\r\nEnable=0\r\n");
    socket_ = (dir / "s.sock").string();
    environment.emplace_back("SENTOR_SOCKET", socket_);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    const std::string exe = (dir / "Sentor").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>("--headless")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    for (const auto& [name, value] : environment) ::unsetenv(name.c_str());
  }
  ~SentorProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SentorProcess(const SentorProcess&) = delete;
  SentorProcess& operator=(const SentorProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& socket() const { return socket_; }
  // The wait status once WaitForExit has seen the end.
  int status() const { return status_; }

  bool WaitForSocket() {
    using namespace std::chrono_literals;
    for (int i = 0; i < 100 && !std::filesystem::exists(socket_); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    return std::filesystem::exists(socket_);
  }

  // True when the process ends within `limit`.
  bool WaitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) return exited_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  pid_t pid_ = 0;
  bool exited_ = false;
  int status_ = 0;
  std::string socket_;
};

}  // namespace sentor::test
