// The status reply's text and JSON and the Prometheus text, from snapshots made by hand.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/PrometheusText.h"
#include "ui/StatusFormats.h"
#include "watch/MessageWire.h"
#include "ui/StatusRefresh.h"

namespace sentor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The common starting point: each test alters the fields it is about. Kill rules that are not set
// here count as 0.
StatusSnapshot Watching() {
  StatusSnapshot s;
  s.runState = RUN_WATCHING;
  s.runtimeUp = true;
  s.faultCode = FAULT_RESTARTED;
  s.restartCount = 2;
  s.maxDelayMs = 17;
  // 41 is the load in percent, 4000 and 16000 are the MB used and present, and the last 3 is
  // Sentor's own use in MB.
  s.memory = {true, 41, 4000, 16000, true, 3};
  s.lastStart = 200;
  s.lastStop = 100;
  s.lastStartText = "26/12/16 10:00:02";
  s.lastStopText = "26/12/16 10:00:01";
  s.installPath = "/opt/voran";
  s.projectPath = "/srv/라인1.PRJ";
  s.launches = 2;
  s.kills[static_cast<std::size_t>(KillRule::Hang)] = 1;
  s.kills[static_cast<std::size_t>(KillRule::Web)] = 3;
  return s;
}

TEST(StatusFormatsTest, TextGivesThePanelsLinesThenTheCounters) {
  EXPECT_EQ(FormatStatusText(Watching()),
            "[Monitoring] 감시중 (최대 응답지연 : 17 mSec., 재시작 2회) \n"
            "시스템 메모리 현황 (Sentor.exe 사용 메모리 : 3 MB)\n"
            "사용율 (미감시) : 41% [사용 4000MB / 전체 16000MB]\n"
            "VORAN 운전 현황 (최근정지=[26/12/16 10:00:01]    최근기동=[26/12/16 10:00:02])\n"
            "감시 위치: /opt/voran\n"
            "프로젝트 경로: /srv/라인1.PRJ\n"
            "inbound socket: up\n"
            "launches: 2\n"
            "kills: hang=1 no_window=0 dump=0 dump_notice=0 alive=0 memory=0 web=3\n"
            "popups removed: 0\n"
            "messages refused: 0\n"
            "log lines lost: 0\n"
            "status replies dropped: 0\n");
  // Before the first memory query the window still shows its captions.
  StatusSnapshot early;
  EXPECT_THAT(FormatStatusText(early), HasSubstr("\n시스템 메모리 현황\n메모리 현황\n"));
}

TEST(StatusFormatsTest, JsonIsOneObjectWithEveryTextMadeSafe) {
  StatusSnapshot s = Watching();
  s.projectPath = std::string("C:\\a\"b\x01\xff") + "라인";
  s.paused = true;
  const std::string json = FormatStatusJson(s);
  EXPECT_THAT(json, StartsWith("{\"status\":\"[PAUSED] 감시중 (최대 응답지연 : 17 mSec., 재시작 2회) \","
                               "\"mode\":\"PAUSED\",\"paused\":true,\"runtime_up\":true,"
                               "\"run_state\":1,\"run_state_text\":\"감시중\",\"fault\":3,"));
  EXPECT_THAT(json, HasSubstr("\"project_dir\":\"C:\\\\a\\\"b\\u0001\xEF\xBF\xBD라인\""));
  EXPECT_THAT(json, HasSubstr("\"memory_load_percent\":41,"));
  EXPECT_THAT(json, HasSubstr("\"alive_age_seconds\":null,"));
  EXPECT_THAT(json, HasSubstr("\"counters\":{\"launches\":2,\"kills\":{\"hang\":1,\"no_window\":0,"
                              "\"dump\":0,\"dump_notice\":0,\"alive\":0,\"memory\":0,\"web\":3},"));
  // The first line break is also the last byte, so the object is a single line.
  EXPECT_EQ(json.find('\n'), json.size() - 1);

  // An unknown figure must read null; the 41 still stored in the snapshot is not to be shown.
  s.memory.systemKnown = false;
  s.aliveAgeSeconds = 4;
  EXPECT_THAT(FormatStatusJson(s), HasSubstr("\"memory_load_percent\":null,"));
  EXPECT_THAT(FormatStatusJson(s), HasSubstr("\"alive_age_seconds\":4,"));
}

// A name with a line break must not forge a line of its own below it.
TEST(StatusFormatsTest, TextCleansEveryValueAsTheLogCleansNames) {
  struct Case {
    std::string path;
    std::string shown;
  };
  // Control characters and the Unicode line and direction marks each become one blank: after
  // "C:\a" come CR, 01, 7F and the two-byte C2 85, which makes four blanks. Bytes that are not
  // UTF-8 are spelt out, so E9 is shown as \xE9.
  const Case cases[] = {
      {"/srv/a\n<0>forged", "/srv/a <0>forged"},
      {"C:\\a\r\x01\x7f\xc2\x85", "C:\\a    "},
      {"/srv/\xe2\x80\xa8x\xe2\x80\xaey\xe2\x81\xa6z", "/srv/ x y z"},
      {"/srv/caf\xe9\xff", "/srv/caf\\xE9\\xFF"},
      {"/srv/라인\t1", "/srv/라인 1"},
  };
  for (const Case& c : cases) {
    StatusSnapshot s = Watching();
    s.projectPath = c.path;
    s.installPath = c.path;
    const std::string text = FormatStatusText(s);
    EXPECT_THAT(text, HasSubstr("\n감시 위치: " + c.shown + "\n프로젝트 경로: " + c.shown + "\ninbound socket: up\nlaunches: 2\n"))
        << c.path;
    // The plain report has 13 lines, so a fourteenth would be a forged one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13) << c.path;
  }
}

// Both forms of the 70,001-byte project path: cut at a character, never inside an escape, with
// the mark giving the whole size; the JSON stays one object.
TEST(StatusFormatsTest, ALongFieldIsCutWithAVisibleMark) {
  StatusSnapshot s = Watching();
  s.projectPath = "/srv/" + std::string(69996, 'p');
  const std::string text = FormatStatusText(s);
  const std::string mark = "…(cut: 70001 bytes)";
  // The mark counts towards the limit, and its "…" alone takes three bytes. With the 5 bytes of
  // "/srv/" also taken off, the rest are p's, and the field ends at exactly kStatusFieldMaxBytes.
  const std::string textLine = "\n프로젝트 경로: /srv/" +
                               std::string(kStatusFieldMaxBytes - mark.size() - 5, 'p') + mark + "\ninbound socket: up\nlaunches: 2\n";
  EXPECT_THAT(text, HasSubstr(textLine));

  // Each "\u0001" takes six bytes and each 라 three: the cut falls between two whole ones.
  s.projectPath = std::string(30000, '\x01');
  std::string json = FormatStatusJson(s);
  // The limit applies to the escaped text, while the mark gives the raw size of 30000. The
  // division rounds down, so an escape that would fit just in part is left out.
  const std::size_t escapes = (kStatusFieldMaxBytes - std::string("…(cut: 30000 bytes)").size()) / 6;
  std::string expected = "\"project_dir\":\"";
  for (std::size_t i = 0; i < escapes; ++i) expected += "\\u0001";
  EXPECT_THAT(json, HasSubstr(expected + "…(cut: 30000 bytes)\",\"inbound_socket\":"));

  s.projectPath.clear();
  for (int i = 0; i < 2000; ++i) s.projectPath += "라";
  json = FormatStatusJson(s);
  // 2000 characters of three bytes each are the 6000 in the mark; here too the division keeps
  // whole characters.
  const std::size_t chars = (kStatusFieldMaxBytes - std::string("…(cut: 6000 bytes)").size()) / 3;
  expected = "\"project_dir\":\"";
  for (std::size_t i = 0; i < chars; ++i) expected += "라";
  EXPECT_THAT(json, HasSubstr(expected + "…(cut: 6000 bytes)\",\"inbound_socket\":"));

  // A field of exactly the limit stays whole.
  s.projectPath = std::string(kStatusFieldMaxBytes, 'x');
  EXPECT_THAT(FormatStatusText(s), HasSubstr("프로젝트 경로: " + s.projectPath + "\n"));
  EXPECT_THAT(FormatStatusJson(s), HasSubstr("\"project_dir\":\"" + s.projectPath + "\""));
}

// Whatever the outside text holds, both forms fit one status reply.
TEST(StatusFormatsTest, EveryFieldAtItsWorstStillFitsOneReply) {
  // The three bytes grow differently: 01 takes six bytes in JSON and FF four in the text, while x
  // stays one byte.
  for (const char byte : {'\x01', '\xff', 'x'}) {
    StatusSnapshot s = Watching();
    s.installPath = s.projectPath = s.lastStartText = s.lastStopText = std::string(70001, byte);
    // A reply's header is part of its size limit, so the body has what is left after it.
    EXPECT_LE(FormatStatusText(s).size(), kWireMaxReply - kWireHeaderSize);
    EXPECT_LE(FormatStatusJson(s).size(), kWireMaxReply - kWireHeaderSize);
  }
}

// The value of the one sample whose name and labels after the installation's are `series`.
std::string Sample(const std::string& text, const std::string& name, const std::string& labels = "") {
  // The leading line break pins the name to the start of a line, and the closing "} " makes the
  // label list complete, so a series with further labels does not match.
  const std::string start = "\n" + name + "{installation=\"/opt/voran\"" + labels + "} ";
  const std::size_t at = text.find(start);
  // A missing series and a repeated one both give a text that no test expects as a value.
  if (at == std::string::npos || text.find(start, at + 1) != std::string::npos) return "(not once)";
  const std::size_t value = at + start.size();
  return text.substr(value, text.find('\n', value) - value);
}

// A time not yet known leaves its series out; a 0 would read as 1970 and look like a very old
// pass.
TEST(StatusFormatsTest, PrometheusLeavesOutWhatIsNotKnownYet) {
  StatusSnapshot s = Watching();
  MetricsTimes times;
  times.start = 1'700'000'000;
  const std::string before = FormatPrometheus(s, times, "1.2");
  for (const char* absent : {"sentor_last_alive_timestamp_seconds", "sentor_last_pass_timestamp_seconds"}) {
    EXPECT_THAT(before, Not(HasSubstr(absent)));
  }
  EXPECT_THAT(before, HasSubstr("# TYPE sentor_kills_total counter\n"
                                "sentor_kills_total{installation=\"/opt/voran\",rule=\"hang\"} 1\n"));
  EXPECT_EQ(Sample(before, "sentor_kills_total", ",rule=\"web\""), "3");
  EXPECT_EQ(Sample(before, "sentor_memory_load_ratio"), "0.41");
  // The seconds must come out with all their digits, not rounded into an exponent form.
  EXPECT_EQ(Sample(before, "sentor_start_time_seconds"), "1700000000");
  EXPECT_EQ(Sample(before, "sentor_build_info", ",version=\"1.2\""), "1");

  times.lastPass = 1'700'000'100;
  times.lastAlive = 1'700'000'090;
  s.memory.systemKnown = false;
  // The quote, backslash and line break in this version must come out escaped, or the label would
  // end early or the sample would split into two lines.
  const std::string after = FormatPrometheus(s, times, "a\"b\\c\nd");
  EXPECT_EQ(Sample(after, "sentor_last_pass_timestamp_seconds"), "1700000100");
  EXPECT_EQ(Sample(after, "sentor_last_alive_timestamp_seconds"), "1700000090");
  EXPECT_THAT(after, Not(HasSubstr("sentor_memory_load_ratio")));
  EXPECT_EQ(Sample(after, "sentor_build_info", ",version=\"a\\\"b\\\\c\\nd\""), "1");
}

// Two installations' files in one collector's folder must not give one series twice, so every
// sample names its installation, however odd the folder's name.
TEST(StatusFormatsTest, PrometheusNamesTheInstallationInTheFirstLineAndEverySample) {
  StatusSnapshot s = Watching();
  s.installPath = "C:\\Voran \"2\"\nx\xff라인";
  // Backslash, quote and line break are escaped for a label, and FF becomes U+FFFD as in the JSON;
  // the Korean letters pass unchanged.
  const std::string label = "{installation=\"C:\\\\Voran \\\"2\\\"\\nx\xEF\xBF\xBD라인\"";
  const std::string text =
      FormatPrometheus(s, MetricsTimes{.start = 1, .lastPass = 2, .lastAlive = 3}, "1");
  EXPECT_THAT(text, StartsWith(MetricsFirstLine(s.installPath) + "\n# HELP "));
  EXPECT_EQ(MetricsFirstLine(s.installPath),
            "# Sentor's figures for the installation C:\\\\Voran \\\"2\\\"\\nx\xEF\xBF\xBD라인; "
            "Sentor replaces this file.");
  std::size_t samples = 0;
  // Walks line by line and relies on the text ending in a line break: the last find then lands on
  // the end and stops the loop, whereas npos + 1 would be 0 and start it again.
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    const std::string line = text.substr(at, text.find('\n', at) - at);
    if (line.starts_with('#')) continue;
    ++samples;
    EXPECT_NE(line.find(label), std::string::npos) << line;
  }
  // Guards the loop above: with no samples found, its checks would pass without testing anything.
  EXPECT_GT(samples, 25u);
}

// An alert must be able to say which: one series per run state and per fault, exactly one of each
// at 1, and whether Sentor has given up on a crash loop.
TEST(StatusFormatsTest, PrometheusTellsTheStateTheFaultAndGivingUp) {
  struct Case {
    int runState, faultCode, restartCount;
    bool runtimeUp;
    const char *state, *fault, *gaveUp;
  };
  // Giving up takes both five restarts and a runtime that is down. Five with the runtime up gives
  // 0, and so does four with it down.
  for (const Case& c : {
           Case{RUN_WAITING, FAULT_LAUNCH_FAILED, 1, false, "waiting", "launch_failed", "0"},
           Case{RUN_WAITING, FAULT_RESTARTED, 5, false, "waiting", "restarted", "1"},
           Case{RUN_WATCHING, FAULT_RESTARTED, 5, true, "watching", "restarted", "0"},
           Case{RUN_WAITING, FAULT_RESTARTED, 4, false, "waiting", "restarted", "0"},
           Case{RUN_STOPPED, FAULT_NONE, 0, false, "stopped", "none", "0"},
           Case{RUN_WATCHING, FAULT_LOG_FILE, 0, true, "watching", "log_file", "0"},
       }) {
    StatusSnapshot s = Watching();
    s.runState = c.runState;
    s.faultCode = c.faultCode;
    s.restartCount = c.restartCount;
    s.runtimeUp = c.runtimeUp;
    const std::string text = FormatPrometheus(s, MetricsTimes{}, "1");
    SCOPED_TRACE(std::string(c.state) + " " + c.fault);
    for (const char* state : {"waiting", "watching", "stopped"}) {
      EXPECT_EQ(Sample(text, "sentor_run_state", std::string(",state=\"") + state + "\""),
                state == std::string(c.state) ? "1" : "0");
    }
    int faultsSet = 0;
    for (std::size_t at = text.find("\nsentor_fault{"); at != std::string::npos;
         at = text.find("\nsentor_fault{", at + 1)) {
      // `at` is the line break before the series and the search finds the one after it; the two
      // characters ahead of that are " 1" for a series that is set.
      faultsSet += text.compare(text.find('\n', at + 1) - 2, 2, " 1") == 0;
    }
    EXPECT_EQ(faultsSet, 1);
    EXPECT_EQ(Sample(text, "sentor_fault", std::string(",fault=\"") + c.fault + "\""), "1");
    EXPECT_EQ(Sample(text, "sentor_gave_up"), c.gaveUp);
  }
}

// No socket for the inbound messages shows in every form, with the reason where there is room.
TEST(StatusFormatsTest, AMissingInboundSocketIsShownEverywhere) {
  StatusSnapshot s = Watching();
  EXPECT_THAT(FormatStatusJson(s),
              HasSubstr("\"inbound_socket\":\"up\",\"inbound_socket_error\":\"\""));
  EXPECT_EQ(Sample(FormatPrometheus(s, MetricsTimes{}, "1"), "sentor_inbound_socket_up"), "1");
  // The reason goes into the text and the JSON; the metric has just 1 or 0.
  s.inboundSocketUp = false;
  s.inboundSocketDown = "another receiver is bound to /run/x.sock";
  EXPECT_THAT(FormatStatusText(s),
              HasSubstr("\ninbound socket: down (another receiver is bound to /run/x.sock)\n"));
  EXPECT_THAT(FormatStatusJson(s),
              HasSubstr("\"inbound_socket\":\"down\","
                        "\"inbound_socket_error\":\"another receiver is bound to /run/x.sock\""));
  const std::string metrics = FormatPrometheus(s, MetricsTimes{}, "1");
  EXPECT_THAT(metrics, HasSubstr("# TYPE sentor_inbound_socket_up gauge\n"));
  EXPECT_EQ(Sample(metrics, "sentor_inbound_socket_up"), "0");
  // The status line already ends in a blank, so the notice is appended directly; with the socket
  // up the line comes back as it was, blank included.
  EXPECT_EQ(WithInboundSocket("[Monitoring] 감시중 ", false),
            "[Monitoring] 감시중 [메시지 소켓 없음]");
  EXPECT_EQ(WithInboundSocket("[Monitoring] 감시중 ", true), "[Monitoring] 감시중 ");
}

}  // namespace
}  // namespace sentor
