// Sentor.exe: the Windows entry point. The C run-time has split the command line into __wargv
// (a Unicode program, linked with -municode). Sentor.exe has no options: its first argument,
// whatever it looks like, is the project directory, as the runtime and its scripts pass it.
#include "platform/win32/Windows.h"

#include <stdlib.h>

#include <optional>
#include <string>

#include "app/SentorApp.h"
#include "platform/Platform.h"
#include "platform/win32/WideText.h"
#include "ui/win32/Win32DialogHost.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  std::optional<std::string> project;
  if (__argc >= 2) project = sentor::win32::Narrow(__wargv[1]);
  const std::unique_ptr<sentor::NativePlatform> native = sentor::MakeNativePlatform();
  sentor::CSentorApp app(native->Get(), std::move(project), [instance](sentor::CSentorDlg& dlg) {
    sentor::RunSentorDialog(instance, dlg);
  });
  app.InitInstance();
  return 0;
}
