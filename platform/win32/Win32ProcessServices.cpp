#include "platform/win32/Win32ProcessServices.h"

#include "platform/win32/Windows.h"

#include <objbase.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <wchar.h>

#include <algorithm>
#include <functional>

#include "platform/win32/ErrorText.h"
#include "platform/win32/InstallationMutex.h"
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

void Win32ProcessServices::OwnInstallation(const std::string& folder, const char* image) {
  if (image == nullptr || folder.empty()) return;
  ownFolder_ = Widen(folder);
  ownKey_ = InstallationMutexName(ownFolder_);
  ownImage_ = Widen(image);
}

bool Win32ProcessServices::Ours(unsigned long pid) const {
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return true;
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return true;
  path.resize(size);
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return true;
  // The folder's identity, as the one-Sentor-per-installation lock names it (its text where a
  // network share reports no file index, so that two folders there never count as one).
  const std::wstring folder = path.substr(0, slash);
  return _wcsicmp(folder.c_str(), ownFolder_.c_str()) == 0 ||
         InstallationMutexName(folder) == ownKey_;
}

std::function<bool(unsigned long)> Win32ProcessServices::OnlyOurs(
    const std::wstring& wanted, std::function<bool(unsigned long)> take) const {
  if (ownImage_.empty() || _wcsicmp(wanted.c_str(), ownImage_.c_str()) != 0) return take;
  return [this, take = std::move(take)](unsigned long pid) { return !Ours(pid) || take(pid); };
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
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = L"";
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOW;
  if (::ShellExecuteExW(&info)) return 1;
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
