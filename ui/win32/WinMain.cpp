// Sentor.exe: the Windows entry point. The C run-time has split the command line into __wargv
// (a Unicode program, linked with -municode). Sentor.exe has no options: its first argument,
// whatever it looks like, is the project directory, as the runtime and its scripts pass it.
#include "platform/win32/Windows.h"

#include <stdlib.h>

#include <optional>
#include <string>

#include "app/SentorApp.h"
#include "platform/Platform.h"
#include "platform/win32/InstallationMutex.h"
#include "platform/win32/SentorWindows.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32SystemInfo.h"
#include "ui/MetricsFile.h"
#include "ui/win32/Win32DialogHost.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // "--metrics=FILE" is taken out wherever it stands; of the other words the first is the project.
  std::optional<std::string> project;
  std::string metrics;
  for (int i = 1; i < __argc; ++i) {
    std::string word = sentor::win32::Narrow(__wargv[i]);
    if (word.starts_with(sentor::kMetricsOption)) {
      metrics = word.substr(sentor::kMetricsOption.size());
    } else if (!project) {
      project = std::move(word);
    }
  }
  // A service-like start (a scheduled task) names the file in the environment; the word wins.
  const wchar_t* fromEnvironment = ::_wgetenv(L"SENTOR_METRICS");
  const std::string environment = fromEnvironment ? sentor::win32::Narrow(fromEnvironment) : "";
  metrics = sentor::ChooseMetricsPath(std::move(metrics),
                                      fromEnvironment ? environment.c_str() : nullptr);
  // Before anything is logged or launched: a second Sentor for the same installation would
  // launch a runtime of its own beside the first one's.
  const std::string installation =
      sentor::InstallDirectory(sentor::Win32SystemInfo().GetModuleFileName(), '\\');
  const sentor::InstallationMutex oneSentor(installation);
  if (oneSentor.heldByAnother()) {
    // The runtime may start Sentor each time it starts: nothing here may wait for anyone, or
    // every relaunch would leave one more idle Sentor.exe behind. The running one comes forward
    // instead, as a single-instance program's window does.
    for (const HWND running : sentor::SentorWindowsOf(oneSentor.name())) sentor::BringToFront(running);
    return 1;
  }
  const std::unique_ptr<sentor::NativePlatform> native = sentor::MakeNativePlatform();
  sentor::CSentorApp app(
      native->Get(), std::move(project),
      [instance](sentor::CSentorDlg& dlg) { sentor::RunSentorDialog(instance, dlg); },
      [&metrics](sentor::CSentorDlg& dlg) { dlg.SetMetricsPath(metrics); });
  app.InitInstance();
  return 0;
}
