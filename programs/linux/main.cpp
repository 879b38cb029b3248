// The sentor program on Linux: the Qt window when a display can be opened, otherwise (or with
// --headless) the same dialog without a window.
#include <fcntl.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/EvidenceOptions.h"
#include "app/PolicyOptions.h"
#include "app/SentorApp.h"
#include "app/Version.h"
#include "platform/Platform.h"
#include "platform/linux/InstallationLock.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/RuntimeFolder.h"
#include "platform/linux/SystemdNotifier.h"
#include "programs/linux/HeadlessHost.h"
#include "programs/linux/MessageSocket.h"
#include "programs/linux/StandardStream.h"
#include "programs/linux/StopSignals.h"
#include "programs/linux/WindowModule.h"
#include "text/OneLine.h"
#include "ui/MetricsFile.h"
#ifdef SENTOR_WITH_WINDOW
#include "programs/linux/DisplayCheck.h"
#endif

namespace {

constexpr const char* kUsage =
    "usage: sentor [--headless] [--screenshot=FILE.png] [--metrics=FILE] [--evidence=FOLDER]\n"
    "              [--evidence-files=N] [--evidence-megabytes=M] [--evidence-seconds=S]\n"
    "              [--backoff=MAX_SECONDS] [--close-grace=SECONDS] [--] [PROJECT_DIR]\n"
    "       sentor --version | --help\n"
    "  --headless         run without a window; SIGINT or SIGTERM ends Sentor\n"
    "  --metrics=FILE     keep Sentor's figures in FILE in the Prometheus text format\n"
    "                     (default: $SENTOR_METRICS, else none)\n"
    "  --evidence=FOLDER  before a kill for a hang, silence or memory, save the runtime's\n"
    "                     threads and stacks in FOLDER (default: $SENTOR_EVIDENCE, else off)\n"
    "  --evidence-files=N, --evidence-megabytes=M\n"
    "                     keep at most N files (20) and M MB (256) there, the oldest removed\n"
    "  --evidence-seconds=S  give the capture S seconds (5, at most 20) before the kill\n"
    "  --backoff=MAX_SECONDS  after five launches that did not hold, wait 30 s and launch\n"
    "                     again, each further wait twice as long, at most MAX_SECONDS\n"
    "                     (60 to 86400; default: $SENTOR_BACKOFF, else off)\n"
    "  --close-grace=SECONDS  before the memory or web server kill, send SIGTERM and wait\n"
    "                     up to SECONDS (1 to 20; default: $SENTOR_CLOSE_GRACE, else off)\n"
    "  --screenshot=FILE  open the window, save it as a PNG after the first refresh, and end\n"
    "  --help             show this text\n"
    "  --version          show Sentor's version\n"
    "  --                 end of the options: PROJECT_DIR follows, even one starting with -\n"
    "PROJECT_DIR   the supervised project; by default it is read from the installation's\n"
    "              VoranD.ini or VoranX.ini while the runtime is running\n";

constexpr std::string_view kScreenshotOption = "--screenshot=";

struct Options {
  bool headless = false;
  bool help = false;
  bool version = false;
  std::string screenshot;
  std::string metrics;
  sentor::EvidenceSettings evidence;
  sentor::PolicySettings policy;
  std::string unknown;
  std::string refused;
};

Options ReadOptions(const sentor::CommandLine& commandLine) {
  Options o;
  for (const std::string& option : commandLine.options) {
    if (option == "--headless") {
      o.headless = true;
    } else if (option == "--help") {
      o.help = true;
    } else if (option == "--version") {
      o.version = true;
    } else if (option.starts_with(kScreenshotOption) && option.size() > kScreenshotOption.size()) {
      o.screenshot = option.substr(kScreenshotOption.size());
    } else if (option.starts_with(sentor::kMetricsOption) &&
               option.size() > sentor::kMetricsOption.size()) {
      o.metrics = option.substr(sentor::kMetricsOption.size());
    } else if (const auto word = sentor::TakeEvidenceOption(option, o.evidence, o.refused);
               word != sentor::EvidenceWord::NotEvidence) {
    } else if (sentor::TakePolicyOption(option, o.policy, o.refused) !=
               sentor::PolicyWord::NotPolicy) {
    } else if (o.unknown.empty()) {
      o.unknown = option;
    }
  }
  sentor::EvidenceFolderFromEnvironment(o.evidence, std::getenv(sentor::kEvidenceVariable));
  if (o.refused.empty()) {
    sentor::PolicyFromEnvironment(o.policy, [](const char* name) { return std::getenv(name); },
                                  o.refused);
  }
  return o;
}

// The window's entry when the window can be shown; says why not on stderr.
sentor::RunWindowFunction WindowIfPossible() {
#ifdef SENTOR_WITH_WINDOW
  std::string why;
  if (!sentor::WindowDisplayPossible(why)) {
    std::fprintf(stderr, "sentor: no display (%s): running headless\n", why.c_str());
    return nullptr;
  }
  if (sentor::RunWindowFunction run = sentor::LoadWindowModule(why)) return run;
  std::fprintf(stderr, "sentor: no window (%s): running headless\n", why.c_str());
#else
  std::fputs("sentor: built without a window: running headless\n", stderr);
#endif
  return nullptr;
}

}  // namespace

namespace {

// A service started with a standard descriptor closed would hand that number to the first file
// Sentor opens, and the echoed log would then be written into it.
void KeepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) std::abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardDescriptorsTaken();
  // First of all, before any thread exists (see BlockStopSignals).
  if (!sentor::BlockStopSignals()) return 1;
  // A reader of the echoed log that goes away must not take Sentor with it.
  ::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> words(argv + 1, argv + argc);
  const sentor::CommandLine commandLine = sentor::ParseCommandLine(words);
  const Options options = ReadOptions(commandLine);
  if (!options.unknown.empty()) {
    std::fprintf(stderr, "sentor: unknown option %s\n%s", options.unknown.c_str(), kUsage);
    return 2;
  }
  if (!options.refused.empty()) {
    std::fprintf(stderr, "sentor: %s\n%s", options.refused.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::fputs("sentor " SENTOR_VERSION "\n", stdout);
    return 0;
  }
  // Before anything is logged, launched or bound: a second Sentor for the same installation
  // would launch a runtime of its own beside the first one's.
  const std::string installation =
      sentor::InstallDirectory(sentor::LinuxSystemInfo().GetModuleFileName(), '/');
  // The private folder of the socket and, where the installation's own folder cannot hold it, of
  // the lock: chosen once, so that both lie in the same one.
  const sentor::RuntimeFolder runtimeFolder = sentor::ChooseRuntimeFolder();
  std::string privateError = runtimeFolder.path.empty() ? runtimeFolder.error : std::string();
  const std::string lockName =
      sentor::InstallationFileName(installation, sentor::kLockSuffix, privateError);
  const sentor::InstallationLock lock(installation, runtimeFolder.path, lockName);
  if (lock.outcome() == sentor::InstallationLock::Outcome::HeldByAnother) {
    sentor::StartupNote(sentor::Priority::Error,
                        sentor::OneLine("sentor: the installation in " + installation +
                                        " is supervised already: " + lock.error()));
    return 1;
  }
  if (lock.outcome() == sentor::InstallationLock::Outcome::NotPossible) {
    const std::string why = privateError.empty() ? "" : " (" + privateError + ")";
    sentor::StartupNote(sentor::Priority::Warning,
                        sentor::OneLine("sentor: " + lock.error() + why +
                                        ": a second Sentor here would not be noticed"));
  }

  const sentor::RunWindowFunction runWindow = options.headless ? nullptr : WindowIfPossible();
  const bool window = runWindow != nullptr;
  if (!options.screenshot.empty() && !window) {
    std::fputs("sentor: --screenshot needs the window\n", stderr);
    return 2;
  }

  // Before any thread: opening the socket puts its path into the environment.
  std::string socketError;
  const std::unique_ptr<sentor::MessageSocket> socket =
      sentor::MessageSocket::OpenDefault(installation, runtimeFolder, socketError);
  if (!socket || !socket->bound()) {
    sentor::StartupNote(sentor::Priority::Error,
                        sentor::OneLine("sentor: no inbound messages: " + socketError));
  }

  // After the socket, which was the last to change the environment.
  const std::unique_ptr<sentor::SystemdNotifier> service = sentor::SystemdNotifier::FromEnvironment();

  const std::unique_ptr<sentor::NativePlatform> native = sentor::MakeNativePlatform();
  sentor::HeadlessHost headless;
  bool waited = true;
  auto doModal = [&](sentor::CSentorDlg& dlg) {
    const int fd = socket ? socket->fd() : -1;
    auto drain = [&] {
      socket->Drain(dlg.inbound(), [&dlg](sentor::WindowAction a) { dlg.DoWindowAction(a); });
    };
    auto keepBound = [&] { socket->KeepBound(dlg.inbound()); };
    if (socket) {
      socket->SetStatusSource([&dlg](sentor::StatusFormat f) { return dlg.StatusReport(f); });
      keepBound();  // a socket that could not be bound is said in the log at once
    }
#ifdef SENTOR_WITH_WINDOW
    if (window) {
      sentor::QtHostOptions qt;
      if (socket) {
        qt.watches.push_back({fd, drain});
        qt.everySecond = keepBound;
      }
      // SIGINT and SIGTERM close the window as its close box does.
      sentor::StopSignalFd stop;
      qt.watches.push_back({stop.get(), [&stop, &dlg] {
                              if (stop.Read() != 0) dlg.OnClose();
                            }});
      qt.screenshotPath = options.screenshot;
      runWindow(dlg, qt);
      return;
    }
#endif
    if (socket) headless.SetMessages(fd, drain, keepBound);
    waited = headless.DoModal(dlg);
  };
  auto onCreate = [&](sentor::CSentorDlg& dlg) {
    if (!window) headless.Attach(dlg);
    dlg.SetMetricsPath(
        sentor::ChooseMetricsPath(options.metrics, std::getenv(sentor::kMetricsVariable)));
    dlg.supervisor().evidence.Configure(options.evidence);
    dlg.supervisor().backoff.Configure(options.policy.backoff);
    dlg.supervisor().closeGrace.Configure(options.policy.closeGrace);
    if (service) dlg.SetServiceNotifier(*service);
  };
  sentor::CSentorApp app(native->Get(), commandLine.FirstArgument(), doModal, onCreate);
  app.InitInstance();
  return waited ? 0 : 1;
}
