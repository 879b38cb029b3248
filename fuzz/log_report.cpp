// A station's log files of any content (a torn write, a disk error, a file put there by hand)
// through the report: any bytes read in any chunks, split into day files, give a report whose
// every day has no more down time than watched time, and whose outputs are whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "report/LineSplitter.h"
#include "report/ReportFormats.h"
#include "report/StationTally.h"

using namespace sentor::report;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::int64_t first = *DaysFromCivil(2026, 12, 1);
  const bool limited = in.ConsumeBool();
  StationTally tally(limited ? std::optional(first) : std::nullopt,
                     limited ? std::optional(first + 2) : std::nullopt, true);
  std::int64_t fileDay = first;
  LineSplitter split([&](std::string_view line, bool whole) { tally.Line(line, whole, fileDay); }, 256);
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeIntegralInRange(0, 15) == 0) {
      split.End();
      fileDay += in.ConsumeIntegralInRange(0, 2);
    }
    split.Feed(in.ConsumeRandomLengthString(512));
  }
  split.End();
  Report report;
  report.stations.push_back(tally.Finish("s", "f"));
  const StationSummary& s = report.stations.back();
  FUZZ_CHECK(s.days.size() <= 4000);
  for (const Day& d : s.days) {
    FUZZ_CHECK(d.counts.downSeconds >= 0);
    FUZZ_CHECK(d.counts.downSeconds <= d.counts.watchedSeconds);
    FUZZ_CHECK(d.counts.watchedSeconds <= kSecondsPerDay);
  }
  FUZZ_CHECK(s.upSeconds >= 0 && s.longestOutageSeconds >= 0);
  const std::string json = FormatJson(report);
  FUZZ_CHECK(json.ends_with("}\n"));
  const std::string html = FormatHtml(report);
  FUZZ_CHECK(html.ends_with("</html>\n") && html.find("<script") == std::string::npos);
  return 0;
}
