#pragma once
// The report of one or more stations as text, CSV, JSON or one self-contained HTML page.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/StationTally.h"

namespace sentor::report {

struct Report {
  std::vector<StationSummary> stations;
  std::optional<std::int64_t> since, until;  // the period asked for, in days
};

std::uint64_t UnknownLines(const Report& report);

std::string FormatText(const Report& report);
// UTF-8 with a byte-order mark, so that a spreadsheet keeps the Korean; CR LF line ends.
std::string FormatCsv(const Report& report);
std::string FormatJson(const Report& report);
std::string FormatHtml(const Report& report);

// "3:04:05" (hours may pass 24).
std::string Duration(std::int64_t seconds);

}  // namespace sentor::report
