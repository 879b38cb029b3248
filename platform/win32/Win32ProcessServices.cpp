#include "platform/win32/Win32ProcessServices.h"

#include "platform/win32/Windows.h"

#include <objbase.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <wchar.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/win32/ErrorText.h"
#include "platform/win32/FileIdentity.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32ProcessClose.h"
#include "platform/win32/WideText.h"

namespace sentor {
namespace {

using win32::LastErrorText;
using win32::UniqueHandle;
using win32::Widen;

constexpr DWORD kMaxProcesses = 1024;
constexpr DWORD kMaxModules = 100;

// The result cells of the window search; only the worker thread searches.
HWND g_hFoundWnd = nullptr;
HWND g_hFoundVisibleWnd = nullptr;

// Every GUI thread also owns hidden top-level helpers, such as its "Default IME" window, and
// EnumWindows lists them with the rest; one of them may well come last. The window an operator
// sees is the one that says what the process is about (a pop-up's title), so a visible window
// is preferred, and a hidden one stands in only when the process shows none.
BOOL CALLBACK KeepLastWindowOf(HWND window, LPARAM processId) {
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(processId)) {
    g_hFoundWnd = window;
    if (::IsWindowVisible(window)) g_hFoundVisibleWnd = window;
  }
  return TRUE;  // never cut short: the last window of the process wins
}

// The base name of the first module of the process that has one; empty when the process cannot
// be opened or its modules cannot be read.
void ModuleBaseName(DWORD processId, wchar_t (&name)[MAX_PATH]) {
  name[0] = L'\0';
  UniqueHandle process(
      ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process) return;
  HMODULE modules[kMaxModules] = {};
  DWORD needed = 0;
  if (!::EnumProcessModules(process.get(), modules, sizeof modules, &needed)) return;
  DWORD count = needed / sizeof(HMODULE);
  if (count > kMaxModules) count = kMaxModules;
  for (DWORD i = 0; i < count; ++i) {
    if (::GetModuleBaseNameW(process.get(), modules[i], name, MAX_PATH) > 0 && name[0] != L'\0')
      return;
  }
}

// COM for the calling thread while the shell runs: ShellExecuteExW may hand the launch to shell
// extensions, which need it.
class ComScope {
 public:
  ComScope()
      : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComScope() {
    if (ok_) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool ok_;
};

// Offers each process whose module name is `wanted` to `take`, in EnumProcesses order, until it
// returns false; false when the process list cannot be read.
bool EachByModuleName(const std::wstring& wanted, const std::function<bool(DWORD)>& take) {
  DWORD ids[kMaxProcesses] = {};
  DWORD bytes = 0;
  if (!::EnumProcesses(ids, sizeof ids, &bytes)) return false;
  const DWORD count = bytes / sizeof(DWORD);
  for (DWORD i = 0; i < count && i < kMaxProcesses; ++i) {
    if (ids[i] == 0) continue;
    wchar_t moduleName[MAX_PATH];
    ModuleBaseName(ids[i], moduleName);
    if (moduleName[0] != L'\0' && _wcsicmp(wanted.c_str(), moduleName) == 0 && !take(ids[i]))
      break;
  }
  return true;
}

// The same over a Toolhelp snapshot's executable names.
void EachInSnapshot(const std::wstring& wanted, const std::function<bool(DWORD)>& take) {
  UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPMODULE, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!::Process32FirstW(snapshot.get(), &entry)) return;
  do {
    if (_wcsicmp(wanted.c_str(), entry.szExeFile) == 0 && !take(entry.th32ProcessID)) return;
  } while (::Process32NextW(snapshot.get(), &entry));
}

}  // namespace

namespace {

// The user a process runs as; empty when its token cannot be read.
std::vector<unsigned char> UserSid(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  const UniqueHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const DWORD length = ::GetLengthSid(sid);
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + length);
}

DWORD SessionOf(DWORD pid) {
  DWORD session = 0;
  return ::ProcessIdToSessionId(pid, &session) ? session : 0xFFFFFFFF;
}

}  // namespace

void Win32ProcessServices::OwnInstallation(const std::string& folder, const char* image) {
  if (image == nullptr || folder.empty()) return;
  ownFolder_ = Widen(folder);
  images_.push_back(Widen(image));
}

bool Win32ProcessServices::Launched(unsigned long pid) {
  std::lock_guard hold(launchedLock_);
  // A held handle keeps its process's id from being given to another.
  std::erase_if(launched_, [](const UniqueHandle& h) {
    return ::WaitForSingleObject(h.get(), 0) != WAIT_TIMEOUT;
  });
  return std::any_of(launched_.begin(), launched_.end(),
                     [pid](const UniqueHandle& h) { return ::GetProcessId(h.get()) == pid; });
}

bool Win32ProcessServices::Ours(unsigned long pid, const std::wstring& image) {
  if (Launched(pid)) return true;
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  static const std::vector<unsigned char> self = UserSid(::GetCurrentProcess());
  const std::vector<unsigned char> user = UserSid(process.get());
  if (self.empty() || user != self || SessionOf(pid) != SessionOf(::GetCurrentProcessId()))
    return false;
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return false;
  path.resize(size);
  // By the file's identity, as the installation lock knows a folder; where the file system gives
  // none (serial or index 0: two tmpfs folders' first files look alike), by the full path.
  return win32::SameFileOrFolder(path, ownFolder_ + L"\\" + image);
}

std::function<bool(unsigned long)> Win32ProcessServices::OnlyOurs(
    const std::wstring& wanted, std::function<bool(unsigned long)> take) {
  const auto image = std::find_if(images_.begin(), images_.end(), [&](const std::wstring& i) {
    return _wcsicmp(wanted.c_str(), i.c_str()) == 0;
  });
  if (image == images_.end()) return take;
  return [this, image = *image, take = std::move(take)](unsigned long pid) {
    return !Ours(pid, image) || take(pid);
  };
}

int Win32ProcessServices::FindProcessByName(const char* name) {
  if (name == nullptr) return 0;
  DWORD found = 0;
  const auto first = [&](DWORD pid) {
    found = pid;
    return false;
  };
  const std::wstring wanted = Widen(name);
  if (!EachByModuleName(wanted, OnlyOurs(wanted, first))) return -1;
  return static_cast<int>(found);
}

ProcessId Win32ProcessServices::FindProcessBySnapshot(const char* name) {
  if (name == nullptr) return 0;
  DWORD found = 0;
  const std::wstring wanted = Widen(name);
  EachInSnapshot(wanted, OnlyOurs(wanted, [&](DWORD pid) {
                   found = pid;
                   return false;
                 }));
  return found;
}

std::vector<ProcessId> Win32ProcessServices::FindEveryProcess(const char* name) {
  std::vector<ProcessId> found;
  if (name == nullptr) return found;
  const std::wstring wanted = Widen(name);
  EachByModuleName(wanted, OnlyOurs(wanted, [&](DWORD pid) {
                     found.push_back(pid);
                     return true;
                   }));
  EachInSnapshot(wanted, OnlyOurs(wanted, [&](DWORD pid) {
                   if (std::find(found.begin(), found.end(), pid) == found.end())
                     found.push_back(pid);
                   return true;
                 }));
  return found;
}

TopWindow Win32ProcessServices::FindTopWindow(ProcessId pid) {
  g_hFoundWnd = nullptr;
  g_hFoundVisibleWnd = nullptr;
  ::EnumWindows(KeepLastWindowOf, static_cast<LPARAM>(pid));
  TopWindow found;
  found.window =
      reinterpret_cast<WindowId>(g_hFoundVisibleWnd != nullptr ? g_hFoundVisibleWnd : g_hFoundWnd);
  return found;
}

Ping Win32ProcessServices::PingWindow(WindowId window, std::uint32_t timeoutMs) {
  DWORD_PTR result = 0;
  // WM_NULL does nothing; the call returns only once the window's thread has pumped its queue.
  const LRESULT ok = ::SendMessageTimeoutW(reinterpret_cast<HWND>(window), WM_NULL, 0, 0,
                                           SMTO_NORMAL, timeoutMs, &result);
  return {ok != 0 ? PingResult::Answered : PingResult::NotAnswered, {}};
}

std::string Win32ProcessServices::GetWindowTitle(WindowId window) {
  wchar_t title[256] = {};
  const int n = ::GetWindowTextW(reinterpret_cast<HWND>(window), title, 256);
  return n > 0 ? win32::Narrow(std::wstring_view(title, static_cast<std::size_t>(n))) : std::string();
}

int Win32ProcessServices::LaunchProgram(const std::string& path, std::string& refusal) {
  const std::wstring file = Widen(path);
  ComScope com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Without SEE_MASK_FLAG_NO_UI a failed launch shows the shell's error box, and the worker
  // would stay inside this call, supervising nothing, until someone dismissed it.
  // The process handle, where the shell gives one, keeps the launched runtime Sentor's own.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = nullptr;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = L"";
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOW;
  if (::ShellExecuteExW(&info)) {
    if (info.hProcess != nullptr) {
      std::lock_guard hold(launchedLock_);
      launched_.emplace_back(info.hProcess);
    }
    return 1;
  }
  refusal = LastErrorText("ShellExecuteExW");
  return 0;
}

int Win32ProcessServices::KillProcess(ProcessId pid) {
  UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (!process) return 0;
  ::TerminateProcess(process.get(), 0);
  process.reset();
  ::Sleep(500);
  return 1;
}

std::unique_ptr<ClosingProcess> Win32ProcessServices::AskToClose(ProcessId pid, std::string& why) {
  return AskProcessToClose(pid, why);
}

}  // namespace sentor
