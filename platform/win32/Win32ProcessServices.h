#pragma once
// platform/win32: the process and window services on PSAPI, Toolhelp, the window manager and the
// shell.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ProcessServices.h"
#include "platform/win32/UniqueHandle.h"

namespace sentor {

class Win32ProcessServices final : public ProcessServices {
 public:
  // A process of one of the installation's image names is the installation's when Sentor
  // launched it (its process handle is held while it runs), or when it runs as Sentor's user in
  // Sentor's session and its image (QueryFullProcessImageNameW) is the installation's own file by
  // volume serial number and file index. Any other is passed over.
  void OwnInstallation(const std::string& folder, const char* image) override;
  int FindProcessByName(const char* name) override;
  ProcessId FindProcessBySnapshot(const char* name) override;
  std::vector<ProcessId> FindEveryProcess(const char* name) override;
  TopWindow FindTopWindow(ProcessId pid) override;
  Ping PingWindow(WindowId window, std::uint32_t timeoutMs) override;
  std::string GetWindowTitle(WindowId window) override;
  int LaunchProgram(const std::string& path, std::string& refusal) override;
  int KillProcess(ProcessId pid) override;
  std::unique_ptr<ClosingProcess> AskToClose(ProcessId pid, std::string& why) override;
  bool FoundRunning(ProcessId pid) override { return !Launched(pid); }

 private:
  // `take`, offered only the processes that are this installation's.
  std::function<bool(unsigned long)> OnlyOurs(const std::wstring& wanted,
                                              std::function<bool(unsigned long)> take);
  bool Ours(unsigned long pid, const std::wstring& image);
  bool Launched(unsigned long pid);

  std::wstring ownFolder_;            // set before the worker starts
  std::vector<std::wstring> images_;  // the installation's image names
  std::mutex launchedLock_;           // searches run on both threads
  std::vector<win32::UniqueHandle> launched_;  // the processes Sentor launched, while they run
};

}  // namespace sentor
