// The demo's "WebServer.exe": sends the web server's alive message every three seconds.
// SIGUSR1 stops and resumes the messages, so that Sentor's web-alive watch can be seen to act.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "DemoActions.h"

namespace {

volatile sig_atomic_t g_silent = 0;
volatile sig_atomic_t g_stop = 0;

void OnToggle(int) { g_silent = !g_silent; }
void OnStop(int) { g_stop = 1; }

}  // namespace

int main() {
  struct sigaction toggle {};
  toggle.sa_handler = OnToggle;
  ::sigaction(SIGUSR1, &toggle, nullptr);
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  ::sigaction(SIGTERM, &stop, nullptr);
  ::sigaction(SIGINT, &stop, nullptr);

  while (g_stop == 0) {
    if (g_silent == 0) {
      const int r = demo::SendWebAlive();
      std::printf("WebServer.exe demo: web alive %s\n", demo::Describe(r).c_str());
      std::fflush(stdout);
    }
    ::sleep(3);  // a signal cuts it short
  }
  return 0;
}
