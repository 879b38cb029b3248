/*
 * Carries out the demo's actions with system calls and the sentor_notify functions. Paths start
 * from InstallDir, which follows the /proc link to the running executable. The senders pass a null
 * socket path, so the default socket is looked up on every call, and Describe turns their results
 * into text.
 */
#include "DemoActions.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "sentor_notify.h"

namespace demo {
namespace fs = std::filesystem;

std::string InstallDir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

std::string ProjectDir() { return InstallDir() + "/Project"; }

int SendAlive() { return sentor_notify_alive(nullptr); }
int SendDumpNotice() { return sentor_notify_dump(nullptr); }
int SendWebAlive() { return sentor_notify_web_alive(nullptr); }
int AnnounceProject() { return sentor_notify_project(nullptr, ProjectDir().c_str()); }

std::string WriteDump() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "%Y%m%d_%H%M%S_VORANX.DMP", &local);
  const fs::path dir = fs::path(InstallDir()) / "Dumps";
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::ofstream out(dir / name, std::ios::binary);
  out << "MDMP demo dump\n";
  return out ? (dir / name).string() : std::string();
}

void Crash() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  std::abort();
}

void Hang() {
  // pause() returns after a handled signal, so the loop puts the thread back to sleep.
  for (;;) ::pause();
}

namespace {

bool WebServerRuns() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    // Linux cuts comm to 15 characters; this name has 13 and can be compared whole. A process that
    // ends during the scan just fails the read.
    if (std::getline(comm, name) && name == "WebServer.exe") return true;
  }
  return false;
}

}  // namespace

void StartWebServer() {
  const std::string path = InstallDir() + "/WebServer.exe";
  if (::access(path.c_str(), X_OK) != 0 || WebServerRuns()) return;
  // Twice forked, in its own session: it outlives this runtime and never becomes its zombie.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    if (::fork() == 0) {
      ::execl(path.c_str(), "WebServer.exe", static_cast<char*>(nullptr));
      // _exit skips the exit handlers and stdio buffers copied from the parent, which would
      // otherwise run or be written twice.
      _exit(127);
    }
    _exit(0);
  }
  // Reaps the middle child, which exits right after its own fork, so the wait is short.
  if (child > 0) ::waitpid(child, nullptr, 0);
}

std::string Describe(int result) {
  return result == 0 ? std::string("sent") : std::string("not sent: ") + std::strerror(-result);
}

}  // namespace demo
