/*
 * Reads log lines by fixed positions into a time, a level and a message, and converts between
 * dates and day numbers in whole-number arithmetic. ParseLogLine is ParseLogFrame plus a UTF-8
 * test of the message; ParseLogFrame takes its days from DaysFromCivil and remembers the last date
 * per thread. The message is a view into the caller's line, so that line's bytes must outlive the
 * result.
 */
#include "report/LogLine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>


namespace sentor::report {
namespace {

constexpr std::string_view kTag = " [WATCHDOG] ";
constexpr std::string_view kError = "[오류]";
constexpr std::string_view kReport = "[보고]";

// Takes exactly `count` ASCII digits, so a sign or a blank gives none. Nothing guards v against
// overflow; the callers here ask for at most four digits.
std::optional<int> Digits(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

// The same as decoding each character (no overlong form, surrogate or code point past U+10FFFF),
// in one pass that takes ASCII eight bytes at a time.
bool ValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    // A set top bit in any of the eight bytes means a character outside ASCII, which the code
    // below takes one at a time. The memcpy is there because p may stand at any alignment.
    if (end - p >= 8) {
      std::uint64_t eight;
      std::memcpy(&eight, p, 8);
      if ((eight & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned b0 = *p;
    if (b0 < 0x80) {
      ++p;
      continue;
    }
    // Hangul and most other three-byte characters: a lead other than E0 and ED (whose second
    // bytes are limited) with two continuation bytes.
    if (end - p >= 3 && (b0 & 0xF0) == 0xE0 && b0 != 0xE0 && b0 != 0xED && (p[1] & 0xC0) == 0x80 &&
        (p[2] & 0xC0) == 0x80) {
      p += 3;
      continue;
    }
    std::ptrdiff_t size;
    unsigned low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      size = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      size = 3;
      // E0 80 80 would spell U+0000 in three bytes; a second byte from A0 up rules such overlong
      // forms out.
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      size = 4;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The size test stands first so that a character cut off at the end of the text is refused
    // before p[1] is read.
    if (end - p < size || p[1] < low || p[1] > high) return false;
    for (std::ptrdiff_t k = 2; k < size; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    p += size;
  }
  return true;
}

// Howard Hinnant's days_from_civil.
std::optional<std::int64_t> DaysFromCivil(int y, int m, int d) {
  static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDaysIn[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  // Years are counted from March, which puts the leap day last. For 1970-01-01 y becomes 1969, era
  // 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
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
  // Takes the leap days out before dividing by 365. On an era's last day, doe 146096, this is
  // 145999 / 365 = 399; without the last term it would be 400, a year too far.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March, 0 to 11; 10 and 11 are January and February, which belong to the next civil
  // year, hence the (m <= 2) added to the year below.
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

// The result points into `buffer`, so it lives no longer than the caller's array.
std::string_view FormatDate(std::int64_t days, char (&buffer)[11]) {
  const CivilDate c = CivilFromDays(days);
  const auto put = [&](int at, int value, int width) {
    for (int i = at + width - 1; i >= at; --i, value /= 10) buffer[i] = static_cast<char>('0' + value % 10);
  };
  // The field has four places; a year outside 0 to 9999 is shown as the nearer limit.
  put(0, std::clamp(c.year, 0, 9999), 4);
  put(5, c.month, 2);
  put(8, c.day, 2);
  buffer[4] = buffer[7] = '-';
  buffer[10] = '\0';
  return {buffer, 10};
}

std::optional<LogLine> ParseLogLine(std::string_view line) {
  auto parsed = ParseLogFrame(line);
  if (parsed && !ValidUtf8(parsed->message)) return std::nullopt;
  return parsed;
}

std::optional<LogLine> ParseLogFrame(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  // "2026/12/17 04:13:55"
  if (line.size() < 20 || line[4] != '/' || line[7] != '/' || line[10] != ' ' || line[13] != ':' ||
      line[16] != ':' || line[19] != ' ') {
    return std::nullopt;
  }
  // A character below '0' wraps to a large unsigned value, so one comparison refuses both sides.
  for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (static_cast<unsigned char>(line[at] - '0') > 9) return std::nullopt;
  const auto two = [&](std::size_t at) { return (line[at] - '0') * 10 + (line[at + 1] - '0'); };
  const int h = two(11), mi = two(14), s = two(17);
  // Second 60 is let through for a leap second; 23:59:60 then counts as the next day's first
  // second.
  if (h > 23 || mi > 59 || s > 60) return std::nullopt;
  // Lines come in runs of one date: the last one's days are taken again.
  thread_local char lastDate[10] = {};
  thread_local std::optional<std::int64_t> lastDays;
  std::optional<std::int64_t> days;
  // lastDays is set only with a date that exists, so a match needs no second check, and the test
  // of lastDays keeps the zeroed lastDate from matching before the first line.
  if (lastDays && std::memcmp(lastDate, line.data(), 10) == 0) {
    days = lastDays;
  } else {
    days = DaysFromCivil(two(0) * 100 + two(2), two(5), two(8));
    if (!days) return std::nullopt;
    std::memcpy(lastDate, line.data(), 10);
    lastDays = days;
  }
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
  return LogLine{*days * kSecondsPerDay + h * 3600 + mi * 60 + s, isError, rest};
}

}  // namespace sentor::report
