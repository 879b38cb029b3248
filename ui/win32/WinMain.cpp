// Sentor.exe: the Windows entry point. The C run-time has split the command line into __wargv
// (a Unicode program, linked with -municode); the core takes the words as UTF-8.
#include "platform/win32/Windows.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "app/SentorApp.h"
#include "platform/Platform.h"
#include "platform/win32/WideText.h"
#include "ui/win32/Win32DialogHost.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  std::vector<std::string> words;
  for (int i = 1; i < __argc; ++i) words.push_back(sentor::win32::Narrow(__wargv[i]));
  const std::unique_ptr<sentor::NativePlatform> native = sentor::MakeNativePlatform();
  sentor::CSentorApp app(native->Get(), std::move(words), [instance](sentor::CSentorDlg& dlg) {
    sentor::RunSentorDialog(instance, dlg);
  });
  app.InitInstance();
  return 0;
}
