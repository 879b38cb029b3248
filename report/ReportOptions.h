#pragma once
// The command line of sentor-report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sentor::report {

enum class Format { Text, Csv, Json, Html };

struct StationArg {
  std::string name;
  std::string folder;
};

struct ReportOptions {
  std::optional<std::int64_t> since, until;  // days
  Format format = Format::Text;
  std::optional<std::string> output;
  std::vector<StationArg> stations;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  std::optional<ReportOptions> options;
  std::string error;  // when there are none
};

ParsedOptions ParseReportOptions(const std::vector<std::string>& args);

// The station's name when none is given: the folder's last name, or the one above a "Log" folder.
std::string StationName(const std::string& folder);

extern const char* const kReportUsage;

}  // namespace sentor::report
