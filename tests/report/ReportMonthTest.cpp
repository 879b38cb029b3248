// The month of tests/report/MonthFixture.cpp through the program: the figures its events make,
// exactly, in JSON, and the same figures in the other formats.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened yields an empty string, so a report that was never
// written fails the content checks instead of raising an error here.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture program writes the month once for the whole suite, and the tests share that folder.
// Both runners write to the same file, `out`, and tests may add station folders of their own
// beside A and B, so such a folder needs a name no other test uses.
class ReportMonth : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps two runs of this program at the same time out of each other's folder.
    dir_ = new fs::path(fs::temp_directory_path() / ("report-month-" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    ASSERT_EQ(std::system((std::string(FIXTURE_PROGRAM) + " " + dir_->string()).c_str()), 0);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  // The report of both stations for December; its exit status in `status`.
  static std::string Report(const std::string& options, int* status = nullptr) {
    const fs::path out = *dir_ / "out";
    // Without this, a run that fails before writing would hand back the report of the run before
    // it, and the checks would pass on old text.
    fs::remove(out);
    // The shell splits `options`, so several can be given in one string. Station A gets its name
    // from the part before the equals sign; B is given as a bare path and is expected to be named
    // after the folder that holds its Log.
    const std::string command = std::string(REPORT_PROGRAM) + " " + options + " --output=" +
                                out.string() + " 제1호기=" + (*dir_ / "A" / "Log").string() + " " +
                                (*dir_ / "B" / "Log").string() + " 2>/dev/null";
    const int rc = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: an exit with 2 arrives as 512 on
    // Linux, and WEXITSTATUS turns it back into 2.
    if (status) *status = WEXITSTATUS(rc);
    return ReadFile(out);
  }
  // The report of the given station arguments, run in `dir_`; `timeout` guards against a reader
  // that blocks.
  static std::string ReportIn(const std::string& options, const std::string& stations, int* status = nullptr) {
    const fs::path out = *dir_ / "out";
    fs::remove(out);
    // Running inside `dir_` lets stations be given as short relative paths, which the CSV checks
    // then find unchanged in the folder column. REPORT_PROGRAM must still resolve after the cd.
    // `stations` goes to the shell as it is, so the caller does the quoting.
    const std::string command = "cd " + dir_->string() + " && timeout 30 " + REPORT_PROGRAM + " " + options +
                                " --output=" + out.string() + " " + stations + " 2>/dev/null";
    const int rc = std::system(command.c_str());
    if (status) *status = WEXITSTATUS(rc);
    return ReadFile(out);
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite.
  static fs::path* dir_;
};
fs::path* ReportMonth::dir_ = nullptr;

// The object that `key` opens or that follows it in `json`, braces balanced.
std::string ObjectAfter(const std::string& json, const std::string& key, std::size_t from = 0) {
  // Searching from `from` is how a caller picks a station: the first match after that station's
  // name is taken. A key that is not found gives an empty string, so a later find in the result
  // fails and the test shows it.
  const std::size_t at = json.find(key, from);
  if (at == std::string::npos) return {};
  // A key that itself starts with a brace is the start of the wanted object; for any other key the
  // object is the next one to open after it.
  const std::size_t open = key.starts_with('{') ? at : json.find('{', at + key.size());
  int depth = 0;
  for (std::size_t i = open; i < json.size(); ++i) {
    // Braces inside JSON strings are counted as well, so this suits only objects whose text holds
    // none or holds them in pairs.
    depth += json[i] == '{' ? 1 : json[i] == '}' ? -1 : 0;
    if (depth == 0) return json.substr(open, i - open + 1);
  }
  return {};
}

// Down time adds up as 13 + 15 + 30 + 1760 + 13 + 13 + 24 + 22 = 1890 s. Watched time runs from
// the 1st 08:00 to the 31st 23:00, 2646000 s, less the stops of 3600 s and 600 s: 2641800. The 13
// failures are six ends on the 10th and one on each of seven other occasions; (2641800 - 1890) /
// 13 = 203070. The three web server kills add no failure, as the runtime stayed up. An event added
// to the fixture changes these figures.
constexpr const char* kTotalsA =
    "{\"launches\":13,\"kills\":{\"hang\":2,\"no_window\":2,\"dump\":1,\"dump_notice\":1,"
    "\"alive\":1,\"memory\":1,\"web\":3},\"crashes\":6,\"gave_up\":1,\"backoff_waits\":0,"
    "\"launch_refused\":1,\"popups_removed\":2,"
    "\"log_faults\":3,\"sentor_starts\":3,\"sentor_stops\":3,\"unknown_lines\":2,"
    "\"down_seconds\":1890,\"watched_seconds\":2641800,\"availability\":0.999285,\"failures\":13,"
    "\"longest_outage_seconds\":1700,\"mtbf_seconds\":203070}";

TEST_F(ReportMonth, JsonGivesTheMonthsFiguresExactly) {
  const std::string json = Report("--format=json --since=2026-12-01 --until=2026-12-31");
  const std::size_t a = json.find("\"name\":\"제1호기\"");
  const std::size_t b = json.find("\"name\":\"B\"");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_EQ(ObjectAfter(json, "\"totals\":", a), kTotalsA);

  // Days where the outage falls apart: midnight, a refused launch, a crash loop, a stop.
  const struct {
    const char* date;
    // Text that must occur in that day's object. The closing comma or brace is part of it, so that
    // a figure of 5 cannot match 50.
    const char* figures;
  } days[] = {
      {"2026-12-05", "\"alive\":1,"},        {"2026-12-05", "\"down_seconds\":10,"},
      {"2026-12-06", "\"down_seconds\":5,"}, {"2026-12-08", "\"launches\":2,"},
      {"2026-12-08", "\"launch_refused\":1,"}, {"2026-12-08", "\"down_seconds\":30,"},
      {"2026-12-10", "\"launches\":5,"},     {"2026-12-10", "\"gave_up\":1,"},
      {"2026-12-10", "\"crashes\":6,"},     {"2026-12-03", "\"crashes\":0,"},
      {"2026-12-10", "\"down_seconds\":1760,"}, {"2026-12-15", "\"no_window\":2,"},
      {"2026-12-16", "\"web\":3}"},          {"2026-12-16", "\"down_seconds\":0,"},
      {"2026-12-20", "\"watched_seconds\":82800,"}, {"2026-12-22", "\"down_seconds\":22,"},
      {"2026-12-25", "\"log_faults\":3,"},   {"2026-12-25", "\"unknown_lines\":2,"},
      {"2026-12-31", "\"watched_seconds\":82800,"},
  };
  // On the 10th five gaps of 12 s and one from 09:01:40 to 09:30:00 make 60 + 1700 = 1760 s. The
  // 3rd has no crash although the runtime vanished, because a kill came just before. The 20th and
  // the 31st each lose one hour of watching: 86400 - 3600 = 82800.
  for (const auto& d : days) {
    const std::string day = ObjectAfter(json, std::string("{\"date\":\"") + d.date, a);
    EXPECT_NE(day.find(d.figures), std::string::npos) << d.date << " " << d.figures << "\n" << day;
  }
  // The text between the two names is station A's part, which relies on the stations being
  // reported in the order they were given.
  EXPECT_EQ(json.substr(a, b - a).find("\"date\":\"2026-11-30\""), std::string::npos);
  EXPECT_NE(json.substr(a, b - a).find("\"date\":\"2026-12-31\""), std::string::npos);

  const std::string quiet = ObjectAfter(json, "\"totals\":", b);
  EXPECT_NE(quiet.find("\"down_seconds\":0,"), std::string::npos) << quiet;
  EXPECT_NE(quiet.find("\"availability\":1.000000,\"failures\":0"), std::string::npos) << quiet;
  // With no failures there is nothing to divide by, so the mean is null and not zero or a huge
  // number.
  EXPECT_NE(quiet.find("\"mtbf_seconds\":null"), std::string::npos) << quiet;
  // In the totals a comma follows this figure, so the closing brace makes this match an object
  // other than the totals.
  EXPECT_NE(json.find("\"unknown_lines\":2}"), std::string::npos);
}

TEST_F(ReportMonth, OtherFormatsTellTheSameFigures) {
  const std::string csv = Report("--format=csv");
  // The report must open with the UTF-8 byte order mark, directly followed by the header. The
  // letter s ends the last hex escape; a header starting with a to f would be swallowed by it.
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBFstation,folder,date,launches,hang,"));
  EXPECT_NE(csv.find("\r\n제1호기,"), std::string::npos);
  // The columns follow the header, not the JSON: the crash count, 6, stands after the
  // availability, and the last column is empty here.
  EXPECT_NE(csv.find(",total,13,2,2,1,1,1,1,3,1,1,2,3,3,3,2,1890,2641800,0.999285,6,\r\n"),
            std::string::npos);
  EXPECT_NE(csv.find(",2026-12-10,5,0,0,0,0,0,0,0,1,0,0,0,0,0,0,1760,86400,"), std::string::npos);

  const std::string text = Report("--format=text");
  EXPECT_NE(text.find("Station 제1호기"), std::string::npos);
  // The JSON seconds written as hours: 1700 s is 0:28:20 and 203070 s is 56:24:30.
  EXPECT_NE(text.find("failures 13, longest outage 0:28:20, mean time between failures 56:24:30"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("0:31:30   99.928%"), std::string::npos);

  const std::string html = Report("--format=html");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  // The page has to work by itself: no script and no https address in it.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http://www.w3.org/2000/svg\" role") != std::string::npos, true);
  EXPECT_EQ(html.find("https://"), std::string::npos);
  // A mark's tooltip carries the whole log line, so this text depends on the writers' wording as
  // well as on the 95 and 90 given in the fixture.
  EXPECT_NE(html.find("<title>2026/12/08 12:00:00 [오류] [WATCHDOG] 시스템 메모리 사용량(95%) 한도(90%) "
                      "초과 : 강제 종료 시도</title>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>0:31:30</td><td>99.928%</td><td>13</td><td>0:28:20</td>"),
            std::string::npos);
}

TEST_F(ReportMonth, PeriodLimitsTheDays) {
  const std::string json = Report("--format=json --since=2026-12-10 --until=2026-12-10");
  const std::string totals = ObjectAfter(json, "\"totals\":", json.find("제1호기"));
  // The totals must come from the one day alone: 24 watched hours are 86400 s, though the logs
  // cover the whole month.
  EXPECT_NE(totals.find("\"down_seconds\":1760,\"watched_seconds\":86400,"), std::string::npos)
      << totals;
  EXPECT_EQ(json.find("2026-12-11"), std::string::npos);
}

// The fields of one CSV record, quotes taken off.
std::vector<std::string> CsvFields(const std::string& record) {
  // Starting with one empty field means that a record without commas gives one field and a
  // trailing comma gives an empty last one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    // A doubled quote has to be tested before the single one, or it would close and reopen the
    // field and be lost: "a""b" gives a"b.
    if (quoted && c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Spreadsheets take a cell that starts with one of these characters as a formula. Each station
// here has such a name or folder, and the report must put an apostrophe in front.
TEST_F(ReportMonth, NoCsvFieldStartsAFormula) {
  for (const char* folder : {"=HYPERLINK(\"x\")", "@SUM(1)", "-2+3", "\tx"}) {
    fs::create_directories(*dir_ / folder);
    // Each odd folder links to station B's logs, so every one of them reports the same full month.
    fs::create_directory_symlink(*dir_ / "B" / "Log", *dir_ / folder / "Log");
  }
  // The first station has its odd text as a name, the others as a folder. An argument that begins
  // with an equals sign is expected to be taken whole as a path. The double dash ends the options,
  // without which -2+3/Log would be read as one, and printf makes a real tab.
  const std::string csv = ReportIn(
      "--format=csv",
      "\"+cmd|' -C calc'!A0=B/Log\" '=HYPERLINK(\"x\")/Log' @SUM\\(1\\)/Log -- -2+3/Log \"$(printf '\\tx')/Log\"");
  std::size_t records = 0;
  // Starts behind the header record, so `records` counts data rows only.
  for (std::size_t at = csv.find("\r\n") + 2; at < csv.size(); ++records) {
    const std::size_t end = csv.find("\r\n", at);
    const std::string record = csv.substr(at, end - at);
    // The quotes come off first because a spreadsheet judges the bare content: a formula in quotes
    // is still a formula.
    for (const std::string& field : CsvFields(record))
      EXPECT_TRUE(field.empty() || std::string_view("=+-@\t\r").find(field[0]) == std::string_view::npos)
          << record;
    at = end + 2;
  }
  // Five stations, each with 31 days and a total row. Without the count, an empty report would
  // pass the loop above.
  EXPECT_EQ(records, 5u * 32);
  for (const char* field : {"\r\n\"'+cmd|' -C calc'!A0\",B/Log,", "\r\n\"'=HYPERLINK(\"\"x\"\")\",\"'=HYPERLINK(\"\"x\"\")/Log\",",
                            "\r\n\"'@SUM(1)\",\"'@SUM(1)/Log\",", "\r\n\"'-2+3\",\"'-2+3/Log\",",
                            "\r\n\"'\tx\",\"'\tx/Log\","}) {
    EXPECT_NE(csv.find(field), std::string::npos) << field;
  }
}

// A pipe, a link to a device and a folder under a day's name: each a log fault of its day, named
// in every format, and none of them makes the reader wait or read without end.
TEST_F(ReportMonth, ADayLogThatIsNoFileIsANamedFault) {
  const fs::path log = *dir_ / "odd" / "Log";
  fs::create_directories(log);
  // One ordinary day beside the odd ones, so the folder still has something to report.
  fs::copy_file(*dir_ / "B" / "Log" / "20261202.WLOG", log / "20261202.WLOG");
  // Opening a pipe for reading waits until somebody writes to it, and here nobody does.
  ASSERT_EQ(::mkfifo((log / "20261203.WLOG").c_str(), 0600), 0);
  // Reading this device never reaches an end. The expected wording, a device, shows that the
  // link's target is judged and not the link.
  fs::create_symlink("/dev/zero", log / "20261204.WLOG");
  fs::create_directory(log / "20261205.WLOG");
  const std::string stations = "odd/Log";
  int status = -1;
  const std::string json = ReportIn("--format=json", stations, &status);
  // Odd entries are figures in the report, not a failure of the program; a run stopped by
  // `timeout` would exit with 124.
  EXPECT_EQ(status, 0);
  EXPECT_NE(json.find("\"unreadable_logs\":[{\"date\":\"2026-12-03\",\"file\":\"20261203.WLOG\",\"what\":\"a named pipe\"},"
                      "{\"date\":\"2026-12-04\",\"file\":\"20261204.WLOG\",\"what\":\"a device\"},"
                      "{\"date\":\"2026-12-05\",\"file\":\"20261205.WLOG\",\"what\":\"a folder\"}]"),
            std::string::npos)
      << json;
  EXPECT_NE(ObjectAfter(json, "\"totals\":").find("\"log_faults\":3,"), std::string::npos) << json;
  // Entries of unreadable_logs open with the same date text, so this holds only while the day's
  // own object comes first.
  EXPECT_NE(ObjectAfter(json, "{\"date\":\"2026-12-04\"").find("\"log_faults\":1,"), std::string::npos);
  EXPECT_NE(ReportIn("--format=text", stations).find("unreadable day log 20261203.WLOG: a named pipe\n"),
            std::string::npos);
  EXPECT_NE(ReportIn("--format=csv", stations).find(",2026-12-04,") , std::string::npos);
  EXPECT_NE(ReportIn("--format=csv", stations).find(",20261204.WLOG (a device)\r\n"), std::string::npos);
  EXPECT_NE(ReportIn("--format=html", stations).find("unreadable day log 20261205.WLOG: a folder"),
            std::string::npos);
}

// A day's report: hours on the axis, kills per hour, and the events listed with their relaunch.
TEST_F(ReportMonth, AShortPeriodShowsItsHoursAndEvents) {
  const std::string html = Report("--format=html --since=2026-12-10 --until=2026-12-10");
  EXPECT_NE(html.find(">kills per hour (most "), std::string::npos);
  EXPECT_NE(html.find(">09:00</text>"), std::string::npos);
  // The first end on the 10th has no kill before it, so the cause is empty; it is relaunched 12 s
  // later.
  EXPECT_NE(html.find("<tr><td class=\"name\">2026-12-10 09:00:00</td><td class=\"what\">ended by itself</td>"
                      "<td class=\"name\"></td><td class=\"name\">2026-12-10 09:00:12</td><td>0:00:12</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"what\">launches given up</td>"), std::string::npos);
  const std::string kill = Report("--format=html --since=2026-12-08 --until=2026-12-08");
  // The relaunch shown is the first launch, at 12:00:13, even though it was refused, while the
  // outage runs on to 12:00:30, when the runtime announced itself.
  EXPECT_NE(kill.find("<tr><td class=\"name\">2026-12-08 12:00:00</td><td class=\"what\">killed</td>"
                      "<td class=\"name\">memory</td><td class=\"name\">2026-12-08 12:00:13</td><td>0:00:30</td></tr>"),
            std::string::npos);
  EXPECT_NE(kill.find("<td class=\"what\">launch refused</td>"), std::string::npos);
  // The month has no such list, and its axis is in days.
  const std::string month = Report("--format=html");
  EXPECT_EQ(month.find("class=\"events\""), std::string::npos);
  EXPECT_NE(month.find(">kills per day"), std::string::npos);

  // A day not asked for spans its watched hours only.
  const fs::path log = *dir_ / "short" / "Log";
  fs::create_directories(log);
  // Watching lasts from 10:00 to 12:30, so only the whole hours 10, 11 and 12 fall on the axis.
  std::ofstream(log / "20261217.WLOG", std::ios::binary)
      << "2026/12/17 10:00:00 [보고] [WATCHDOG] VORAN Watch-Dog 모듈 실행  됨. (Enable=1, Timeout=10, Memory Check=1, Threshold=90)\r\n"
         "2026/12/17 12:30:00 [보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.\r\n";
  const std::string day = ReportIn("--format=html", "short/Log");
  for (const char* tick : {">10:00</text>", ">11:00</text>", ">12:00</text>"}) EXPECT_NE(day.find(tick), std::string::npos) << tick;
  for (const char* tick : {">09:00</text>", ">13:00</text>"}) EXPECT_EQ(day.find(tick), std::string::npos) << tick;
}

TEST_F(ReportMonth, OverviewPutsTheWorstStationFirst) {
  // B is given first on purpose: the overview has to sort by availability and not keep the order
  // of the arguments.
  const std::string html = ReportIn("--format=html", "B/Log 제1호기=A/Log");
  const std::size_t overview = html.find("<svg id=\"overview\"");
  ASSERT_NE(overview, std::string::npos);
  EXPECT_LT(overview, html.find("<table id=\"summary\""));
  const std::size_t first = html.find("<g class=\"station\">", overview);
  EXPECT_TRUE(std::string_view(html).substr(first).starts_with(
      "<g class=\"station\"><a href=\"#station-2\"><title>제1호기: 99.928%"))
      << html.substr(first, 80);
  // Section ids keep the argument order, so A stays station-2 and the link from the overview lands
  // here.
  EXPECT_NE(html.find("<section class=\"station\" id=\"station-2\"><h2>제1호기"), std::string::npos);
}

TEST_F(ReportMonth, UsageErrorsExitWithTwo) {
  // A month 13, an unknown format, a period that ends before it starts and two unknown options.
  // Report adds valid stations, so the option alone causes the exit.
  for (const char* options : {"--since=2026-13-01", "--format=xml", "--until=2026-12-01 --since=2026-12-02",
                              "--frobnicate", "-x"}) {
    // A value the program cannot exit with, so a status left unset does not pass.
    int status = -1;
    Report(options, &status);
    EXPECT_EQ(status, 2) << options;
  }
}

}  // namespace
