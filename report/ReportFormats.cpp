/*
 * Writes a finished report as JSON, CSV or plain text. Each format goes through the stations in
 * order and writes a station's days before its totals, using one helper (JsonCounts, CsvRow or
 * TextRow) for both, so a new count has to be added in each helper and in the CSV and text
 * headers. Station names and folders pass through JsonString, CsvField or OneLine, which keep them
 * from breaking the format around them.
 */
#include "report/ReportFormats.h"

#include <algorithm>
#include <cstdio>

#include "text/OneLine.h"
#include "text/Utf.h"

namespace sentor::report {
namespace {

std::string DateText(std::int64_t day) {
  char buffer[11];
  // FormatDate returns a view into the local buffer, so the text is copied out before the buffer
  // goes.
  return std::string(FormatDate(day, buffer));
}

// A share of 0.99875 gives "99.875%"; no share at all gives "-", which keeps it apart from 0.000%.
std::string Percent(const std::optional<double>& share) {
  if (!share) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f%%", *share * 100.0);
  return buffer;
}

std::string N(std::uint64_t v) { return std::to_string(v); }
std::string S(std::int64_t v) { return std::to_string(v); }

// Valid UTF-8 out of any bytes (a folder name given on a command line may hold anything).
std::string Clean(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // The loop moves on by c.size alone, so DecodeUtf8 has to report at least one byte even for a
    // malformed one, or this would not end.
    const DecodedChar c = DecodeUtf8(text, i);
    AppendUtf8(out, c.codePoint);
    i += c.size;
  }
  return out;
}

// ---- JSON

void JsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : Clean(text)) {
    // Where char is signed, the bytes of a Hangul character are negative and would pass the test
    // for control characters below; as unsigned they are copied as they are.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  out += '"';
}

// Writes the members without the braces around them, so that FormatJson can put the date in front
// for a day and add the failure figures behind for the totals.
void JsonCounts(std::string& out, const Counts& c) {
  out += "\"launches\":" + N(c.launches) + ",\"kills\":{";
  for (std::size_t r = 0; r < kKillRuleCount; ++r) {
    if (r != 0) out += ',';
    out += '"';
    out += kKillRuleNames[r];
    out += "\":" + N(c.kills[r]);
  }
  out += "},\"crashes\":" + N(c.crashes) + ",\"gave_up\":" + N(c.gaveUp) +
         ",\"backoff_waits\":" + N(c.backoffWaits) + ",\"launch_refused\":" + N(c.launchRefused) +
         ",\"popups_removed\":" + N(c.popupsRemoved) + ",\"log_faults\":" + N(c.logFaults) +
         ",\"sentor_starts\":" + N(c.sentorStarts) + ",\"sentor_stops\":" + N(c.sentorStops) +
         ",\"unknown_lines\":" + N(c.unknownLines) + ",\"down_seconds\":" + S(c.downSeconds) +
         ",\"watched_seconds\":" + S(c.watchedSeconds) + ",\"availability\":";
  // Without an availability the key stays and its value is null, so a reader finds the same keys
  // in every object.
  if (const auto a = c.Availability()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", *a);
    out += buffer;
  } else {
    out += "null";
  }
}

// ---- CSV

// A spreadsheet runs a field that starts with = + - @ (or a tab or CR before one) as a formula:
// such a field gets a leading apostrophe, which shows as text, and goes inside quotes.
void CsvField(std::string& out, std::string_view text) {
  const std::string clean = Clean(text);
  // The test runs on the cleaned text, the one that is written. =1+1 comes out as "'=1+1" and a"b
  // as "a""b", while a plain name goes out without quotes.
  const bool formula = !clean.empty() && std::string_view("=+-@\t\r").find(clean.front()) != std::string_view::npos;
  if (!formula && clean.find_first_of(",\"\r\n") == std::string::npos) {
    out += clean;
    return;
  }
  out += formula ? "\"'" : "\"";
  for (const char c : clean) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// One day may have several unreadable logs; they share a single field, parted by "; ", and a day
// without one gives an empty field.
std::string UnreadableOn(const StationSummary& s, std::int64_t day) {
  std::string names;
  for (const UnreadableLog& u : s.unreadable) {
    if (u.day != day) continue;
    if (!names.empty()) names += "; ";
    names += u.file + " (" + u.what + ")";
  }
  return names;
}

// The columns after availability came later: scripts that count columns keep working.
void CsvRow(std::string& out, const StationSummary& s, const std::string& date, const Counts& c,
            const std::string& unreadable) {
  CsvField(out, s.name);
  out += ',';
  CsvField(out, s.folder);
  out += ',' + date + ',' + N(c.launches);
  for (const auto k : c.kills) out += ',' + N(k);
  out += ',' + N(c.gaveUp) + ',' + N(c.launchRefused) + ',' + N(c.popupsRemoved) + ',' +
         N(c.logFaults) + ',' + N(c.sentorStarts) + ',' + N(c.sentorStops) + ',' +
         N(c.unknownLines) + ',' + S(c.downSeconds) + ',' + S(c.watchedSeconds) + ',';
  // With no availability the field is left empty but its commas remain, so the columns after it do
  // not move.
  if (const auto a = c.Availability()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", *a);
    out += buffer;
  }
  out += ',' + N(c.crashes) + ',';
  CsvField(out, unreadable);
  out += "\r\n";
}

// ---- text

std::string Pad(const std::string& text, std::size_t width) {
  // Text wider than the column is kept whole and pushes the rest of the row to the right; no digit
  // of a count is cut off.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void TextRow(std::string& out, const std::string& label, const Counts& c) {
  out += label + (label.size() < 10 ? std::string(10 - label.size(), ' ') : "");
  out += Pad(N(c.launches), 7);
  for (const auto k : c.kills) out += Pad(N(k), 7);
  out += Pad(N(c.crashes), 7) + Pad(N(c.gaveUp), 6) + Pad(N(c.launchRefused), 8) + Pad(N(c.popupsRemoved), 7) +
         Pad(N(c.logFaults), 7) + Pad(N(c.sentorStarts), 7) + Pad(N(c.sentorStops), 6) +
         Pad(N(c.unknownLines), 8) + Pad(Duration(c.downSeconds), 11) +
         Pad(Percent(c.Availability()), 10) + "\n";
}

}  // namespace

// Hours are not folded into days: 93784 seconds give 26:03:04.
std::string Duration(std::int64_t seconds) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buffer;
}

std::uint64_t UnknownLines(const Report& report) {
  std::uint64_t n = 0;
  for (const StationSummary& s : report.stations) n += s.totals.unknownLines;
  return n;
}

std::string FormatJson(const Report& report) {
  std::string out = "{\"stations\":[";
  bool firstStation = true;
  for (const StationSummary& s : report.stations) {
    if (!firstStation) out += ',';
    firstStation = false;
    out += "\n{\"name\":";
    JsonString(out, s.name);
    out += ",\"folder\":";
    JsonString(out, s.folder);
    out += ",\"days\":[";
    for (std::size_t i = 0; i < s.days.size(); ++i) {
      out += i == 0 ? "\n" : ",\n";
      out += "{\"date\":\"" + DateText(s.days[i].day) + "\",";
      JsonCounts(out, s.days[i].counts);
      out += '}';
    }
    out += "],\n\"totals\":{";
    JsonCounts(out, s.totals);
    out += ",\"failures\":" + N(s.failures) +
           ",\"longest_outage_seconds\":" + S(s.longestOutageSeconds) + ",\"mtbf_seconds\":";
    const auto mtbf = s.MeanTimeBetweenFailures();
    // This asks whether there is a mean, not whether it is zero: a mean of 0 is written as 0, and
    // null stands for none.
    out += mtbf ? S(*mtbf) : "null";
    out += "},\n\"unreadable_logs\":[";
    for (std::size_t i = 0; i < s.unreadable.size(); ++i) {
      const UnreadableLog& u = s.unreadable[i];
      out += i == 0 ? "" : ",";
      out += "{\"date\":\"" + DateText(u.day) + "\",\"file\":";
      JsonString(out, u.file);
      out += ",\"what\":";
      JsonString(out, u.what);
      out += '}';
    }
    out += "]}";
  }
  out += "],\n\"unknown_lines\":" + N(UnknownLines(report)) + "}\n";
  return out;
}

std::string FormatCsv(const Report& report) {
  // The three bytes in front are the UTF-8 byte order mark, by which a spreadsheet knows the
  // encoding and shows Hangul names properly. The last escape ends at the "s" of station because
  // that is no hexadecimal digit.
  std::string out = "\xEF\xBB\xBFstation,folder,date,launches";
  // The names come from the table JsonCounts indexes together with c.kills, so these headings
  // follow the order in which CsvRow writes the kills.
  for (const char* rule : kKillRuleNames) out += std::string(",") + rule;
  out += ",gave_up,launch_refused,popups_removed,log_faults,sentor_starts,sentor_stops,"
         "unknown_lines,down_seconds,watched_seconds,availability,crashes,unreadable_log\r\n";
  for (const StationSummary& s : report.stations) {
    for (const Day& d : s.days) CsvRow(out, s, DateText(d.day), d.counts, UnreadableOn(s, d.day));
    // The totals row has the word "total" in the date column and an empty last field; whoever sums
    // a column has to leave these rows out, or each event counts twice.
    CsvRow(out, s, "total", s.totals, {});
  }
  return out;
}

std::string FormatText(const Report& report) {
  std::string out;
  // These words are written by hand, while TextRow writes a column for each entry of c.kills: a
  // new kill rule needs its word here, in the same place.
  const std::string header = std::string("date      ") + " launch" + "   hang" + " no_win" +
                             "   dump" + " notice" + "  alive" + " memory" + "    web" + "  crash" + " gaveup" +
                             " refused" + " popups" + " faults" + " starts" + " stops" +
                             " unknown" + "       down" + "     avail\n";
  for (const StationSummary& s : report.stations) {
    // A name or folder given on the command line may hold a line break: it must not start a row.
    out += "Station " + OneLine(s.name) + " (" + OneLine(s.folder) + ")\n" + header;
    for (const Day& d : s.days) TextRow(out, DateText(d.day), d.counts);
    TextRow(out, "total", s.totals);
    // Listed below the table from the station's own list, so a log that could not be read is named
    // even when its day has no row.
    for (const UnreadableLog& u : s.unreadable)
      out += "unreadable day log " + OneLine(u.file) + ": " + u.what + "\n";
    const auto mtbf = s.MeanTimeBetweenFailures();
    out += "failures " + N(s.failures) + ", longest outage " + Duration(s.longestOutageSeconds) +
           ", mean time between failures " + (mtbf ? Duration(*mtbf) : std::string("-")) + "\n\n";
  }
  // The sum over all stations, the same figure FormatJson gives as unknown_lines at the end.
  out += "unknown lines: " + N(UnknownLines(report)) + "\n";
  return out;
}

}  // namespace sentor::report
