#include "log/FormatTime.h"

#include <ctime>

namespace sentor {

std::size_t Utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = 1;
    if (c >= 0xF0) {
      len = 4;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    units += (len == 4) ? 2 : 1;
    i += len;
  }
  return units;
}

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
