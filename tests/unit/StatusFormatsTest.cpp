// The status reply's text and JSON and the Prometheus text, from snapshots made by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/PrometheusText.h"
#include "ui/StatusFormats.h"
#include "ui/StatusRefresh.h"

namespace sentor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

StatusSnapshot Watching() {
  StatusSnapshot s;
  s.runState = RUN_WATCHING;
  s.runtimeUp = true;
  s.faultCode = FAULT_RESTARTED;
  s.restartCount = 2;
  s.maxDelayMs = 17;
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
  EXPECT_EQ(json.find('\n'), json.size() - 1);

  s.memory.systemKnown = false;
  s.aliveAgeSeconds = 4;
  EXPECT_THAT(FormatStatusJson(s), HasSubstr("\"memory_load_percent\":null,"));
  EXPECT_THAT(FormatStatusJson(s), HasSubstr("\"alive_age_seconds\":4,"));
}

TEST(StatusFormatsTest, PrometheusLeavesOutWhatIsNotKnownYet) {
  StatusSnapshot s = Watching();
  const std::string before = FormatPrometheus(s, "1.2");
  EXPECT_THAT(before, Not(HasSubstr("sentor_alive_age_seconds")));
  EXPECT_THAT(before, HasSubstr("# TYPE sentor_kills_total counter\n"
                                "sentor_kills_total{rule=\"hang\"} 1\n"));
  EXPECT_THAT(before, HasSubstr("sentor_kills_total{rule=\"web\"} 3\n"));
  EXPECT_THAT(before, HasSubstr("\nsentor_memory_load_percent 41\n"));
  EXPECT_THAT(before, HasSubstr("\nsentor_build_info{version=\"1.2\"} 1\n"));

  s.aliveAgeSeconds = 0;
  s.memory.systemKnown = false;
  const std::string after = FormatPrometheus(s, "a\"b\\c\nd");
  EXPECT_THAT(after, HasSubstr("# HELP sentor_alive_age_seconds "));
  EXPECT_THAT(after, HasSubstr("\nsentor_alive_age_seconds 0\n"));
  EXPECT_THAT(after, Not(HasSubstr("sentor_memory_load_percent")));
  EXPECT_THAT(after, HasSubstr("sentor_build_info{version=\"a\\\"b\\\\c\\nd\"} 1\n"));
}

// No socket for the inbound messages shows in every form, with the reason where there is room.
TEST(StatusFormatsTest, AMissingInboundSocketIsShownEverywhere) {
  StatusSnapshot s = Watching();
  EXPECT_THAT(FormatStatusJson(s),
              HasSubstr("\"inbound_socket\":\"up\",\"inbound_socket_error\":\"\""));
  EXPECT_THAT(FormatPrometheus(s, "1"), HasSubstr("\nsentor_inbound_socket_up 1\n"));
  s.inboundSocketUp = false;
  s.inboundSocketDown = "another receiver is bound to /run/x.sock";
  EXPECT_THAT(FormatStatusText(s),
              HasSubstr("\ninbound socket: down (another receiver is bound to /run/x.sock)\n"));
  EXPECT_THAT(FormatStatusJson(s),
              HasSubstr("\"inbound_socket\":\"down\","
                        "\"inbound_socket_error\":\"another receiver is bound to /run/x.sock\""));
  EXPECT_THAT(FormatPrometheus(s, "1"), HasSubstr("# TYPE sentor_inbound_socket_up gauge\n"
                                                  "sentor_inbound_socket_up 0\n"));
  EXPECT_EQ(WithInboundSocket("[Monitoring] 감시중 ", false),
            "[Monitoring] 감시중 [메시지 소켓 없음]");
  EXPECT_EQ(WithInboundSocket("[Monitoring] 감시중 ", true), "[Monitoring] 감시중 ");
}

}  // namespace
}  // namespace sentor
