// Sentor.exe: the Windows entry point. The C run-time has split the command line into __wargv
// (a Unicode program, linked with -municode); the core takes the words as UTF-8.
#include "platform/win32/Windows.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "app/SentorApp.h"
#include "platform/Platform.h"
#include "platform/win32/WideText.h"
#include "ui/MetricsFile.h"
#include "ui/win32/Win32DialogHost.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // "--metrics=FILE" is taken out wherever it stands; the other words go on as they came.
  std::vector<std::string> words;
  std::string metrics;
  for (int i = 1; i < __argc; ++i) {
    std::string word = sentor::win32::Narrow(__wargv[i]);
    if (word.starts_with(sentor::kMetricsOption)) {
      metrics = word.substr(sentor::kMetricsOption.size());
    } else {
      words.push_back(std::move(word));
    }
  }
  const std::unique_ptr<sentor::NativePlatform> native = sentor::MakeNativePlatform();
  sentor::CSentorApp app(
      native->Get(), std::move(words),
      [instance](sentor::CSentorDlg& dlg) { sentor::RunSentorDialog(instance, dlg); },
      [&metrics](sentor::CSentorDlg& dlg) { dlg.SetMetricsPath(metrics); });
  app.InitInstance();
  return 0;
}
