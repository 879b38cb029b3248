#include "platform/win32/Win32ProcessClose.h"

#include "platform/win32/Windows.h"

#include <vector>

#include "platform/win32/ErrorText.h"
#include "platform/win32/UniqueHandle.h"

namespace sentor {
namespace {

using win32::UniqueHandle;

constexpr DWORD kPauseAfterKillMs = 500;

struct WindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};

// Hidden top-level windows are a program's helpers (its input method window above all), which
// no user closes; the visible ones are what its close box belongs to.
BOOL CALLBACK CollectVisibleWindowOf(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == search.pid && ::IsWindowVisible(window)) search.found.push_back(window);
  return TRUE;
}

class HandleClosing final : public ClosingProcess {
 public:
  explicit HandleClosing(UniqueHandle process) : process_(std::move(process)) {}
  bool Ended() override { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }
  int Kill() override {
    if (!::TerminateProcess(process_.get(), 0) && !Ended()) return 0;
    ::Sleep(kPauseAfterKillMs);
    return 1;
  }

 private:
  UniqueHandle process_;
};

}  // namespace

std::unique_ptr<ClosingProcess> AskProcessToClose(ProcessId pid, std::string& why) {
  UniqueHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
  if (!process) {
    why = win32::LastErrorText("OpenProcess");
    return nullptr;
  }
  WindowSearch search{pid, {}};
  ::EnumWindows(CollectVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
  if (search.found.empty()) {
    why = "no visible window";
    return nullptr;
  }
  // Posted, not sent: a window that does not answer must not hold up the worker.
  for (const HWND window : search.found) ::PostMessageW(window, WM_CLOSE, 0, 0);
  return std::make_unique<HandleClosing>(std::move(process));
}

}  // namespace sentor
