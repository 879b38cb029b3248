#include "platform/win32/Win32SystemInfo.h"

#include "platform/win32/Windows.h"

#include <psapi.h>

#include <vector>

#include "platform/win32/WideText.h"

namespace sentor {

bool Win32SystemInfo::GetMemoryStatus(MemoryStatus& out) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return false;
  out.load = status.dwMemoryLoad;
  out.totalPhys = status.ullTotalPhys;
  out.availPhys = status.ullAvailPhys;
  return true;
}

bool Win32SystemInfo::GetOwnWorkingSet(std::uint64_t& bytes) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return false;
  bytes = counters.WorkingSetSize;
  return true;
}

std::string Win32SystemInfo::GetModuleFileName() {
  // MAX_PATH first; a longer installation path would come back cut short (the call then fills
  // the whole buffer), so the buffer grows until the path fits.
  std::vector<wchar_t> buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.assign(buffer.size() * 2, L'\0');
  }
}

}  // namespace sentor
