/*
 * Prepares the supervision state, lends the dialog to the host's hook for its one run and logs the
 * start and the end. The installation directory comes first, since the search for the project and
 * the settings file both build on it. All of the state is filled in before the modal hook is
 * called. The dialog is a local of InitInstance, so no pointer to it may be kept beyond that call.
 */
#include "app/SentorApp.h"

#include <utility>

#include "app/ProjectPath.h"
#include "app/Version.h"
#include "log/LogTexts.h"

namespace sentor {
namespace {

// A process list that cannot be read (-1) counts as a running runtime: better to look for the
// project than to supervise without one.
bool RuntimeRunning(ProcessServices& processes) {
  // The snapshot is consulted only when the search by name returns exactly 0; the runtime counts
  // as absent when both return 0.
  if (processes.FindProcessByName(g_strTargetProcess) != 0) return true;
  return processes.FindProcessBySnapshot(g_strTargetProcess) != 0;
}

// Clears the main-window pointer on every way out of InitInstance.
class MainWindowScope {
 public:
  MainWindowScope(CSentorDlg*& slot, CSentorDlg& dlg) : slot_(slot) { slot_ = &dlg; }
  ~MainWindowScope() { slot_ = nullptr; }
  MainWindowScope(const MainWindowScope&) = delete;
  MainWindowScope& operator=(const MainWindowScope&) = delete;

 private:
  CSentorDlg*& slot_;
};

struct WatchdogSettings {
  int enable, timeout, memoryCheck, memThreshold;
};

// Taken as read: only the window's Save checks the ranges.
WatchdogSettings ReadSettings(ProfileStore& profile, const std::string& file) {
  // The values fill the struct by position, so their order must match its members. A missing key
  // leaves both switches at 0, the timeout at 10 and the threshold at 90.
  return {profile.GetProfileInt("WATCHDOG", "Enable", 0, file),
          profile.GetProfileInt("WATCHDOG", "Timeout", 10, file),
          profile.GetProfileInt("WATCHDOG", "Memory Check", 0, file),
          profile.GetProfileInt("WATCHDOG", "Memory Threshold", 90, file)};
}

}  // namespace

// "/opt/app/sentor" gives "/opt/app", without the trailing separator; callers add their own before
// a file name.
std::string InstallDirectory(const std::string& modulePath, char separator) {
  const std::size_t cut = modulePath.rfind(separator);
  return cut == std::string::npos ? std::string() : modulePath.substr(0, cut);
}

std::string StartLine(int enable, int timeout, int memoryCheck, int threshold) {
  return ComposeLog(LogId::SentorStarted, {std::to_string(enable), std::to_string(timeout),
                                           std::to_string(memoryCheck), std::to_string(threshold)});
}

CSentorApp::CSentorApp(Platform& platform, std::optional<std::string> projectArgument,
                       DialogHook doModal, DialogHook onCreate)
    : platform_(platform),
      projectArgument_(std::move(projectArgument)),
      doModal_(std::move(doModal)),
      onCreate_(std::move(onCreate)) {}

bool CSentorApp::InitInstance() {
  // No registry here: the key the Windows build hands to the platform names nothing Sentor reads.
  CSentorDlg dlg(platform_);
  dlg.SetVersion(SENTOR_VERSION);
  // Declared after `dlg` and therefore destroyed before it, so m_pMainWnd is null by the time the
  // dialog goes.
  const MainWindowScope mainWindow(m_pMainWnd, dlg);
  if (onCreate_) onCreate_(dlg);
  SupervisionState& s = dlg.state();

  const char sep = platform_.files.Separator();
  s.m_strInstallPath = InstallDirectory(platform_.system.GetModuleFileName(), sep);
  platform_.processes.OwnInstallation(s.m_strInstallPath, g_strTargetProcess);
  platform_.processes.OwnInstallation(s.m_strInstallPath, g_strWebServerProcess);

  std::string project;
  // A given argument wins even when empty, and then neither the process list nor the INI files are
  // searched for a project.
  if (projectArgument_) {
    project = *projectArgument_;
  } else if (RuntimeRunning(platform_.processes)) {
    // FindProjectPath reads the installation directory from this string and overwrites it, so it
    // gets a copy; when nothing is found, `project` stays empty.
    std::string found = s.m_strInstallPath;
    if (FindProjectPath(platform_, found) == 1) project = std::move(found);
  }
  {
    // The search is finished before the lock is taken, so the lock covers no file or process
    // access.
    std::lock_guard hold(s.m_csState);
    s.m_strProjectPath = std::move(project);
  }

  const WatchdogSettings settings =
      ReadSettings(platform_.profile, s.m_strInstallPath + sep + "VoranX.ini");
  s.m_nEnable = settings.enable;
  s.m_bMemoryCheck = settings.memoryCheck;
  s.m_nMemThreshold = settings.memThreshold;
  {
    std::lock_guard hold(s.m_csState);
    s.m_nTimeout = settings.timeout;
  }
  dlg.WriteLog(StartLine(settings.enable, settings.timeout, settings.memoryCheck,
                         settings.memThreshold),
               0);
  if (doModal_) doModal_(dlg);
  dlg.WriteLog(kEndLine, 0);
  return false;
}

}  // namespace sentor
