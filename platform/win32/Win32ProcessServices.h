#pragma once
// platform/win32: the process and window services on PSAPI, Toolhelp, the window manager and the
// shell.
#include <functional>
#include <string>

#include "platform/ProcessServices.h"

namespace sentor {

class Win32ProcessServices final : public ProcessServices {
 public:
  // A process of the runtime's image name is another installation's when the full path of its
  // image (QueryFullProcessImageNameW, with the limited query right every user's process grants)
  // lies in another folder, by name or by the folder's file identity. One whose path cannot be
  // read counts as ours.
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

 private:
  // `take`, offered only the processes that may be this installation's.
  std::function<bool(unsigned long)> OnlyOurs(const std::wstring& wanted,
                                              std::function<bool(unsigned long)> take) const;
  bool Ours(unsigned long pid) const;

  std::wstring ownFolder_;  // set before the worker starts
  std::wstring ownKey_;     // its identity: InstallationMutexName
  std::wstring ownImage_;
};

}  // namespace sentor
