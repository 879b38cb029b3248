// sentor-report: reads the daily logs of one or more stations and writes what they say.
#include "ReportMain.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "DayFile.h"
#include "app/Version.h"
#include "report/LineSplitter.h"
#include "report/LogLine.h"
#include "report/ReportFormats.h"
#include "report/ReportOptions.h"

namespace sentor::report {
namespace {

// Turns each station's folder of daily logs into a summary and writes the summaries as one report.
// RunReport parses the options, then has ReadStation list the day files, sort them by date and
// feed them through a line splitter into a tally. Render picks the output format and Write sends
// the text to the named file or to standard output. Nothing is written until every station has
// been read, so a failed read leaves an existing output file as it was.
constexpr std::string_view kExtension = ".WLOG";

struct DayFile {
  std::int64_t day;
  std::filesystem::path path;
  std::filesystem::file_type listed;
};

// The day files of the folder in the period, oldest first, whatever they are (the reading tells a
// file from a pipe or a device). Other names are no business of ours.
std::vector<DayFile> DayFiles(const std::filesystem::path& folder, const ReportOptions& o,
                              std::error_code& error) {
  std::vector<DayFile> files;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::u8string wide = it->path().filename().u8string();
    const std::string name(wide.begin(), wide.end());
    // Eight characters of date and the extension, 13 bytes in all; the length test also makes the
    // substr below cover the date exactly.
    if (name.size() != 8 + kExtension.size() || !name.ends_with(kExtension)) continue;
    const auto day = ParseDate(std::string_view(name).substr(0, 8), true);
    // The day after the period tells whether Sentor still ran at its end.
    if (!day || (o.since && *day < *o.since) || (o.until && *day > *o.until + 1)) continue;
    // From the listing's own type where it has one (no look at the file).
    std::error_code typeError;
    // is_regular_file follows links, so a link is ruled out first. It goes on as unknown, which
    // makes the reader look at its target before opening.
    const bool plain = !it->is_symlink(typeError) && it->is_regular_file(typeError);
    using Type = std::filesystem::file_type;
    files.push_back({*day, it->path(), plain ? Type::regular : Type::unknown});
  }
  // A directory listing comes in no particular order, and the tally is fed by date.
  std::sort(files.begin(), files.end(), [](const DayFile& a, const DayFile& b) { return a.day < b.day; });
  return files;
}

bool ReadStation(const StationArg& station, const std::filesystem::path& folder,
                 const ReportOptions& o, StationSummary& summary) {
  std::error_code error;
  const std::vector<DayFile> files = DayFiles(folder, o, error);
  if (error) {
    std::fprintf(stderr, "sentor-report: cannot read %s: %s\n", station.folder.c_str(),
                 error.message().c_str());
    return false;
  }
  StationTally tally(o.since, o.until, o.format == Format::Html);
  // The line callback holds this by reference, so it must be set before a file's first chunk is
  // fed.
  std::int64_t fileDay = 0;
  LineSplitter lines([&](std::string_view line, bool whole) { tally.Line(line, whole, fileDay); });
  std::vector<char> buffer(64 * 1024);
  const auto feed = [&](std::string_view chunk) { lines.Feed(chunk); };
  for (const DayFile& f : files) {
    fileDay = f.day;
    std::string what;
    const DayRead read = ReadDayFile(f.path, f.listed, buffer, feed, what);
    // Called while fileDay still names this file, so a line handed over at this point is tallied
    // under the right day.
    lines.End();
    const std::u8string name = f.path.filename().u8string();
    if (read == DayRead::NotAFile) {
      // Something that is not a file is noted in the tally and reading goes on, while a failed
      // read below gives up the whole station.
      tally.Unreadable(f.day, std::string(name.begin(), name.end()), what);
    } else if (read == DayRead::Failed) {
      std::fprintf(stderr, "sentor-report: cannot read %s of %s: %s\n",
                   std::string(name.begin(), name.end()).c_str(), station.folder.c_str(), what.c_str());
      return false;
    }
  }
  summary = tally.Finish(station.name, station.folder);
  return true;
}

std::string Render(const Report& report, Format format) {
  switch (format) {
    case Format::Csv: return FormatCsv(report);
    case Format::Json: return FormatJson(report);
    case Format::Html: return FormatHtml(report);
    // Text leaves the switch for the return at the end, which also serves a value outside the
    // enum.
    case Format::Text: break;
  }
  return FormatText(report);
}

bool Write(const std::string& text, const ReportOptions& o,
           const std::function<std::filesystem::path(const std::string&)>& toPath, std::FILE* out) {
  // Output is buffered, so a full disk or closed pipe may show only at the flush.
  if (!o.output) return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
  std::ofstream file(toPath(*o.output), std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closed before the test below because the last bytes are written here, and a failure sets the
  // stream's state.
  file.close();
  if (!file) std::fprintf(stderr, "sentor-report: cannot write %s\n", o.output->c_str());
  return static_cast<bool>(file);
}

}  // namespace

// Returns 2 for refused options, 1 when a read or the write fails, and 0 otherwise, help and
// version included.
int RunReport(const std::vector<std::string>& args,
              const std::function<std::filesystem::path(const std::string&)>& toPath, std::FILE* out) {
  const ParsedOptions parsed = ParseReportOptions(args);
  if (!parsed.options) {
    std::fprintf(stderr, "sentor-report: %s\n%s", parsed.error.c_str(), kReportUsage);
    return 2;
  }
  const ReportOptions& o = *parsed.options;
  if (o.help) {
    std::fputs(kReportUsage, out);
    return 0;
  }
  if (o.version) {
    std::fprintf(out, "sentor-report %s\n", SENTOR_VERSION);
    return 0;
  }
  Report report;
  report.since = o.since;
  report.until = o.until;
  for (const StationArg& station : o.stations) {
    StationSummary summary;
    if (!ReadStation(station, toPath(station.folder), o, summary)) return 1;
    report.stations.push_back(std::move(summary));
  }
  return Write(Render(report, o.format), o, toPath, out) ? 0 : 1;
}

}  // namespace sentor::report
