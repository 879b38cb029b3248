/*
 * Finds the windows of programs that run from one folder, and brings a window to the front. The
 * enumeration hands top-level windows to a callback, which tests the title first and only then
 * asks the owning process for its path and compares folders. Matches gather in a record on the
 * caller's stack.
 */
#include "platform/win32/SentorWindows.h"

#include "platform/win32/FileIdentity.h"
#include "platform/win32/UniqueHandle.h"

namespace sentor {
namespace {

// The folder of the program that runs `pid`; empty when the process cannot be asked.
std::wstring ProgramFolderOf(DWORD pid) {
  const win32::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return {};
  path.resize(size);
  const std::size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

struct Search {
  const std::wstring& folder;
  std::vector<HWND> found;
};

BOOL CALLBACK Consider(HWND window, LPARAM lParam) {
  auto& search = *reinterpret_cast<Search*>(lParam);
  wchar_t title[8] = {};
  // The buffer takes seven characters and the terminator, so "Sentor 2" is read as "Sentor ",
  // length 7, and fails the test for 6.
  if (::GetWindowTextW(window, title, 8) != 6 || std::wstring_view(title) != L"Sentor") return TRUE;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  const std::wstring folder = ProgramFolderOf(pid);
  if (!folder.empty() && (win32::SameFileOrFolder(folder, search.folder) ||
                          win32::SameFolderByMark(search.folder, folder))) {
    search.found.push_back(window);
  }
  // TRUE after a match too, since FALSE would end the enumeration.
  return TRUE;
}

}  // namespace

std::vector<HWND> SentorWindowsOf(const std::wstring& folder) {
  Search search{folder, {}};
  ::EnumWindows(Consider, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void BringToFront(HWND window) {
  if (::IsIconic(window)) ::ShowWindowAsync(window, SW_RESTORE);
  ::SetForegroundWindow(window);
}

}  // namespace sentor
