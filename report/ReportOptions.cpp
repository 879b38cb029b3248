/*
 * Turns the words of the command line into ReportOptions or a one-line error, and holds the usage
 * text. A single pass sorts the words into options and log folders; each folder goes through
 * Station, which splits off a given name or has StationName derive one. Checks that need the whole
 * line, such as the order of the two dates, wait until the pass is over. The file system is not
 * consulted, so a folder that does not exist is accepted here.
 */
#include "report/ReportOptions.h"

#include <string_view>

#include "report/LogLine.h"

namespace sentor::report {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::optional<Format> ParseFormat(std::string_view text) {
  if (text == "text") return Format::Text;
  if (text == "csv") return Format::Csv;
  if (text == "json") return Format::Json;
  if (text == "html") return Format::Html;
  return std::nullopt;
}

// "NAME=FOLDER" when the part before "=" is a plain name; otherwise a folder whose name holds "=".
StationArg Station(const std::string& arg) {
  // The first "=" decides: "a=b=c" is the folder "b=c" named "a". In "/logs/a=b" a separator comes
  // before it, so the whole word is the folder; the colon does the same for a path with a drive
  // letter.
  const std::size_t eq = arg.find('=');
  if (eq != std::string::npos && eq > 0) {
    const std::string name = arg.substr(0, eq);
    bool plain = true;
    for (const char c : name) plain = plain && !IsSeparator(c) && c != ':';
    if (plain && eq + 1 < arg.size()) return {name, arg.substr(eq + 1)};
  }
  return {StationName(arg), arg};
}

}  // namespace

const char* const kReportUsage =
    "Usage: sentor-report [OPTION]... [--] [NAME=]LOG_FOLDER...\n"
    "What the daily logs of one or more stations say: launches, kills by rule, down time.\n"
    "\n"
    "  --since=YYYY-MM-DD    first day of the period (default: the first day logged)\n"
    "  --until=YYYY-MM-DD    last day of the period (default: the last day logged)\n"
    "  --format=FORMAT       text (default), csv, json or html\n"
    "  --output=FILE         write the report to FILE instead of standard output\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "  --                    every word after it is a log folder, even one starting with -\n"
    "\n"
    "Each LOG_FOLDER is one station's Log folder; NAME=LOG_FOLDER names the station.\n"
    "Exit status: 0 done, 1 a folder or the output could not be used, 2 a usage error.\n";

// "/srv/east/Log/" gives "east", once the closing separators are gone.
std::string StationName(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && IsSeparator(f.back())) f.pop_back();
  auto lastName = [](const std::string& path) {
    std::size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    return std::pair{path.substr(cut), cut};
  };
  auto [name, cut] = lastName(f);
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Needs something above the folder: for "/Log" cut is 1, and the name stays "Log".
  if (lower == "log" && cut > 1) {
    std::string parent = f.substr(0, cut - 1);
    const std::string above = lastName(parent).first;
    if (!above.empty()) return above;
  }
  // A path that is just a separator has no last name and is returned whole.
  return name.empty() ? folder : name;
}

ParsedOptions ParseReportOptions(const std::vector<std::string>& args) {
  ReportOptions o;
  bool onlyFolders = false;
  for (const std::string& arg : args) {
    const std::string_view a = arg;
    if (onlyFolders || !a.starts_with("--")) {
      // A lone "-" passes as a folder name.
      if (!onlyFolders && a.starts_with('-') && a.size() > 1) return {std::nullopt, "unknown option " + arg};
      o.stations.push_back(Station(arg));
      continue;
    }
    const std::size_t eq = a.find('=');
    const std::string_view key = a.substr(0, eq);
    const std::optional<std::string_view> value =
        eq == std::string_view::npos ? std::nullopt : std::optional(a.substr(eq + 1));
    // Compares the whole word, not the key, so "--help=x" ends as an unknown option.
    if (a == "--") {
      onlyFolders = true;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if ((key == "--since" || key == "--until") && value) {
      const auto day = ParseDate(*value);
      if (!day) return {std::nullopt, std::string(key) + " wants a date YYYY-MM-DD, not " + std::string(*value)};
      (key == "--since" ? o.since : o.until) = day;
    } else if (key == "--format" && value) {
      const auto format = ParseFormat(*value);
      if (!format) return {std::nullopt, "--format is text, csv, json or html, not " + std::string(*value)};
      o.format = *format;
    } else if (key == "--output" && value && !value->empty()) {
      o.output = std::string(*value);
    } else {
      return {std::nullopt, "unknown option " + arg};
    }
  }
  // Comes before the checks below, so that --help works without a folder.
  if (o.help || o.version) return {o, {}};
  if (o.stations.empty()) return {std::nullopt, "no log folder given"};
  if (o.since && o.until && *o.since > *o.until) return {std::nullopt, "--since is after --until"};
  return {o, {}};
}

}  // namespace sentor::report
