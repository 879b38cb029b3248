// The sentor program on Linux. Until the window lands, both `sentor` and `sentor --headless` run
// without one.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/SentorApp.h"
#include "platform/Platform.h"
#include "ui/linux/HeadlessHost.h"
#include "ui/linux/StopSignals.h"

namespace {

constexpr const char* kUsage =
    "usage: sentor [--headless] [--] [PROJECT_DIR]\n"
    "  --headless  run without a window; SIGINT or SIGTERM ends Sentor\n"
    "  --help      show this text\n"
    "PROJECT_DIR   the supervised project; by default it is read from the installation's\n"
    "              VoranD.ini or VoranX.ini while the runtime is running\n";

bool KnownOption(const std::string& option) {
  return option == "--headless" || option == "--help";
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, before any thread exists (see BlockStopSignals).
  if (!sentor::BlockStopSignals()) return 1;
  // A reader of the echoed log that goes away must not take Sentor with it.
  ::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> words(argv + 1, argv + argc);
  const sentor::CommandLine commandLine = sentor::ParseCommandLine(words);
  for (const std::string& option : commandLine.options) {
    if (!KnownOption(option)) {
      std::fprintf(stderr, "sentor: unknown option %s\n%s", option.c_str(), kUsage);
      return 2;
    }
  }
  if (commandLine.Has("--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  const std::unique_ptr<sentor::NativePlatform> native = sentor::MakeNativePlatform();
  sentor::HeadlessHost host;
  bool waited = true;
  sentor::CSentorApp app(
      native->Get(), words, [&](sentor::CSentorDlg& dlg) { waited = host.DoModal(dlg); },
      [&](sentor::CSentorDlg& dlg) { host.Attach(dlg); });
  app.InitInstance();
  return waited ? 0 : 1;
}
