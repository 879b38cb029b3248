/*
 * Gives the Windows tests real processes, windows, files and drive letters, and clears them away
 * afterwards. Child, TempFolder and WineDrive each tie one such thing to the life of an object, so
 * a test that stops early still cleans up. Another process takes effect in its own time, so a
 * start is followed by WaitUntil on something visible, such as a window or a drive letter. A
 * failed start or look-up comes back as an empty object, list or string, which the test has to
 * check.
 */
#include "Win32TestSupport.h"

#include <tlhelp32.h>

#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideText.h"

namespace sentor::wintest {

std::wstring Wide(const std::string& utf8) { return win32::Widen(utf8); }
std::string Utf8(const std::wstring& wide) { return win32::Narrow(wide); }

std::wstring TestDir() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  // Cuts before the last separator, so C:\t\a.exe gives C:\t.
  return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring StandIn(const std::wstring& stem) { return TestDir() + L"\\standins\\" + stem + L".exe"; }

Child Child::Start(const std::wstring& exe, const std::wstring& args, const std::wstring& dir,
                   HANDLE output) {
  // The quotes keep a path with spaces in one piece. args goes in as it is, so the caller quotes
  // its own words. CreateProcessW may write into this buffer, hence a string of our own.
  std::wstring commandLine = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    // The flag replaces all the standard handles at once, so the error output has to be named
    // again. Handles are inherited only in this case.
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION info{};
  Child child;
  if (::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr, 0,
                       nullptr,
                       dir.empty() ? nullptr : dir.c_str(), &startup, &info)) {
    ::CloseHandle(info.hThread);
    child.process_ = info.hProcess;
    child.pid_ = info.dwProcessId;
  }
  // After a failed start this is an empty Child: process id 0 and no handle.
  return child;
}

Child::~Child() {
  if (process_ == nullptr) return;
  // TerminateProcess only begins the end. The wait lets the process let go of its program file
  // before a test folder is removed.
  if (running()) {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, 5000);
  }
  ::CloseHandle(process_);
}

Child::Child(Child&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), pid_(std::exchange(other.pid_, 0)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // gone takes over the old process and terminates it at the end of this block, so assigning
    // Child() ends a process early.
    Child gone(std::move(*this));
    process_ = std::exchange(other.process_, nullptr);
    pid_ = std::exchange(other.pid_, 0);
  }
  return *this;
}

bool Child::running() const {
  // A wait of 0 ms only asks. The exit code would be ambiguous, since a program may itself return
  // the value that means "still active".
  return process_ != nullptr && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool Child::WaitExit(DWORD ms) const {
  // Also false for a Child that never started.
  return process_ != nullptr && ::WaitForSingleObject(process_, ms) == WAIT_OBJECT_0;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    // Asks once more after the deadline, so a condition met during the last sleep is not missed.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<DWORD> ProcessesAt(const std::wstring& exePath) {
  std::vector<DWORD> found;
  win32::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = ::Process32FirstW(snapshot.get(), &entry); ok;
       ok = ::Process32NextW(snapshot.get(), &entry)) {
    // The snapshot holds only file names, so the full path comes from the process itself. One that
    // cannot be opened is passed over.
    win32::UniqueHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process) continue;
    wchar_t image[MAX_PATH * 2] = {};
    // The call overwrites size with the length it found, so the capacity is set anew for each
    // process.
    DWORD size = MAX_PATH * 2;
    if (::QueryFullProcessImageNameW(process.get(), 0, image, &size) &&
        _wcsicmp(image, exePath.c_str()) == 0) {
      found.push_back(entry.th32ProcessID);
    }
  }
  return found;
}

void TerminateAll(const std::vector<DWORD>& pids) {
  for (DWORD pid : pids) {
    // SYNCHRONIZE is needed for the wait, beside the right to terminate.
    win32::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process) continue;
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), 5000);
  }
}

namespace {
struct WindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};
BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == search->pid && ::IsWindowVisible(window)) search->found.push_back(window);
  // TRUE continues the enumeration; FALSE would end it at the first window.
  return TRUE;
}
}  // namespace

std::vector<HWND> WindowsOf(DWORD pid) {
  WindowSearch search{pid, {}};
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring TitleOf(HWND window) {
  wchar_t title[512] = {};
  ::GetWindowTextW(window, title, 512);
  return title;
}

std::string ReadBytes(const std::wstring& path) {
  // Sharing everything lets a test read a file that another handle still has open.
  win32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string bytes;
  if (!file) return bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file first. A failure is not reported and shows only in the
  // missing content.
  win32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file) ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

TempFolder::TempFolder() {
  std::random_device random;
  const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  (L"sentor-win-" + std::to_wstring(random()) + std::to_wstring(random()));
  std::filesystem::create_directories(p);
  path_ = p.wstring();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The form with an error code does not throw on a failed removal, as a destructor must not; a
  // folder still in use stays behind.
  std::filesystem::remove_all(path_, ec);
}

std::string UnixPath(const std::wstring& folder) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  // Wine's own export: absent on Windows.
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  char* name = unixName != nullptr ? unixName(folder.c_str()) : nullptr;
  if (name == nullptr) return {};
  // Wine allocates the name on the process heap, so it is copied before being freed there.
  std::string path = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return path;
}

std::wstring ThroughDriveZ(const std::wstring& folder) {
  // /tmp/x/ becomes Z:\tmp\x, while the root keeps its separator as Z:\. Outside Wine only "Z:" is
  // left.
  std::wstring path = L"Z:" + Wide(UnixPath(folder));
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

namespace {

// Starts a Linux program, as Wine starts one given by its Z: path. Wine gives no handle to wait
// on for it: the caller waits for its effect.
bool StartLinux(const std::wstring& program, const std::wstring& args) {
  std::wstring commandLine = L"\"Z:" + program + L"\" " + args;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
    return false;
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return true;
}

bool DriveExists(const std::wstring& root) {
  return ::GetDriveTypeW((root + L"\\").c_str()) != DRIVE_NO_ROOT_DIR;
}

// Wine reports a volume serial number of 0 for a letter mapped a moment ago, until its mount
// manager has taken the letter in (at times not for many seconds); a station's letters are long
// in place.
bool DriveSettled(const std::wstring& root) {
  // Backup semantics are required to open a folder, here the drive's root.
  const win32::UniqueHandle opened(::CreateFileW((root + L"\\").c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  return opened && ::GetFileInformationByHandle(opened.get(), &info) && info.dwVolumeSerialNumber != 0;
}

}  // namespace

WineDrive::WineDrive(const std::wstring& folder) {
  const std::string driveC = UnixPath(L"C:\\");
  // The prefix is what precedes this part of drive C's Linux path. Outside Wine there is none, and
  // root() stays empty.
  const std::size_t at = driveC.find("/dosdevices/");
  const std::string target = UnixPath(folder);
  if (at == std::string::npos || target.empty()) return;
  // Takes the first free letter from M to Y; if mapping that one fails, no other is tried.
  for (wchar_t letter = L'M'; letter <= L'Y'; ++letter) {
    const std::wstring root = std::wstring(1, letter) + L":";
    if (DriveExists(root)) continue;
    // Adding 32 makes the letter lower case, as the links are named: M (77) becomes m (109).
    const std::string link = driveC.substr(0, at) + "/dosdevices/" + static_cast<char>(letter + 32) + ":";
    if (!StartLinux(L"\\bin\\ln", L"-sfn \"" + Wide(target) + L"\" \"" + Wide(link) + L"\"")) return;
    // Noted before the wait, so the destructor removes the link even when the letter never
    // appears.
    link_ = link;
    if (!WaitUntil([&] { return DriveExists(root); }, std::chrono::seconds(10))) return;
    root_ = root;
    // The answer is not used: a drive that has not settled in 10 s is still handed out.
    WaitUntil([&] { return DriveSettled(root); }, std::chrono::seconds(10));
    return;
  }
}

WineDrive::~WineDrive() {
  if (link_.empty()) return;
  StartLinux(L"\\bin\\rm", L"-f \"" + Wide(link_) + L"\"");
  // Waits for the letter to vanish, so that a later WineDrive can find it free.
  if (!root_.empty()) WaitUntil([&] { return !DriveExists(root_); }, std::chrono::seconds(10));
}

}  // namespace sentor::wintest
