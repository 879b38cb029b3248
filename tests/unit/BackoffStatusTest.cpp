// What the status reply, the metrics and the window's status line tell of the wait after a spent
// launch budget: nothing while the option is off; the waits, and the next attempt while one runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/PrometheusText.h"
#include "ui/StatusFormats.h"
#include "ui/StatusRefresh.h"

namespace sentor {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(BackoffStatus, OffTellsNothingOnTellsTheWaitAndTheNextAttempt) {
  StatusSnapshot s;
  s.installPath = "/opt/voran";
  s.restartCount = 5;
  EXPECT_THAT(FormatStatusText(s), Not(HasSubstr("launch budget")));
  EXPECT_THAT(FormatStatusJson(s), Not(HasSubstr("backoff")));
  EXPECT_THAT(FormatPrometheus(s, MetricsTimes{}, "1"), Not(HasSubstr("backoff")));

  s.backoffOn = true;
  s.backoffRounds = 3;
  s.backoffSeconds = 120;
  s.backoffRound = 3;
  s.backoffUntil = 1'797'567'600;
  s.backoffUntilText = "26/12/18 03:00:00";
  EXPECT_THAT(FormatStatusText(s),
              EndsWith("launch budget waits: 3\n"
                       "next launch attempt: 26/12/18 03:00:00 (wait 120 s, round 3)\n"));
  EXPECT_THAT(FormatStatusJson(s),
              HasSubstr(",\"backoff\":{\"waiting\":true,\"wait_seconds\":120,\"round\":3,"
                        "\"next_attempt\":1797567600,\"next_attempt_text\":\"26/12/18 03:00:00\","
                        "\"rounds_total\":3}}\n"));
  const std::string metrics = FormatPrometheus(s, MetricsTimes{}, "1");
  EXPECT_THAT(metrics, HasSubstr("\nsentor_backoff_seconds{installation=\"/opt/voran\"} 120\n"));
  EXPECT_THAT(metrics, HasSubstr("# TYPE sentor_backoff_rounds_total counter\n"
                                 "sentor_backoff_rounds_total{installation=\"/opt/voran\"} 3\n"));
  // Still given up while it waits: the alert stays.
  EXPECT_THAT(metrics, HasSubstr("\nsentor_gave_up{installation=\"/opt/voran\"} 1\n"));

  s.backoffSeconds = 0;
  s.backoffRound = 0;
  s.backoffUntilText.clear();
  EXPECT_THAT(FormatStatusText(s), EndsWith("launch budget waits: 3\n"));
  EXPECT_THAT(FormatStatusJson(s), HasSubstr("\"waiting\":false,\"wait_seconds\":0,\"round\":0,"
                                             "\"next_attempt\":null,"));
}

TEST(BackoffStatus, TheStatusLineGainsTheNextAttemptOnlyWhileAWaitRuns) {
  EXPECT_EQ(WithBackoff("line ", ""), "line ");
  EXPECT_EQ(WithBackoff("line ", "26/12/18 03:00:00"), "line [재실행 대기 : 다음 시도 26/12/18 03:00:00]");
}

}  // namespace
}  // namespace sentor
