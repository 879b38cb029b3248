#include "report/LogLine.h"

#include <algorithm>

#include "text/Utf.h"

namespace sentor::report {
namespace {

constexpr std::string_view kTag = " [WATCHDOG] ";
constexpr std::string_view kError = "[오류]";
constexpr std::string_view kReport = "[보고]";

std::optional<int> Digits(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const DecodedChar c = DecodeUtf8(s, i);
    if (!c.valid) return false;
    i += c.size;
  }
  return true;
}

}  // namespace

// Howard Hinnant's days_from_civil.
std::optional<std::int64_t> DaysFromCivil(int y, int m, int d) {
  static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDaysIn[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

std::optional<std::int64_t> ParseDate(std::string_view s, bool compact) {
  const std::size_t size = compact ? 8 : 10;
  if (s.size() != size) return std::nullopt;
  if (!compact && (s[4] != '-' || s[7] != '-')) return std::nullopt;
  const auto y = Digits(s, 0, 4), m = Digits(s, compact ? 4 : 5, 2), d = Digits(s, compact ? 6 : 8, 2);
  if (!y || !m || !d) return std::nullopt;
  return DaysFromCivil(*y, *m, *d);
}

std::string_view FormatDate(std::int64_t days, char (&buffer)[11]) {
  const CivilDate c = CivilFromDays(days);
  const auto put = [&](int at, int value, int width) {
    for (int i = at + width - 1; i >= at; --i, value /= 10) buffer[i] = static_cast<char>('0' + value % 10);
  };
  put(0, std::clamp(c.year, 0, 9999), 4);
  put(5, c.month, 2);
  put(8, c.day, 2);
  buffer[4] = buffer[7] = '-';
  buffer[10] = '\0';
  return {buffer, 10};
}

std::optional<LogLine> ParseLogLine(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!ValidUtf8(line)) return std::nullopt;
  // "2026/12/17 04:13:55"
  if (line.size() < 20 || line[4] != '/' || line[7] != '/' || line[10] != ' ' || line[13] != ':' ||
      line[16] != ':' || line[19] != ' ') {
    return std::nullopt;
  }
  const auto y = Digits(line, 0, 4), mo = Digits(line, 5, 2), d = Digits(line, 8, 2);
  const auto h = Digits(line, 11, 2), mi = Digits(line, 14, 2), s = Digits(line, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  const auto days = DaysFromCivil(*y, *mo, *d);
  if (!days) return std::nullopt;
  std::string_view rest = line.substr(20);
  bool isError;
  if (rest.starts_with(kError)) {
    isError = true;
    rest.remove_prefix(kError.size());
  } else if (rest.starts_with(kReport)) {
    isError = false;
    rest.remove_prefix(kReport.size());
  } else {
    return std::nullopt;
  }
  if (!rest.starts_with(kTag)) return std::nullopt;
  rest.remove_prefix(kTag.size());
  return LogLine{*days * kSecondsPerDay + *h * 3600 + *mi * 60 + *s, isError, rest};
}

}  // namespace sentor::report
