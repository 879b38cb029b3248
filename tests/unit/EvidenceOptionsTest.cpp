// The evidence words of the command line and the environment's folder.
#include <gtest/gtest.h>

#include "app/EvidenceOptions.h"

namespace sentor {
namespace {

// Each word is applied to fresh defaults. The comparison covers the folder and the three limits,
// so a refused or foreign word must leave them as they were, and a taken word may change just its
// own.
TEST(EvidenceOptions, WordsSetTheFolderAndTheirBoundsOrAreRefused) {
  struct Case {
    const char* word;
    EvidenceWord outcome;
    EvidenceSettings after;  // the settings after the word, from the defaults
  };
  // Values sit on the edges of the ranges: 20 seconds is taken and 21 refused, 1 file is taken and
  // 0 refused. A bare "--evidence" without the equals sign is not claimed at all, which differs
  // from being refused.
  const Case cases[] = {
      {"--evidence=/var/lib/sentor/evidence",
       EvidenceWord::Taken,
       {.folder = "/var/lib/sentor/evidence"}},
      {"--evidence=", EvidenceWord::Refused, {}},
      {"--evidence-files=1", EvidenceWord::Taken, {.maxFiles = 1}},
      {"--evidence-files=0", EvidenceWord::Refused, {}},
      {"--evidence-files=10001", EvidenceWord::Refused, {}},
      {"--evidence-megabytes=1048576", EvidenceWord::Taken, {.maxMegabytes = 1048576}},
      {"--evidence-megabytes=4294967297", EvidenceWord::Refused, {}},  // no wrap to 1
      {"--evidence-seconds=20", EvidenceWord::Taken, {.seconds = 20}},
      {"--evidence-seconds=21", EvidenceWord::Refused, {}},
      {"--evidence-seconds=-1", EvidenceWord::Refused, {}},
      {"--evidence-seconds=", EvidenceWord::Refused, {}},
      {"--evidence-seconds=5s", EvidenceWord::Refused, {}},
      {"--evidence", EvidenceWord::NotEvidence, {}},
      {"--metrics=/tmp/m.prom", EvidenceWord::NotEvidence, {}},
  };
  for (const Case& c : cases) {
    EvidenceSettings s;
    std::string error;
    EXPECT_EQ(TakeEvidenceOption(c.word, s, error), c.outcome) << c.word;
    // An error text comes with a refusal and with no other outcome, so NotEvidence must leave it
    // empty too.
    EXPECT_EQ(error.empty(), c.outcome != EvidenceWord::Refused) << c.word;
    EXPECT_EQ(s.folder, c.after.folder) << c.word;
    EXPECT_EQ(s.maxFiles, c.after.maxFiles) << c.word;
    EXPECT_EQ(s.maxMegabytes, c.after.maxMegabytes) << c.word;
    EXPECT_EQ(s.seconds, c.after.seconds) << c.word;
  }
}

TEST(EvidenceOptions, TheEnvironmentNamesTheFolderOnlyWhereTheCommandLineDidNot) {
  EvidenceSettings none;
  // A null pointer is what getenv returns for an unset variable; it must leave evidence off.
  EvidenceFolderFromEnvironment(none, nullptr);
  EXPECT_FALSE(none.on());

  EvidenceSettings fromEnvironment;
  EvidenceFolderFromEnvironment(fromEnvironment, "/srv/evidence");
  EXPECT_EQ(fromEnvironment.folder, "/srv/evidence");

  // A folder that is already set wins, so the command line has to be read before the environment.
  EvidenceSettings given{.folder = "/given"};
  EvidenceFolderFromEnvironment(given, "/srv/evidence");
  EXPECT_EQ(given.folder, "/given");
}

}  // namespace
}  // namespace sentor
