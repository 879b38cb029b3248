// Sentor.exe: the Windows entry point. The C run-time has split the command line into __wargv
// (a Unicode program, linked with -municode). Sentor.exe has no options: its first argument,
// whatever it looks like, is the project directory, as the runtime and its scripts pass it.
#include "platform/win32/Windows.h"

#include <stdlib.h>

#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "app/EvidenceOptions.h"
#include "app/SentorApp.h"
#include "platform/Platform.h"
#include "platform/win32/InstallationMutex.h"
#include "platform/win32/Win32Evidence.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32SystemInfo.h"
#include "ui/DialogView.h"
#include "ui/MetricsFile.h"
#include "ui/win32/Win32DialogHost.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Started by Sentor itself to write a minidump before a kill: nothing else.
  if (__argc == 3 && std::wstring_view(__wargv[1]).starts_with(sentor::kMinidumpWord) &&
      std::wstring_view(__wargv[2]).starts_with(sentor::kMinidumpFileWord)) {
    const unsigned long pid = std::wcstoul(__wargv[1] + sentor::kMinidumpWord.size(), nullptr, 10);
    return static_cast<int>(sentor::WriteMinidump(pid, __wargv[2] + sentor::kMinidumpFileWord.size()));
  }
  // "--metrics=FILE" and the evidence words are taken out wherever they stand (an evidence word
  // with a value out of range is dropped, its default kept); of the other words the first is the
  // project.
  std::optional<std::string> project;
  std::string metrics;
  sentor::EvidenceSettings evidence;
  for (int i = 1; i < __argc; ++i) {
    std::string word = sentor::win32::Narrow(__wargv[i]);
    std::string refused;
    if (word.starts_with(sentor::kMetricsOption)) {
      metrics = word.substr(sentor::kMetricsOption.size());
    } else if (sentor::TakeEvidenceOption(word, evidence, refused) != sentor::EvidenceWord::NotEvidence) {
    } else if (!project) {
      project = std::move(word);
    }
  }
  if (const wchar_t* folder = ::_wgetenv(L"SENTOR_EVIDENCE")) {
    sentor::EvidenceFolderFromEnvironment(evidence, sentor::win32::Narrow(folder).c_str());
  }
  // Before anything is logged or launched: a second Sentor for the same installation would
  // launch a runtime of its own beside the first one's.
  const std::string installation =
      sentor::InstallDirectory(sentor::Win32SystemInfo().GetModuleFileName(), '\\');
  const sentor::InstallationMutex oneSentor(installation);
  if (oneSentor.heldByAnother()) {
    const std::wstring text = L"다른 Sentor가 이미 이 설치 경로를 감시하고 있습니다.\n" +
                              sentor::win32::Widen(installation);
    // Never captioned "Sentor": the runtime finds Sentor's window by that title.
    const std::wstring caption = sentor::win32::Widen(sentor::kMessageBoxCaption);
    ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    return 1;
  }
  const std::unique_ptr<sentor::NativePlatform> native = sentor::MakeNativePlatform();
  sentor::CSentorApp app(
      native->Get(), std::move(project),
      [instance](sentor::CSentorDlg& dlg) { sentor::RunSentorDialog(instance, dlg); },
      [&metrics, &evidence](sentor::CSentorDlg& dlg) {
        dlg.SetMetricsPath(metrics);
        dlg.supervisor().evidence.Configure(evidence);
      });
  app.InitInstance();
  return 0;
}
