#pragma once
// One line of a daily log read back: "YYYY/MM/DD HH:MM:SS [level] [WATCHDOG] message".
#include <cstdint>
#include <optional>
#include <string_view>

namespace sentor::report {

// Seconds of the local wall clock counted as if it were UTC: differences are right on every day
// without a clock change, and the day is simply the quotient by 86400.
using WallTime = std::int64_t;
inline constexpr WallTime kSecondsPerDay = 86400;

constexpr std::int64_t DayOf(WallTime t) { return t >= 0 ? t / kSecondsPerDay : (t - kSecondsPerDay + 1) / kSecondsPerDay; }

// Days since 1970-01-01 of a civil date; none when the date does not exist.
std::optional<std::int64_t> DaysFromCivil(int year, int month, int day);
struct CivilDate {
  int year, month, day;
};
CivilDate CivilFromDays(std::int64_t days);

// "YYYY-MM-DD" (and "YYYYMMDD" with `compact`) to days and back.
std::optional<std::int64_t> ParseDate(std::string_view text, bool compact = false);
std::string_view FormatDate(std::int64_t days, char (&buffer)[11]);

struct LogLine {
  WallTime time;
  bool isError;
  std::string_view message;
};

// The line without its end (CR LF or LF); none when it is not valid UTF-8 or lacks the frame.
std::optional<LogLine> ParseLogLine(std::string_view line);
// The same without the look at UTF-8, for a reader that checks only the message's values: the
// frame and a row's fixed text are UTF-8 already.
std::optional<LogLine> ParseLogFrame(std::string_view line);
bool ValidUtf8(std::string_view text);

}  // namespace sentor::report
