// The report as one HTML page that needs nothing else: inline CSS and SVG, no script, no link.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "report/ReportFormats.h"
#include "text/Utf.h"

namespace sentor::report {
namespace {

// Indexed by the number of the KillRule value, in step with kKillRuleNames, so a rule added or
// moved there needs its colour moved here too. A missing entry would be a null pointer, which the
// string joins below cannot take.
constexpr const char* kRuleColours[kKillRuleCount] = {"#7f0000", "#9467bd", "#8c564b", "#e377c2",
                                                      "#ff7f0e", "#1f77b4", "#17becf"};
// The width in pixels of each station's two drawings. Both go through Period::X, so a kill's mark
// stands above its bar in the chart.
constexpr int kWidth = 960;
constexpr int kChartHeight = 120;

// Decodes and writes back each character instead of copying bytes, so what reaches the page is
// what AppendUtf8 makes of it. Both kinds of quote are replaced too, which lets the result stand
// in an attribute as well as in text.
std::string Esc(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = DecodeUtf8(text, i);
    i += c.size;
    switch (c.codePoint) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: AppendUtf8(out, c.codePoint);
    }
  }
  return out;
}

// The callers cut this text by position, substr(5) for month and day and substr(0, 7) for year and
// month, so its width must stay fixed.
std::string DateText(std::int64_t day) {
  char buffer[11];
  return std::string(FormatDate(day, buffer));
}

// Two decimals are fine enough for pixels and keep the page small. snprintf takes the decimal
// point from the C locale, and SVG needs a dot there.
std::string Num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// Takes a fraction, not a percentage: 0.98765 gives "98.765%". No value, as for a station that was
// not watched, gives "-" rather than a misleading zero.
std::string Percent(const std::optional<double>& share) {
  if (!share) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f%%", *share * 100.0);
  return buffer;
}

// The selectors name ids and classes that the functions below write into the page, so a rename has
// to be made in both places.
const char kStyle[] = R"(<style>
body{font-family:"NanumGothic","Nanum Gothic","Noto Sans CJK KR","Malgun Gothic","Apple SD Gothic Neo",sans-serif;margin:24px;color:#222;background:#fff}
h1{font-size:22px}h2{font-size:18px;margin-top:32px}
table{border-collapse:collapse;font-size:12px}th,td{border:1px solid #bbb;padding:3px 6px;text-align:right;white-space:nowrap}
th{background:#eee}td.name,th.name{text-align:left}
.legend span{display:inline-block;margin-right:14px;font-size:13px}
.legend i{display:inline-block;width:12px;height:12px;margin-right:4px;vertical-align:middle}
svg text{font-size:11px;fill:#444}
details{margin-top:8px}
#overview a text{fill:#0645ad}#overview .head{fill:#444}
table.events td.what{text-align:left}
.unreadable{color:#a00}
@media print{section.station{break-inside:avoid}}
</style>
)";

// The stretch of time the pictures show, and how its axis is marked.
struct Period {
  // Both ends belong to the report, so the number of days is lastDay - firstDay + 1.
  std::int64_t firstDay = 0, lastDay = 0;  // the days of the report
  // In seconds, with "to" just past the end. Usually this runs from midnight to midnight, but
  // PeriodOf may narrow it to part of a day.
  WallTime from = 0, to = 0;               // the axis
  // Maps a time to a pixel: on an axis of one day, 06:00 lies at 21600 / 86400 * 960 = 240. Times
  // off the axis are held at its edges, so a span that reaches past it is cut there. It divides by
  // the length, so "to" must lie after "from".
  double X(WallTime t) const {
    const double x = static_cast<double>(t - from) / static_cast<double>(to - from) * kWidth;
    return std::clamp(x, 0.0, static_cast<double>(kWidth));
  }
  WallTime Length() const { return to - from; }
  // Short enough to draw kills per hour and to list the events one by one.
  bool Hours() const { return Length() <= 3 * kSecondsPerDay; }
  // FormatHtml asks this one before it writes the table of events: a period of five days has its
  // kills charted by day and still lists its events.
  bool FewDays() const { return Length() <= 7 * kSecondsPerDay; }
  // The ticks' step on an axis of hours, and the kills' bins: at most 24 of them.
  WallTime Step() const {
    // The steps rise, so the first that fits is the finest. A day of 86400 seconds makes 48 steps
    // of 1800 and is refused, then 24 of 3600 and is taken; three days end up at 10800.
    for (const WallTime step : {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200})
      if (Length() / step <= 24) return step;
    // The callers ask for a step under Hours(), where 10800 is already enough; this serves longer
    // axes.
    return kSecondsPerDay;
  }
};

// Keeps the last two digits and pads with a zero: 7 gives "07" and 123 gives "23". The value must
// not be negative, or the characters fall outside the digits.
std::string TwoDigits(std::int64_t v) {
  std::string out(2, '0');
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
  return out;
}

// Takes the day off first, so the rest is seconds since midnight: 3725 gives "01:02:05".
std::string ClockText(WallTime t) {
  const WallTime s = t - DayOf(t) * kSecondsPerDay;
  return TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

// KillChart keeps the first 16 characters of this, which drops the seconds.
std::string TimeText(WallTime t) { return DateText(DayOf(t)) + " " + ClockText(t); }

// Draws a line from the top down to y and puts the label just below and to the right of its foot.
// An empty label leaves the bare line. The label is not escaped here, so callers pass plain dates
// and times.
void Tick(std::string& out, double x, int y, const std::string& label) {
  out += "<line x1=\"" + Num(x) + "\" y1=\"0\" x2=\"" + Num(x) + "\" y2=\"" + std::to_string(y) +
         "\" stroke=\"#999\" stroke-width=\"0.5\"/>";
  if (!label.empty())
    out += "<text x=\"" + Num(x + 2) + "\" y=\"" + std::to_string(y + 12) + "\">" + label + "</text>";
}

// Hours for a day or three, days up to a quarter, months beyond.
void TimeTicks(std::string& out, const Period& p, int y) {
  if (p.Hours()) {
    const WallTime step = p.Step();
    // Rounds the start up to a multiple of the step, so that the ticks fall on round clock times
    // whatever the axis starts with: from 08:10 with a step of an hour, the first tick is 09:00.
    for (WallTime t = (p.from + step - 1) / step * step; t < p.to; t += step) {
      const bool midnight = t % kSecondsPerDay == 0;
      // Midnight shows month and day in place of "00:00", which tells the days of a longer axis
      // apart.
      Tick(out, p.X(t), y, midnight ? DateText(DayOf(t)).substr(5) : ClockText(t).substr(0, 5));
    }
    return;
  }
  const std::int64_t days = p.lastDay - p.firstDay + 1;
  if (days <= 92) {
    // Each day gets a line, but the labels thin out with the room. Up to 16 days show month and
    // day; 17 to 48 days, at 20 pixels or more each, show the day's number; 49 to 92 days show
    // month and day on each seventh.
    const double dayWidth = static_cast<double>(kWidth) / static_cast<double>(days);
    for (std::int64_t d = p.firstDay; d <= p.lastDay; ++d) {
      const CivilDate c = CivilFromDays(d);
      std::string label;
      if (days <= 16 || (dayWidth < 20 && (d - p.firstDay) % 7 == 0)) {
        label = DateText(d).substr(5);
      } else if (dayWidth >= 20) {
        label = std::to_string(c.day);
      }
      Tick(out, p.X(d * kSecondsPerDay), y, label);
    }
    return;
  }
  // 30.4 is about the mean length of a month in days. A year gives some 80 pixels a month and a
  // label on each; two years give 40 and a label on every second; ten years give 8 and a label on
  // January alone.
  const double monthWidth = kWidth * 30.4 / static_cast<double>(days);
  const int every = monthWidth >= 45 ? 1 : monthWidth >= 22 ? 2 : monthWidth >= 11 ? 4 : 12;
  CivilDate c = CivilFromDays(p.firstDay);
  while (true) {
    // The first of a month exists for each month this loop forms, so the result is used without a
    // test.
    const std::int64_t d = *DaysFromCivil(c.year, c.month, 1);
    if (d > p.lastDay) break;
    // The walk starts on the first of the month that holds firstDay, which may lie before the
    // period; that tick is left out. Labels count from January, so with a step of 4 they stand on
    // January, May and September wherever the period begins.
    if (d >= p.firstDay)
      Tick(out, p.X(d * kSecondsPerDay), y, (c.month - 1) % every == 0 ? DateText(d).substr(0, 7) : "");
    if (++c.month > 12) c.month = 1, ++c.year;
  }
}

// Written once for the drawings of all stations. The first three colours are repeated as literals
// in Timeline, so change them in both.
void Legend(std::string& out) {
  out += "<div class=\"legend\"><span><i style=\"background:#2ca02c\"></i>up</span>"
         "<span><i style=\"background:#d9534f\"></i>down</span>"
         "<span><i style=\"background:#ddd\"></i>Sentor not running</span>";
  for (std::size_t r = 0; r < kKillRuleCount; ++r) {
    out += std::string("<span><i style=\"background:") + kRuleColours[r] + "\"></i>" +
           kKillRuleNames[r] + "</span>";
  }
  out += "</div>\n";
}

// SVG paints later shapes over earlier ones, so the order here carries meaning: grey for the whole
// axis, green where Sentor watched, red for outages on top of that, and the kills last. What stays
// grey is the time when nothing was watched.
void Timeline(std::string& out, const StationSummary& s, const Period& p) {
  out += "<svg class=\"timeline\" width=\"" + std::to_string(kWidth) +
         "\" height=\"66\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\">"
         "<rect x=\"0\" y=\"10\" width=\"" + std::to_string(kWidth) +
         "\" height=\"30\" fill=\"#ddd\"><title>Sentor not running</title></rect>";
  for (const Span& w : s.watched) {
    out += "<rect x=\"" + Num(p.X(w.from)) + "\" y=\"10\" width=\"" +
           Num(std::max(0.5, p.X(w.to) - p.X(w.from))) + "\" height=\"30\" fill=\"#2ca02c\"/>";
  }
  // At least 2 pixels wide: on an axis of a month an outage of a minute would be about 0.02 pixels
  // and vanish.
  for (const Span& o : s.outages) {
    out += "<rect x=\"" + Num(p.X(o.from)) + "\" y=\"10\" width=\"" +
           Num(std::max(2.0, p.X(o.to) - p.X(o.from))) +
           "\" height=\"30\" fill=\"#d9534f\"><title>down " + Esc(Duration(o.to - o.from)) +
           "</title></rect>";
  }
  for (const KillMark& m : s.marks) {
    // A kill is an instant, so its mark has a fixed width, and it reaches above and below the bar
    // to stand out from an outage that starts at the same time. Its tooltip is the log line
    // itself, hence the escaping.
    const double x = p.X(m.time);
    out += "<rect x=\"" + Num(x - 1) + "\" y=\"2\" width=\"3\" height=\"46\" fill=\"" +
           kRuleColours[static_cast<std::size_t>(m.rule)] + "\"><title>" + Esc(m.line) +
           "</title></rect>";
  }
  TimeTicks(out, p, 50);
  out += "</svg>\n";
}

// Kills per rule in bins of the axis: hours for a short period (from the kills' own times),
// days otherwise.
void KillChart(std::string& out, const StationSummary& s, const Period& p) {
  // Covers the times from "from" up to but not including "to", with one count per rule, indexed
  // like kRuleColours.
  struct Bin {
    WallTime from, to;
    std::array<std::uint64_t, kKillRuleCount> kills{};
  };
  std::vector<Bin> bins;
  if (p.Hours()) {
    const WallTime step = p.Step();
    // The bins follow each other without a gap from the start of the axis, so a kill's bin is
    // found by division below. The last one is cut at the end of the axis.
    for (WallTime t = p.from; t < p.to; t += step) bins.push_back({t, std::min(t + step, p.to)});
    for (const KillMark& m : s.marks) {
      // Without this test a kill off the axis would give an index outside the vector; a negative
      // difference would turn into a huge one in the cast.
      if (m.time < p.from || m.time >= p.to) continue;
      ++bins[static_cast<std::size_t>((m.time - p.from) / step)].kills[static_cast<std::size_t>(m.rule)];
    }
  } else {
    // Longer periods take the counts per day as they are, which need no marks.
    for (const Day& d : s.days)
      bins.push_back({d.day * kSecondsPerDay, (d.day + 1) * kSecondsPerDay, d.counts.kills});
  }
  // Starts at 1 because the bars' heights are divided by it, and a period without kills would
  // otherwise divide by zero.
  std::uint64_t most = 1;
  for (const Bin& b : bins) {
    std::uint64_t n = 0;
    for (const auto k : b.kills) n += k;
    most = std::max(most, n);
  }
  std::string unit = "day";
  if (p.Hours()) {
    const WallTime step = p.Step();
    // A step of 900 reads "15 minutes" and one of 10800 reads "3 hours".
    unit = step == 60 ? "minute" : step < 3600 ? std::to_string(step / 60) + " minutes"
           : step == 3600 ? "hour" : std::to_string(step / 3600) + " hours";
  }
  out += "<svg class=\"kills\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
         std::to_string(kChartHeight + 30) + "\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\">"
         "<text x=\"0\" y=\"10\">kills per " + unit + " (most " + std::to_string(most) + ")</text>";
  for (const Bin& b : bins) {
    // Leaves a gap of 2 pixels between neighbours, but keeps a bar at least 1 pixel wide when a
    // long period makes the bins narrower than that.
    const double x = p.X(b.from), width = std::max(1.0, p.X(b.to) - x - 2);
    // The base line of the bars, 14 pixels lower than the chart is high to leave room for the
    // caption. SVG counts y downwards, so each rule's part is stacked by taking its height off y.
    double y = kChartHeight + 14;
    for (std::size_t r = 0; r < kKillRuleCount; ++r) {
      const std::uint64_t n = b.kills[r];
      if (n == 0) continue;
      // The fullest bin fills the chart's height: if it holds 8 kills, a part of 2 kills is 2 / 8
      // * 120 = 30 pixels high.
      const double h = static_cast<double>(n) / static_cast<double>(most) * kChartHeight;
      y -= h;
      out += "<rect x=\"" + Num(x + 1) + "\" y=\"" + Num(y) + "\" width=\"" + Num(width) +
             "\" height=\"" + Num(h) + "\" fill=\"" + kRuleColours[r] + "\"><title>" +
             (p.Hours() ? TimeText(b.from).substr(0, 16) : DateText(DayOf(b.from))) + " " +
             kKillRuleNames[r] + ": " + std::to_string(n) + "</title></rect>";
    }
  }
  out += "<line x1=\"0\" y1=\"" + std::to_string(kChartHeight + 14) + "\" x2=\"" +
         std::to_string(kWidth) + "\" y2=\"" + std::to_string(kChartHeight + 14) +
         "\" stroke=\"#999\"/></svg>\n";
}

// The cells must come in the order of CountHeads. The summary and each station's table of days use
// the two together, so a column is added to both functions or to neither.
void CountCells(std::string& out, const Counts& c) {
  out += "<td>" + std::to_string(c.launches) + "</td>";
  for (const auto k : c.kills) out += "<td>" + std::to_string(k) + "</td>";
  out += "<td>" + std::to_string(c.crashes) + "</td><td>" + std::to_string(c.gaveUp) + "</td><td>" +
         std::to_string(c.launchRefused) + "</td><td>" + std::to_string(c.popupsRemoved) +
         "</td><td>" + std::to_string(c.logFaults) + "</td><td>" + std::to_string(c.sentorStarts) +
         "</td><td>" + std::to_string(c.sentorStops) + "</td><td>" + std::to_string(c.unknownLines) +
         "</td><td>" + Duration(c.downSeconds) + "</td><td>" + Percent(c.Availability()) + "</td>";
}

std::string CountHeads() {
  std::string out = "<th>launches</th>";
  for (const char* rule : kKillRuleNames) out += std::string("<th>") + rule + "</th>";
  return out + "<th>crashes</th><th>gave up</th><th>refused</th><th>pop-ups</th><th>log faults</th>"
               "<th>starts</th><th>stops</th><th>unknown</th><th>down</th><th>availability</th>";
}

// Made from the station's place in the report and not from its name, so two stations of one name
// stay apart and nothing needs escaping. The overview's links and the sections' ids must both pass
// the report's own index.
std::string Anchor(std::size_t station) { return "station-" + std::to_string(station + 1); }

// Keeps the stations in the report's order, unlike the overview, which sorts them.
void Summary(std::string& out, const Report& report) {
  out += "<table id=\"summary\"><tr><th class=\"name\">station</th>" + CountHeads() +
         "<th>failures</th><th>longest outage</th><th>MTBF</th></tr>\n";
  for (const StationSummary& s : report.stations) {
    out += "<tr><td class=\"name\">" + Esc(s.name) + "</td>";
    CountCells(out, s.totals);
    // Empty for a station without failures, which is shown as "-".
    const auto mtbf = s.MeanTimeBetweenFailures();
    out += "<td>" + std::to_string(s.failures) + "</td><td>" + Duration(s.longestOutageSeconds) +
           "</td><td>" + (mtbf ? Duration(*mtbf) : std::string("-")) + "</td></tr>\n";
  }
  out += "</table>\n";
}

// ---- the overview: stations by days, the worst first

constexpr int kOverviewWidth = 1340;  // a 1400 pixel screen less the page's margins
// The days share what the name and the percentage leave: 1340 - 170 - 64 = 1106 pixels.
constexpr int kNameWidth = 170, kShareWidth = 64, kRowHeight = 16, kHeadHeight = 16;

// One step of the overview's colours. "below" is the limit that is itself no longer included.
struct DownShade {
  std::int64_t below;  // seconds of down time
  const char* colour;
  const char* label;
};
// The limits must rise, because ShadeOf takes the first one above the down time: 45 seconds is
// "under a minute", while 60 falls to the next row. The overview's legend is written from this
// table as well.
constexpr DownShade kDownShades[] = {{1, "#2ca02c", "no down time"},
                                     {60, "#f2d15c", "under a minute"},
                                     {600, "#f0a04b", "under 10 minutes"},
                                     {3600, "#d9534f", "under an hour"},
                                     {INT64_MAX, "#7f1d1d", "an hour or more"}};
constexpr const char* kNotWatched = "#e4e4e4";

// Asks about watching first, or a day without any log would pass for one without down time. It
// returns the table's own pointers, which is why Overview can compare two shades with ==.
const char* ShadeOf(const Counts& c) {
  if (c.watchedSeconds <= 0) return kNotWatched;
  for (const DownShade& d : kDownShades)
    if (c.downSeconds < d.below) return d.colour;
  return kDownShades[std::size(kDownShades) - 1].colour;
}

// Stations in the order of their availability, the worst first; nothing watched comes last.
std::vector<std::size_t> WorstFirst(const Report& report) {
  // Sorts indexes and leaves the stations in place, so that each index still gives the right
  // Anchor.
  std::vector<std::size_t> order(report.stations.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so stations equal in all respects keep the report's order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto& x = report.stations[a].totals;
    const auto& y = report.stations[b].totals;
    const auto ax = x.Availability(), ay = y.Availability();
    if (ax.has_value() != ay.has_value()) return ax.has_value();
    // The line above has settled the case where just one has a value, so *ay exists whenever *ax
    // does.
    if (ax && *ax != *ay) return *ax < *ay;
    // Reached for equal availability or for none on both sides; the longer down time goes first.
    return x.downSeconds > y.downSeconds;
  });
  return order;
}

// "left" and "cell" must be those Overview draws with, or the dates would not stand over their
// columns. Cells of 16 pixels or more, up to 69 days, each carry the day's number. Narrower ones
// are marked on the first of a month and on the first day, with year and month once the period
// passes 92 days.
void OverviewHead(std::string& out, const Period& p, double left, double cell) {
  const std::int64_t days = p.lastDay - p.firstDay + 1;
  for (std::int64_t d = p.firstDay; d <= p.lastDay; ++d) {
    const CivilDate c = CivilFromDays(d);
    std::string label;
    if (cell >= 16) {
      label = std::to_string(c.day);
    } else if (c.day == 1 || d == p.firstDay) {
      label = days > 92 ? DateText(d).substr(2, 5) : DateText(d).substr(5);
    }
    if (label.empty()) continue;
    out += "<text class=\"head\" x=\"" + Num(left + (d - p.firstDay) * cell + 1) + "\" y=\"12\">" +
           label + "</text>";
  }
}

void Overview(std::string& out, const Report& report, const Period& p) {
  const std::int64_t days = p.lastDay - p.firstDay + 1;
  const double left = kNameWidth;
  const double cell = static_cast<double>(kOverviewWidth - kNameWidth - kShareWidth) / static_cast<double>(days);
  // One row per station under the head: ten stations need 16 + 160 + 4 = 180 pixels.
  const int height = kHeadHeight + kRowHeight * static_cast<int>(report.stations.size()) + 4;
  // Narrower windows scale it down whole rather than cut off its right end.
  out += "<svg id=\"overview\" width=\"" + std::to_string(kOverviewWidth) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kOverviewWidth) + " " +
         std::to_string(height) +
         "\" style=\"max-width:100%;height:auto\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\">"
         "<title>down time per station and day, the worst availability first; a dot marks kills</title>";
  OverviewHead(out, p, left, cell);
  int row = 0;
  // A quarter of the cell's smaller side, within limits. Wide cells would give 16 / 4 = 4 and are
  // held to 3.5; a year's cells of 3 pixels would give 0.76 and are raised to 1.2, so the dot can
  // still be seen.
  const double dot = std::clamp(std::min(cell, static_cast<double>(kRowHeight)) / 4, 1.2, 3.5);
  for (const std::size_t i : WorstFirst(report)) {
    const StationSummary& s = report.stations[i];
    // The row follows the sorted order, while i stays the station's index in the report for the
    // link.
    const int y = kHeadHeight + kRowHeight * row++;
    out += "<g class=\"station\"><a href=\"#" + Anchor(i) + "\"><title>" + Esc(s.name) + ": " +
           Percent(s.totals.Availability()) + ", down " + Duration(s.totals.downSeconds) +
           "</title><text x=\"0\" y=\"" + std::to_string(y + 12) + "\">" + Esc(s.name) + "</text>";
    // Days of one shade side by side make one cell when they are narrow: a year stays small.
    const bool merge = cell < 4;
    // Each turn draws the run of days from k to k + run - 1, which is a single day unless cells
    // are merged; that begins at 277 days, where 1106 / 277 falls below 4 pixels.
    for (std::size_t k = 0; k < s.days.size(); ++k) {
      const Day& d = s.days[k];
      if (d.day < p.firstDay || d.day > p.lastDay) continue;
      const char* shade = ShadeOf(d.counts);
      std::size_t run = 1;
      // Counting entries as days is right because StationTally::Finish lists the days without
      // gaps.
      while (merge && k + run < s.days.size() && s.days[k + run].day <= p.lastDay &&
             ShadeOf(s.days[k + run].counts) == shade)
        ++run;
      const double x = left + static_cast<double>(d.day - p.firstDay) * cell;
      out += "<rect x=\"" + Num(x) + "\" y=\"" + std::to_string(y + 1) + "\" width=\"" +
             Num(std::max(0.5, cell * static_cast<double>(run) - (merge ? 0 : 1))) + "\" height=\"" +
             std::to_string(kRowHeight - 2) + "\" fill=\"" + shade + "\"/>";
      // The dots are still set day by day inside a run, so merging hides no day with kills.
      for (std::size_t j = k; j < k + run; ++j) {
        if (s.days[j].counts.KillTotal() == 0) continue;
        const double cx = left + static_cast<double>(s.days[j].day - p.firstDay) * cell + cell / 2;
        out += "<circle cx=\"" + Num(cx) + "\" cy=\"" + std::to_string(y + kRowHeight / 2) + "\" r=\"" +
               Num(dot) + "\" fill=\"#111\"/>";
      }
      // The loop adds the last step itself: a run of 3 from k = 5 sets k to 7, and the next turn
      // starts at 8.
      k += run - 1;
    }
    out += "<text x=\"" + std::to_string(kOverviewWidth - kShareWidth + 4) + "\" y=\"" +
           std::to_string(y + 12) + "\">" + Percent(s.totals.Availability()) + "</text></a></g>\n";
  }
  out += "</svg>\n<div class=\"legend\">";
  for (const DownShade& d : kDownShades)
    out += std::string("<span><i style=\"background:") + d.colour + "\"></i>" + d.label + "</span>";
  out += std::string("<span><i style=\"background:") + kNotWatched +
         "\"></i>not watched</span><span>&#9679; kills that day</span></div>\n";
}

// ---- the events of a short period, one per row

const char* WhatHappened(EventKind kind) {
  switch (kind) {
    case EventKind::Kill: return "killed";
    case EventKind::Crash: return "ended by itself";
    case EventKind::GaveUp: return "launches given up";
    case EventKind::LaunchRefused: return "launch refused";
    case EventKind::SentorStarted: return "Sentor started";
    case EventKind::SentorEnded: return "Sentor stopped";
  }
  // For a value outside the enumeration; the named kinds have all returned above.
  return "";
}

// Cells for relaunch and down stay empty where the tally found no launch or no return after the
// event.
void Events(std::string& out, const StationSummary& s) {
  if (s.events.empty()) return;
  out += "<table class=\"events\"><tr><th class=\"name\">time</th><th class=\"name\">what happened</th>"
         "<th class=\"name\">rule</th><th class=\"name\">relaunch</th><th>down</th></tr>\n";
  for (const StationEvent& e : s.events) {
    const bool kill = e.kind == EventKind::Kill;
    std::string what = WhatHappened(e.kind);
    // StationTally does not let a web server kill wait for a relaunch, so the row needs its own
    // wording: its last two cells are empty.
    if (kill && e.rule == KillRule::Web) what = "web server killed";
    out += "<tr><td class=\"name\">" + TimeText(e.time) + "</td><td class=\"what\">" + what +
           "</td><td class=\"name\">" + (kill ? kKillRuleNames[static_cast<std::size_t>(e.rule)] : "") +
           "</td><td class=\"name\">" + (e.relaunch ? TimeText(*e.relaunch) : "") + "</td><td>" +
           (e.back ? Duration(*e.back - e.time) : "") + "</td></tr>\n";
  }
  // The tally stops listing at a fixed number of events and counts the rest, so a noisy station
  // cannot swell the page without limit.
  if (s.eventsLeftOut > 0)
    out += "<tr><td class=\"name\" colspan=\"5\">and " + std::to_string(s.eventsLeftOut) + " more</td></tr>\n";
  out += "</table>\n";
}

// Spans the days of all stations, so their drawings share one axis and can be compared. Days asked
// for replace the ones found.
Period PeriodOf(const Report& report) {
  Period p;
  // Day 0 is a day like others, so a flag and not a zero in p says that nothing has been taken
  // yet.
  bool any = false;
  for (const StationSummary& s : report.stations) {
    if (s.days.empty()) continue;
    p.firstDay = any ? std::min(p.firstDay, s.days.front().day) : s.days.front().day;
    p.lastDay = any ? std::max(p.lastDay, s.days.back().day) : s.days.back().day;
    any = true;
  }
  if (report.since) p.firstDay = *report.since;
  if (report.until) p.lastDay = std::max(*report.until, p.firstDay);
  p.from = p.firstDay * kSecondsPerDay;
  p.to = (p.lastDay + 1) * kSecondsPerDay;
  // A day not asked for is the day logged (a demo, a first look): the axis spans its watched
  // hours, not a whole grey day around them.
  if (!report.since && !report.until && p.firstDay == p.lastDay) {
    std::optional<WallTime> from, to;
    for (const StationSummary& s : report.stations) {
      for (const Span& w : s.watched) {
        // value_or makes the first span its own minimum and maximum.
        from = std::min(from.value_or(w.from), w.from);
        to = std::max(to.value_or(w.to), w.to);
      }
    }
    if (from) {
      // Widened to full ten minutes: watched from 09:03 to 09:47, the axis runs from 09:00 to
      // 09:50. It is kept at least 600 seconds long, since a log with a single line begins and
      // ends in the same second and X would divide by zero, and it does not pass the end of the
      // day.
      p.from = *from / 600 * 600;
      p.to = std::min(p.to, std::max(p.from + 600, (*to + 599) / 600 * 600));
    }
  }
  return p;
}

}  // namespace

// Works out the period once and hands it to every drawing, so that all of them agree.
std::string FormatHtml(const Report& report) {
  const Period p = PeriodOf(report);
  std::string out;
  // Room for the whole page at once, generously: pages never written take no memory, while
  // growing by doubling would hold the old copy and the new one together.
  std::size_t room = 64 * 1024;
  // An estimate per station, day and mark. If it is too low, the string still grows as usual, so
  // it affects speed and memory but not the page.
  for (const StationSummary& s : report.stations)
    room += 8192 + s.days.size() * 1024 + (s.marks.size() + s.outages.size() + s.watched.size()) * 512 +
            s.events.size() * 512;
  out.reserve(room);
  out += "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
         "<title>Sentor report</title>\n";
  out += kStyle;
  out += "</head><body>\n<h1>Sentor report " + DateText(p.firstDay) + " – " + DateText(p.lastDay) +
         "</h1>\n";
  Overview(out, report, p);
  Summary(out, report);
  out += "<p>unknown lines: <span id=\"unknown\">" + std::to_string(UnknownLines(report)) +
         "</span></p>\n";
  Legend(out);
  for (std::size_t i = 0; i < report.stations.size(); ++i) {
    const StationSummary& s = report.stations[i];
    // The same index as in the overview, so its links land on this section.
    out += "<section class=\"station\" id=\"" + Anchor(i) + "\"><h2>" + Esc(s.name) + " <small>" +
           Esc(s.folder) + "</small></h2>\n";
    for (const UnreadableLog& u : s.unreadable) {
      out += "<p class=\"unreadable\">unreadable day log " + Esc(u.file) + ": " + Esc(u.what) + "</p>\n";
    }
    Timeline(out, s, p);
    KillChart(out, s, p);
    if (p.FewDays()) Events(out, s);
    out += "<details><summary>days</summary><table><tr><th class=\"name\">date</th>" +
           CountHeads() + "</tr>\n";
    // One row for each day of the period, those without a log included.
    for (const Day& d : s.days) {
      out += "<tr><td class=\"name\">" + DateText(d.day) + "</td>";
      CountCells(out, d.counts);
      out += "</tr>\n";
    }
    out += "</table></details></section>\n";
  }
  out += "</body></html>\n";
  return out;
}

}  // namespace sentor::report
