// The report as one HTML page that needs nothing else: inline CSS and SVG, no script, no link.
#include <algorithm>
#include <cstdio>

#include "report/ReportFormats.h"
#include "text/Utf.h"

namespace sentor::report {
namespace {

constexpr const char* kRuleColours[kKillRuleCount] = {"#7f0000", "#9467bd", "#8c564b", "#e377c2",
                                                      "#ff7f0e", "#1f77b4", "#17becf"};
constexpr int kWidth = 960;
constexpr int kChartHeight = 120;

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

std::string DateText(std::int64_t day) {
  char buffer[11];
  return std::string(FormatDate(day, buffer));
}

std::string Num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

std::string Percent(const std::optional<double>& share) {
  if (!share) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f%%", *share * 100.0);
  return buffer;
}

const char kStyle[] = R"(<style>
body{font-family:"NanumGothic","Nanum Gothic","Noto Sans CJK KR","Malgun Gothic","Apple SD Gothic Neo",sans-serif;margin:24px;color:#222;background:#fff}
h1{font-size:22px}h2{font-size:18px;margin-top:32px}
table{border-collapse:collapse;font-size:12px}th,td{border:1px solid #bbb;padding:3px 6px;text-align:right;white-space:nowrap}
th{background:#eee}td.name,th.name{text-align:left}
.legend span{display:inline-block;margin-right:14px;font-size:13px}
.legend i{display:inline-block;width:12px;height:12px;margin-right:4px;vertical-align:middle}
svg text{font-size:11px;fill:#444}
details{margin-top:8px}
</style>
)";

struct Period {
  std::int64_t firstDay = 0, lastDay = 0;
  double Span() const { return static_cast<double>((lastDay - firstDay + 1) * kSecondsPerDay); }
  double X(WallTime t) const {
    const double x = (static_cast<double>(t - firstDay * kSecondsPerDay)) / Span() * kWidth;
    return std::clamp(x, 0.0, static_cast<double>(kWidth));
  }
};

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

void DayTicks(std::string& out, const Period& p, int y) {
  const std::int64_t days = p.lastDay - p.firstDay + 1;
  const std::int64_t step = days <= 14 ? 1 : days <= 62 ? 7 : 30;
  for (std::int64_t d = p.firstDay; d <= p.lastDay; d += step) {
    const double x = p.X(d * kSecondsPerDay);
    out += "<line x1=\"" + Num(x) + "\" y1=\"0\" x2=\"" + Num(x) + "\" y2=\"" + std::to_string(y) +
           "\" stroke=\"#999\" stroke-width=\"0.5\"/><text x=\"" + Num(x + 2) + "\" y=\"" +
           std::to_string(y + 12) + "\">" + DateText(d).substr(5) + "</text>";
  }
}

void Timeline(std::string& out, const StationSummary& s, const Period& p) {
  out += "<svg class=\"timeline\" width=\"" + std::to_string(kWidth) +
         "\" height=\"66\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\">"
         "<rect x=\"0\" y=\"10\" width=\"" + std::to_string(kWidth) +
         "\" height=\"30\" fill=\"#ddd\"><title>Sentor not running</title></rect>";
  for (const Span& w : s.watched) {
    out += "<rect x=\"" + Num(p.X(w.from)) + "\" y=\"10\" width=\"" +
           Num(std::max(0.5, p.X(w.to) - p.X(w.from))) + "\" height=\"30\" fill=\"#2ca02c\"/>";
  }
  for (const Span& o : s.outages) {
    out += "<rect x=\"" + Num(p.X(o.from)) + "\" y=\"10\" width=\"" +
           Num(std::max(2.0, p.X(o.to) - p.X(o.from))) +
           "\" height=\"30\" fill=\"#d9534f\"><title>down " + Esc(Duration(o.to - o.from)) +
           "</title></rect>";
  }
  for (const KillMark& m : s.marks) {
    const double x = p.X(m.time);
    out += "<rect x=\"" + Num(x - 1) + "\" y=\"2\" width=\"3\" height=\"46\" fill=\"" +
           kRuleColours[static_cast<std::size_t>(m.rule)] + "\"><title>" + Esc(m.line) +
           "</title></rect>";
  }
  DayTicks(out, p, 50);
  out += "</svg>\n";
}

void KillChart(std::string& out, const StationSummary& s) {
  std::uint64_t most = 1;
  for (const Day& d : s.days) most = std::max(most, d.counts.KillTotal());
  const double barWidth = s.days.empty() ? 0 : static_cast<double>(kWidth) / s.days.size();
  out += "<svg class=\"kills\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
         std::to_string(kChartHeight + 30) + "\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\">"
         "<text x=\"0\" y=\"10\">kills per day (most " + std::to_string(most) + ")</text>";
  for (std::size_t i = 0; i < s.days.size(); ++i) {
    double y = kChartHeight + 14;
    for (std::size_t r = 0; r < kKillRuleCount; ++r) {
      const std::uint64_t n = s.days[i].counts.kills[r];
      if (n == 0) continue;
      const double h = static_cast<double>(n) / static_cast<double>(most) * kChartHeight;
      y -= h;
      out += "<rect x=\"" + Num(i * barWidth + 1) + "\" y=\"" + Num(y) + "\" width=\"" +
             Num(std::max(1.0, barWidth - 2)) + "\" height=\"" + Num(h) + "\" fill=\"" +
             kRuleColours[r] + "\"><title>" + DateText(s.days[i].day) + " " + kKillRuleNames[r] +
             ": " + std::to_string(n) + "</title></rect>";
    }
  }
  out += "<line x1=\"0\" y1=\"" + std::to_string(kChartHeight + 14) + "\" x2=\"" +
         std::to_string(kWidth) + "\" y2=\"" + std::to_string(kChartHeight + 14) +
         "\" stroke=\"#999\"/></svg>\n";
}

void CountCells(std::string& out, const Counts& c) {
  out += "<td>" + std::to_string(c.launches) + "</td>";
  for (const auto k : c.kills) out += "<td>" + std::to_string(k) + "</td>";
  out += "<td>" + std::to_string(c.gaveUp) + "</td><td>" + std::to_string(c.launchRefused) +
         "</td><td>" + std::to_string(c.popupsRemoved) + "</td><td>" +
         std::to_string(c.logFaults) + "</td><td>" + std::to_string(c.sentorStarts) + "</td><td>" +
         std::to_string(c.sentorStops) + "</td><td>" + std::to_string(c.unknownLines) +
         "</td><td>" + Duration(c.downSeconds) + "</td><td>" + Percent(c.Availability()) + "</td>";
}

std::string CountHeads() {
  std::string out = "<th>launches</th>";
  for (const char* rule : kKillRuleNames) out += std::string("<th>") + rule + "</th>";
  return out + "<th>gave up</th><th>refused</th><th>pop-ups</th><th>log faults</th>"
               "<th>starts</th><th>stops</th><th>unknown</th><th>down</th><th>availability</th>";
}

void Summary(std::string& out, const Report& report) {
  out += "<table id=\"summary\"><tr><th class=\"name\">station</th>" + CountHeads() +
         "<th>failures</th><th>longest outage</th><th>MTBF</th></tr>\n";
  for (const StationSummary& s : report.stations) {
    out += "<tr><td class=\"name\">" + Esc(s.name) + "</td>";
    CountCells(out, s.totals);
    const auto mtbf = s.MeanTimeBetweenFailures();
    out += "<td>" + std::to_string(s.failures) + "</td><td>" + Duration(s.longestOutageSeconds) +
           "</td><td>" + (mtbf ? Duration(*mtbf) : std::string("-")) + "</td></tr>\n";
  }
  out += "</table>\n";
}

Period PeriodOf(const Report& report) {
  Period p;
  bool any = false;
  for (const StationSummary& s : report.stations) {
    if (s.days.empty()) continue;
    p.firstDay = any ? std::min(p.firstDay, s.days.front().day) : s.days.front().day;
    p.lastDay = any ? std::max(p.lastDay, s.days.back().day) : s.days.back().day;
    any = true;
  }
  if (report.since) p.firstDay = *report.since;
  if (report.until) p.lastDay = std::max(*report.until, p.firstDay);
  return p;
}

}  // namespace

std::string FormatHtml(const Report& report) {
  const Period p = PeriodOf(report);
  std::string out = "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
                    "<title>Sentor report</title>\n";
  out += kStyle;
  out += "</head><body>\n<h1>Sentor report " + DateText(p.firstDay) + " – " + DateText(p.lastDay) +
         "</h1>\n";
  Summary(out, report);
  out += "<p>unknown lines: <span id=\"unknown\">" + std::to_string(UnknownLines(report)) +
         "</span></p>\n";
  Legend(out);
  for (const StationSummary& s : report.stations) {
    out += "<section class=\"station\"><h2>" + Esc(s.name) + " <small>" + Esc(s.folder) +
           "</small></h2>\n";
    Timeline(out, s, p);
    KillChart(out, s);
    out += "<details><summary>days</summary><table><tr><th class=\"name\">date</th>" +
           CountHeads() + "</tr>\n";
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
