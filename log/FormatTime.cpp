#include "log/FormatTime.h"

#include <ctime>

#include "text/Utf.h"

namespace sentor {

std::string FormatTime(Clock& clock, const char* format, Time64 time) {
  std::tm local{};
  if (!clock.ToLocalTime(time, local)) return {};
  // 128 UTF-16 units at most, terminator included; UTF-8 takes up to three bytes per unit.
  char buffer[128 * 3];
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  if (n == 0) return {};
  std::string text(buffer, n);
  if (Utf16Length(text) > 127) return {};
  return text;
}

}  // namespace sentor
