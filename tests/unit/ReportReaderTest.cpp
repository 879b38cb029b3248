// The log reader of sentor-report on literal lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/LineSplitter.h"
#include "report/ReportFormats.h"
#include "report/LogLine.h"
#include "report/ReportOptions.h"
#include "report/StationTally.h"
#include "text/Utf.h"

namespace sentor::report {
namespace {

// A line counts only if its whole frame fits: a real date and time, one of the two levels, the
// WATCHDOG tag and valid UTF-8. The line break is not part of the message, and an empty message is
// accepted.
TEST(ReportLogLine, FramedLinesAreReadAndOthersRefused) {
  const struct {
    std::string line;
    bool valid;
    bool isError;
    const char* message;
  } cases[] = {
      {"2026/12/01 10:00:00 [오류] [WATCHDOG] VORAN 무응답 감지 : 강제 종료 시도\r\n", true, true,
       "VORAN 무응답 감지 : 강제 종료 시도"},
      {"2026/12/01 10:00:00 [보고] [WATCHDOG] VORAN 종료 감지됨\n", true, false, "VORAN 종료 감지됨"},
      {"2024/02/29 23:59:59 [보고] [WATCHDOG] ", true, false, ""},
      {"2026/02/29 10:00:00 [보고] [WATCHDOG] x", false, false, ""},  // no such day
      {"2026/12/01 24:00:00 [보고] [WATCHDOG] x", false, false, ""},
      {"2026/12/01 10:00:00 [정보] [WATCHDOG] x", false, false, ""},
      {"2026/12/01 10:00:00 [보고] [WATCHDOX] x", false, false, ""},
      {"2026/12/01 10:00:00 [보고] [WATCHDOG] \xED\xA0\x80", false, false, ""},  // a surrogate in UTF-8
      {"2026-12-01 10:00:00 [보고] [WATCHDOG] x", false, false, ""},
      {"2026/12/01 10:00", false, false, ""},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseLogLine(c.line);
    // An ASSERT, because the checks below would otherwise dereference an empty result.
    ASSERT_EQ(parsed.has_value(), c.valid) << c.line;
    if (!c.valid) continue;
    EXPECT_EQ(parsed->isError, c.isError);
    EXPECT_EQ(parsed->message, c.message);
  }
  // The time is in seconds counted from the civil day: 10:00:07 is 10 * 3600 + 7 = 36007 into it.
  EXPECT_EQ(ParseLogLine("2026/12/01 10:00:07 [보고] [WATCHDOG] x")->time,
            *DaysFromCivil(2026, 12, 1) * kSecondsPerDay + 36007);
}

// The reader's own UTF-8 check agrees with the decoder the rest of the program uses.
TEST(ReportLogLine, Utf8IsCheckedAsTheDecoderDoes) {
  // The sequences lie on both sides of the UTF-8 limits: the smallest and largest valid forms,
  // overlong ones, surrogates, values above U+10FFFF and cut ends. The longer texts place the
  // faulty bytes across or just after the eighth byte.
  for (const std::string_view bytes :
       {"ascii only, longer than eight", "한글", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
        "\xEE\x80\x80", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xC0\xAF", "\xC1\xBF", "\xE0\x9F\xBF",
        "\xED\xA0\x80", "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xFF", "\x80", "\xE2\x82", "abcdefg\xE2\x82", "\xE2\x28\xA1", "12345678\xC3"}) {
    bool valid = true;
    for (std::size_t i = 0; i < bytes.size();) {
      const DecodedChar c = DecodeUtf8(bytes, i);
      valid = valid && c.valid;
      // An invalid byte moves the loop on by one, so it ends whatever size the decoder reports;
      // one bad character is enough to make the text invalid.
      i += c.valid ? c.size : 1;
    }
    const std::string line = "2026/12/01 10:00:00 [보고] [WATCHDOG] " + std::string(bytes);
    EXPECT_EQ(ParseLogLine(line).has_value(), valid) << line;
  }
}

// The limit is 8 bytes. "0123456" and "789" join to 10, so that line is reported empty and not
// whole. The CR before a line break is kept, even when the break comes in the next chunk. End
// gives out the unfinished "ef" as not whole and leaves the splitter ready for a new input.
TEST(ReportLineSplitter, LinesCrossChunksAndOverlongOnesAreGivenUp) {
  std::vector<std::pair<std::string, bool>> got;
  LineSplitter split([&](std::string_view line, bool whole) { got.emplace_back(line, whole); }, 8);
  split.Feed("ab\r");
  split.Feed("\ncd\n0123456");
  split.Feed("789\nef");
  split.End();
  split.Feed("gh\n");
  const std::vector<std::pair<std::string, bool>> want = {
      {"ab\r", true}, {"cd", true}, {"", false}, {"ef", false}, {"gh", true}};
  EXPECT_EQ(got, want);
}

// Lines at hh:mm:ss of 2026-12-01 (day 1) or 2026-12-02 (day 2).
std::string L(int day, const char* time, const char* level, const char* message) {
  // The day follows a fixed 0, so only 1 to 9 give a valid date.
  return std::string("2026/12/0") + std::to_string(day) + " " + time + " [" + level + "] [WATCHDOG] " +
         message + "\r\n";
}
// The tally recognises events by their message, so these texts must keep their exact wording and
// spacing. One it does not know is counted as an unknown line.
const char* const kStart = "VORAN Watch-Dog 모듈 실행  됨. (Enable=1, Timeout=10, Memory Check=0, Threshold=90)";
const char* const kEnd = "VORAN Watch-Dog 모듈  종료 됨.";
const char* const kHang = "VORAN 무응답 감지 : 강제 종료 시도";
const char* const kVanish = "VORAN 종료 감지됨";
const char* const kLaunch = "지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 (1회 째)";
// The text says that further failures are not logged until a launch works, so silence after a
// later launch does not show that the runtime is up.
const char* const kRefused = "VORAN 자동 실행 실패(ENOENT). 실행될 때까지 다시 알리지 않습니다.";
const char* const kAlive =
    "VoranX.exe의 첫 Alive 메시지가 수신되었습니다. 수신 간격 감시(1분 이내 다음 alive 메시지가 "
    "수신되어야 함.)를 시작합니다.";
// It announces a forced end like kHang, but of WebServer.exe, so it counts neither as a failure
// nor as down time of the runtime.
const char* const kWeb = "10초 이상 Alive 메시지가 WebServer.exe로 부터 수신되지 않습니다. : 강제 종료 시도";
const char* const kMemory = "시스템 메모리 사용 현황 : 사용율=41% (사용 3300MB / 전체 8000MB, Sentor 사용량 : 5MB)";

// Down time starts at the first sign of the end, so a kill at 10:00:00 with a launch at 10:00:13
// gives 13 seconds although the exit was logged at 10:00:01. After a refused launch, the next
// launch does not end the outage: only the alive message at 09:05:00 does, which makes 300 seconds
// from 09:00:00.
TEST(ReportStationTally, DownTimeRunsFromTheEndToTheNextSignOfLife) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    // Watched time runs from a start to the stop or the last line. Where Sentor stops during an
    // outage, it is 2 hours and 10 seconds plus 1 hour, or 10810, and the two hours between stop
    // and restart count as neither watched nor down.
    std::int64_t down, watched, longest;
    std::uint64_t failures;
  } cases[] = {
      {"kill, vanish, launch: down until the launch",
       {L(1, "08:00:00", "보고", kStart), L(1, "10:00:00", "오류", kHang),
        L(1, "10:00:01", "보고", kVanish), L(1, "10:00:13", "보고", kLaunch),
        L(1, "11:00:00", "보고", kMemory)},
       13, 3 * 3600, 13, 1},
      {"a refused launch, a silent one, then the runtime's alive message",
       {L(1, "08:00:00", "보고", kStart), L(1, "09:00:00", "보고", kVanish),
        L(1, "09:00:12", "보고", kLaunch), L(1, "09:00:12", "오류", kRefused),
        L(1, "09:00:24", "보고", kLaunch), L(1, "09:05:00", "보고", kAlive)},
       300, 3900, 300, 1},
      {"Sentor finds no runtime at its start: down from the start, no failure",
       {L(1, "08:00:00", "보고", kStart), L(1, "08:00:12", "보고", kLaunch),
        L(1, "09:00:00", "보고", kMemory)},
       12, 3600, 12, 0},
      {"the kill said on three passes is one failure; the web server's is none",
       {L(1, "08:00:00", "보고", kStart), L(1, "10:00:00", "오류", kHang),
        L(1, "10:00:01", "오류", kHang), L(1, "10:00:02", "오류", kHang),
        L(1, "10:00:03", "보고", kVanish), L(1, "10:00:15", "보고", kLaunch),
        L(1, "10:30:00", "오류", kWeb), L(1, "11:00:00", "보고", kMemory)},
       15, 3 * 3600, 15, 1},
      {"Sentor stopped while the runtime was down: the stop ends the count",
       {L(1, "08:00:00", "보고", kStart), L(1, "10:00:00", "보고", kVanish),
        L(1, "10:00:10", "보고", kEnd), L(1, "12:00:00", "보고", kStart),
        L(1, "13:00:00", "보고", kMemory)},
       10, 10810, 10, 1},
      {"a start with no end line before it: the gap after the last line is not watched",
       {L(1, "08:00:00", "보고", kStart), L(1, "09:00:00", "보고", kMemory),
        L(1, "12:00:00", "보고", kStart), L(1, "13:00:00", "보고", kMemory)},
       0, 7200, 0, 0},
      {"an outage across midnight",
       {L(1, "23:00:00", "보고", kStart), L(1, "23:59:50", "보고", kVanish),
        L(2, "00:00:05", "보고", kLaunch), L(2, "01:00:00", "보고", kMemory)},
       15, 7200, 15, 1},
  };
  for (const auto& c : cases) {
    StationTally tally(std::nullopt, std::nullopt, false);
    // Each line is passed with the day of its own date, as if read from that day's file, so no
    // line counts as misplaced.
    for (const std::string& line : c.lines) tally.Line(line, true, DayOf(ParseLogLine(line)->time));
    const StationSummary s = tally.Finish("s", "f");
    EXPECT_EQ(s.totals.downSeconds, c.down) << c.what;
    EXPECT_EQ(s.totals.watchedSeconds, c.watched) << c.what;
    EXPECT_EQ(s.longestOutageSeconds, c.longest) << c.what;
    EXPECT_EQ(s.failures, c.failures) << c.what;
  }
}

// With the period limited to day 1, midnight closes both counts: 23:00:00 to 24:00:00 is 3600
// seconds watched, and 23:59:50 to 24:00:00 is 10 seconds down. The launch on day 2 lies outside,
// so it adds no launch and no further down time.
TEST(ReportStationTally, DaysSplitAtMidnightAndThePeriodEndsWhereAsked) {
  const std::int64_t day1 = *DaysFromCivil(2026, 12, 1);
  StationTally tally(day1, day1, false);
  tally.Line(L(1, "23:00:00", "보고", kStart), true, day1);
  tally.Line(L(1, "23:59:50", "보고", kVanish), true, day1);
  tally.Line("2026/12/01 23:59:55 [보고] [WATCH", false, day1);
  tally.Line(L(1, "23:59:56", "보고", "VORAN 새 메시지"), true, day1);
  tally.Line(L(2, "23:59:57", "보고", kVanish), true, day1);  // in another day's file
  tally.Line(L(2, "00:00:05", "보고", kLaunch), true, day1 + 1);
  const StationSummary s = tally.Finish("s", "f");
  ASSERT_EQ(s.days.size(), 1u);
  EXPECT_EQ(s.days[0].counts.downSeconds, 10);
  EXPECT_EQ(s.days[0].counts.watchedSeconds, 3600);
  // One fault is the line cut off in its tag, the other the line dated day 2 in the file of day 1.
  // A well-formed line with a new message is no fault and is counted apart.
  EXPECT_EQ(s.days[0].counts.logFaults, 2u);
  EXPECT_EQ(s.days[0].counts.unknownLines, 1u);
  EXPECT_EQ(s.totals.launches, 0u);
}

TEST(ReportOptions, StationsAndOptions) {
  const auto parsed = ParseReportOptions(
      {"--since=2026-12-01", "--format=csv", "1호기=/srv/a/Log", "/srv/Station B/Log/", "/srv/x=y/Log", "--",
       "--odd"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const ReportOptions& o = *parsed.options;
  EXPECT_EQ(o.since, DaysFromCivil(2026, 12, 1));
  EXPECT_EQ(o.format, Format::Csv);
  // An "=" sets off a name only if no slash comes before it, so /srv/x=y/Log is a folder. An
  // unnamed station is called after the folder above Log, with a final slash ignored. After "--",
  // even a word with dashes is a station.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"1호기", "/srv/a/Log"}, {"Station B", "/srv/Station B/Log/"}, {"x=y", "/srv/x=y/Log"},
      {"--odd", "--odd"}};
  ASSERT_EQ(o.stations.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(o.stations[i].name, want[i].first);
    EXPECT_EQ(o.stations[i].folder, want[i].second);
  }
  // The empty list is refused for naming no station; the others have the station "a" beside one
  // bad option.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{}, {"--since=2026-12-1", "a"}, {"--format=pdf", "a"},
                                             {"--output=", "a"}, {"--since", "a"}, {"-v", "a"}}) {
    // The message must not read bad[0] from the empty list.
    EXPECT_FALSE(ParseReportOptions(bad).options) << (bad.empty() ? "" : bad[0]);
  }
}

// The line break in the name and the U+202E in the folder each become a space. Left as it was, the
// name would begin a second line that reads like a total of the report.
TEST(ReportText, AStationNameStaysOnItsOwnLine) {
  Report report;
  report.stations.push_back({.name = "A\ntotal      9", .folder = "/srv/v\u202Ex"});
  const std::string text = FormatText(report);
  EXPECT_NE(text.find("Station A total      9 (/srv/v x)\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace sentor::report
