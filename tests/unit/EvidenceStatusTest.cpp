// What the status reply and the metrics tell of evidence: nothing while it is off; its results and
// its last file once it is on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/PrometheusText.h"
#include "ui/StatusFormats.h"

namespace sentor {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs one snapshot through the three formats twice, first with evidence off and then on, so the
// switch decides the output and not the counts.
TEST(EvidenceStatus, OffTellsNothingOnTellsResultsAndTheLastFile) {
  StatusSnapshot s;
  s.installPath = "/opt/voran";
  // A non-zero count makes the check meaningful: a format that looked at counts instead of
  // evidenceOn would print it.
  s.evidence[static_cast<std::size_t>(EvidenceCount::Saved)] = 2;  // counted, but off now
  EXPECT_THAT(FormatStatusText(s), Not(HasSubstr("evidence")));
  EXPECT_THAT(FormatStatusJson(s), Not(HasSubstr("evidence")));
  EXPECT_THAT(FormatPrometheus(s, MetricsTimes{}, "1"), Not(HasSubstr("evidence")));

  s.evidenceOn = true;
  s.evidence[static_cast<std::size_t>(EvidenceCount::Skipped)] = 1;
  s.lastEvidence = "/var/lib/sentor/evidence/20261217-041500-hang-VoranX-1234.txt";
  // EndsWith fixes these two lines as the last of the text reply. Partial and failed were never
  // set and still appear as 0.
  EXPECT_THAT(
      FormatStatusText(s),
      EndsWith("evidence: saved=2 partial=0 failed=0 skipped=1\n"
               "last evidence: /var/lib/sentor/evidence/20261217-041500-hang-VoranX-1234.txt\n"));
  // The leading comma, the closing braces and the newline pin evidence as the last member of the
  // JSON object.
  EXPECT_THAT(
      FormatStatusJson(s),
      HasSubstr(
          ",\"evidence\":{\"results\":{\"saved\":2,\"partial\":0,\"failed\":0,\"skipped\":1},"
          "\"last_file\":\"/var/lib/sentor/evidence/20261217-041500-hang-VoranX-1234.txt\"}}\n"));
  // All four results are exported, zeros included, so each series exists before its first event.
  const std::string metrics = FormatPrometheus(s, MetricsTimes{}, "1");
  EXPECT_THAT(metrics, HasSubstr("# TYPE sentor_evidence_total counter\n"
                                 "sentor_evidence_total{installation=\"/opt/voran\",result=\"saved\"} 2\n"
                                 "sentor_evidence_total{installation=\"/opt/voran\",result=\"partial\"} 0\n"
                                 "sentor_evidence_total{installation=\"/opt/voran\",result=\"failed\"} 0\n"
                                 "sentor_evidence_total{installation=\"/opt/voran\",result=\"skipped\"} 1\n"));
}

}  // namespace
}  // namespace sentor
