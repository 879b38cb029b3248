#include "platform/win32/Win32Clock.h"

#include "platform/win32/Windows.h"

#include <time.h>

namespace sentor {

// GetTickCount wraps after 49.7 days; the core compares ticks only by unsigned differences.
Tick Win32Clock::GetTickCount() { return ::GetTickCount(); }

Time64 Win32Clock::Now() { return _time64(nullptr); }

bool Win32Clock::ToLocalTime(Time64 t, std::tm& out) {
  const __time64_t value = t;
  return _localtime64_s(&out, &value) == 0;
}

void Win32Clock::Sleep(std::uint32_t ms) { ::Sleep(ms); }

}  // namespace sentor
