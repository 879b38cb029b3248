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
#include "app/PolicyOptions.h"
#include "app/SentorApp.h"
#include "platform/Platform.h"
#include "platform/win32/InstallationMutex.h"
#include "platform/win32/SentorWindows.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Evidence.h"
#include "platform/win32/Win32SystemInfo.h"
#include "programs/win32/Win32DialogHost.h"
#include "ui/MetricsFile.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Started by Sentor itself to write a minidump before a kill: nothing else.
  if (__argc == 3 && std::wstring_view(__wargv[1]).starts_with(sentor::kMinidumpWord) &&
      std::wstring_view(__wargv[2]).starts_with(sentor::kMinidumpFileWord)) {
    const unsigned long pid = std::wcstoul(__wargv[1] + sentor::kMinidumpWord.size(), nullptr, 10);
    return static_cast<int>(sentor::WriteMinidump(pid, __wargv[2] + sentor::kMinidumpFileWord.size()));
  }
  // "--metrics=FILE", the evidence words, "--backoff=" and "--close-grace=" are taken out
  // wherever they stand (a word with a value out of range is dropped, its default kept); of the
  // other words the first is the project.
  std::optional<std::string> project;
  std::string metrics;
  sentor::EvidenceSettings evidence;
  sentor::PolicySettings policy;
  for (int i = 1; i < __argc; ++i) {
    std::string word = sentor::win32::Narrow(__wargv[i]);
    std::string refused;
    if (word.starts_with(sentor::kMetricsOption)) {
      metrics = word.substr(sentor::kMetricsOption.size());
    } else if (sentor::TakeEvidenceOption(word, evidence, refused) != sentor::EvidenceWord::NotEvidence) {
    } else if (sentor::TakePolicyOption(word, policy, refused) != sentor::PolicyWord::NotPolicy) {
    } else if (!project) {
      project = std::move(word);
    }
  }
  // A service-like start (a scheduled task) names the file in the environment; the word wins.
  const wchar_t* fromEnvironment = ::_wgetenv(L"SENTOR_METRICS");
  const std::string environment = fromEnvironment ? sentor::win32::Narrow(fromEnvironment) : "";
  metrics = sentor::ChooseMetricsPath(std::move(metrics),
                                      fromEnvironment ? environment.c_str() : nullptr);
  if (const wchar_t* folder = ::_wgetenv(L"SENTOR_EVIDENCE")) {
    sentor::EvidenceFolderFromEnvironment(evidence, sentor::win32::Narrow(folder).c_str());
  }
  // A variable's value out of range is dropped, as a refused word is.
  std::string refused;
  std::string variableText;
  const auto variable = [&variableText](const char* name) -> const char* {
    const wchar_t* value = ::_wgetenv(sentor::win32::Widen(name).c_str());
    if (value == nullptr) return nullptr;
    variableText = sentor::win32::Narrow(value);
    return variableText.c_str();
  };
  const sentor::PolicySettings fromWords = policy;
  if (!sentor::PolicyFromEnvironment(policy, variable, refused)) policy = fromWords;
  // Before anything is logged or launched: a second Sentor for the same installation would
  // launch a runtime of its own beside the first one's.
  const std::string installation =
      sentor::InstallDirectory(sentor::Win32SystemInfo().GetModuleFileName(), '\\');
  const sentor::InstallationMutex oneSentor(installation);
  if (oneSentor.heldByAnother()) {
    // The runtime may start Sentor each time it starts: nothing here may wait for anyone, or
    // every relaunch would leave one more idle Sentor.exe behind. The running one comes forward
    // instead, as a single-instance program's window does.
    for (const HWND running : sentor::SentorWindowsOf(sentor::win32::Widen(installation))) {
      sentor::BringToFront(running);
    }
    return 1;
  }
  const std::unique_ptr<sentor::NativePlatform> native = sentor::MakeNativePlatform();
  sentor::CSentorApp app(
      native->Get(), std::move(project),
      [instance](sentor::CSentorDlg& dlg) { sentor::RunSentorDialog(instance, dlg); },
      [&metrics, &evidence, &policy](sentor::CSentorDlg& dlg) {
        dlg.SetMetricsPath(metrics);
        dlg.supervisor().evidence.Configure(evidence);
        dlg.supervisor().backoff.Configure(policy.backoff);
        dlg.supervisor().closeGrace.Configure(policy.closeGrace);
      });
  app.InitInstance();
  return 0;
}
