// Sentor.exe: the Windows entry point. The C run-time has split the command line into __wargv
// (a Unicode program, linked with -municode); the core takes the words as UTF-8.
#include "platform/win32/Windows.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "app/SentorApp.h"
#include "platform/Platform.h"
#include "platform/win32/InstallationMutex.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32SystemInfo.h"
#include "ui/win32/Win32DialogHost.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  std::vector<std::string> words;
  for (int i = 1; i < __argc; ++i) words.push_back(sentor::win32::Narrow(__wargv[i]));
  // Before anything is logged or launched: a second Sentor for the same installation would
  // launch a runtime of its own beside the first one's.
  const std::string installation =
      sentor::InstallDirectory(sentor::Win32SystemInfo().GetModuleFileName(), '\\');
  const sentor::InstallationMutex oneSentor(installation);
  if (oneSentor.heldByAnother()) {
    const std::wstring text =
        L"Another Sentor already supervises the installation in " + sentor::win32::Widen(installation) + L".";
    // Never captioned "Sentor": the runtime finds Sentor's window by that title.
    ::MessageBoxW(nullptr, text.c_str(), L"Sentor 알림", MB_OK | MB_ICONERROR);
    return 1;
  }
  const std::unique_ptr<sentor::NativePlatform> native = sentor::MakeNativePlatform();
  sentor::CSentorApp app(native->Get(), std::move(words), [instance](sentor::CSentorDlg& dlg) {
    sentor::RunSentorDialog(instance, dlg);
  });
  app.InitInstance();
  return 0;
}
