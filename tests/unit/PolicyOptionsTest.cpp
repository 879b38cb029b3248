// The words and environment variables that switch on launching after a spent budget and the close
// request before a kill.
#include <gtest/gtest.h>

#include <map>

#include "app/PolicyOptions.h"

namespace sentor {
namespace {

// The backoff takes 60 to 86400 and the close grace 1 to 20, both ends included. A refused word
// leaves both values at 0, so the policy stays off rather than being clamped to the nearest limit.
TEST(PolicyOptions, WordsTakeTheirRangeOrAreRefused) {
  struct Case {
    const char* word;
    PolicyWord outcome;
    std::uint32_t backoff, grace;  // after the word, from off
  };
  // 4294967356 is 2^32 + 60: a value cut to 32 bits before its range check would pass as 60.
  const Case cases[] = {
      {"--backoff=60", PolicyWord::Taken, 60, 0},
      {"--backoff=86400", PolicyWord::Taken, 86400, 0},
      {"--backoff=59", PolicyWord::Refused, 0, 0},
      {"--backoff=86401", PolicyWord::Refused, 0, 0},
      {"--backoff=0", PolicyWord::Refused, 0, 0},
      {"--backoff=", PolicyWord::Refused, 0, 0},
      {"--backoff=2m", PolicyWord::Refused, 0, 0},
      {"--backoff=4294967356", PolicyWord::Refused, 0, 0},  // no wrap to 60
      {"--close-grace=1", PolicyWord::Taken, 0, 1},
      {"--close-grace=20", PolicyWord::Taken, 0, 20},
      {"--close-grace=0", PolicyWord::Refused, 0, 0},
      {"--close-grace=21", PolicyWord::Refused, 0, 0},
      {"--close-grace=-5", PolicyWord::Refused, 0, 0},
      {"--backoff", PolicyWord::NotPolicy, 0, 0},
      {"--evidence-seconds=5", PolicyWord::NotPolicy, 0, 0},
  };
  for (const Case& c : cases) {
    PolicySettings s;
    std::string error;
    EXPECT_EQ(TakePolicyOption(c.word, s, error), c.outcome) << c.word;
    // The error is filled exactly when a word is refused. It stays empty for NotPolicy, as the
    // word may belong to another option.
    EXPECT_EQ(error.empty(), c.outcome != PolicyWord::Refused) << c.word;
    EXPECT_EQ(s.backoff.maxSeconds, c.backoff) << c.word;
    EXPECT_EQ(s.closeGrace.seconds, c.grace) << c.word;
    EXPECT_EQ(s.backoff.firstSeconds, 30u) << c.word;
  }
}

TEST(PolicyOptions, TheEnvironmentFillsOnlyWhatNoWordGave) {
  std::map<std::string, std::string> env;
  // Answers as getenv does, with null for an unset name. It holds env by reference, so later
  // assignments are seen; a returned pointer lasts only until env is next assigned.
  const auto variable = [&env](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  PolicySettings s;
  std::string error;
  // The word has to be read first: the environment then finds the grace already set to 7 and
  // leaves it alone.
  ASSERT_EQ(TakePolicyOption("--close-grace=7", s, error), PolicyWord::Taken);
  env = {{"SENTOR_BACKOFF", "600"}, {"SENTOR_CLOSE_GRACE", "3"}};
  ASSERT_TRUE(PolicyFromEnvironment(s, variable, error)) << error;
  EXPECT_EQ(s.backoff.maxSeconds, 600u);
  EXPECT_EQ(s.closeGrace.seconds, 7u);  // the word wins

  // Empty leaves the policy off; a bad value is refused as the word would be.
  PolicySettings empty;
  env = {{"SENTOR_BACKOFF", ""}};
  EXPECT_TRUE(PolicyFromEnvironment(empty, variable, error));
  EXPECT_FALSE(empty.backoff.on());
  // 30 is a number but below the minimum of 60, so the range holds for the variable too.
  for (const char* bad : {"0", "30", "lots"}) {
    PolicySettings refused;
    error.clear();
    env = {{"SENTOR_BACKOFF", bad}};
    EXPECT_FALSE(PolicyFromEnvironment(refused, variable, error)) << bad;
    EXPECT_NE(error.find("SENTOR_BACKOFF"), std::string::npos) << error;
  }

  PolicySettings hooked;
  // The hook shortens the first wait from 30 to 2 seconds and needs no SENTOR_BACKOFF beside it.
  env = {{kBackoffFirstSecondsTestHook, "2"}};
  EXPECT_TRUE(PolicyFromEnvironment(hooked, variable, error));
  EXPECT_EQ(hooked.backoff.firstSeconds, 2u);
}

}  // namespace
}  // namespace sentor
