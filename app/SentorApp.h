#pragma once
// The application object: start-up, the one modal run of the main window, and the end.
#include <functional>
#include <optional>
#include <string>

#include "log/LogTexts.h"
#include "platform/Platform.h"
#include "ui/SentorDlg.h"

namespace sentor {

class CSentorApp {
 public:
  // Receives the dialog object; the host's part of the program.
  using DialogHook = std::function<void(CSentorDlg&)>;

  // `projectArgument`: the project directory given on the command line, if one was; each
  // platform's entry point decides which word that is. `doModal` runs the window until the
  // dialog has ended; `onCreate`, when given, sees the dialog before anything is logged.
  CSentorApp(Platform& platform, std::optional<std::string> projectArgument, DialogHook doModal,
             DialogHook onCreate = {});

  // Runs the whole program; always false, so that the process simply ends afterwards.
  bool InitInstance();

  // The dialog while InitInstance runs it, otherwise null.
  CSentorDlg* m_pMainWnd = nullptr;

 private:
  Platform& platform_;
  std::optional<std::string> projectArgument_;
  DialogHook doModal_;
  DialogHook onCreate_;
};

// The directory part of the executable's path: the text before the last separator, empty when
// there is none.
std::string InstallDirectory(const std::string& modulePath, char separator);

// "VORAN Watch-Dog 모듈 실행  됨. (Enable=%d, Timeout=%d, Memory Check=%d, Threshold=%d)"
std::string StartLine(int enable, int timeout, int memoryCheck, int threshold);
inline constexpr std::string_view kEndLine = LogFormat(LogId::SentorEnded);

}  // namespace sentor
