#include "log/LogTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sentor {
namespace {

TEST(LogTexts, EveryIdHasOneRow) {
  std::set<int> ids;
  for (const LogText& t : kLogTexts) EXPECT_TRUE(ids.insert(static_cast<int>(t.id)).second);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(LogId::Count));
}

// Every row read back from what it writes, with values that hold its own fixed text and the
// text of other rows, so a reader that stops at the first likely place would fail.
TEST(LogTexts, EveryComposedLineIsReadBackAsItsRow) {
  const std::string awkward[] = {"", "7", "C:\\VORAN\\Dumps\\x_VORANX.DMP", ") : x. (",
                                 "VORAN 종료 감지됨", "{}"};
  for (const LogText& t : kLogTexts) {
    for (const std::string& v : awkward) {
      const std::string line = ComposeLog(t.id, {v, v, v, v});
      const auto id = MatchLog(line);
      ASSERT_TRUE(id.has_value()) << line;
      EXPECT_EQ(*id, t.id) << line;
    }
  }
}

TEST(LogTexts, ComposeFillsValuesInOrder) {
  EXPECT_EQ(ComposeLog(LogId::KilledMemory, {"93", "90"}),
            "시스템 메모리 사용량(93%) 한도(90%) 초과 : 강제 종료 시도");
  EXPECT_EQ(ComposeLog(LogId::Launch, {}), "지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 (회 째)");
}

TEST(LogTexts, LinesSentorDoesNotWriteMatchNothing) {
  const std::string held = ComposeLog(LogId::ForeignSender, {"1001"}) +
                           ComposeLog(kLogHeldBackFormat, {"12"});
  EXPECT_EQ(MatchLog(held), LogId::ForeignSender);
  for (const std::string_view line :
       {"", "VORAN 종료 감지", "VORAN 종료 감지됨.", " VORAN 종료 감지됨", "VORAN 무응답 감지 : 강제",
        "지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 (3회",
        "VORAN 종료 감지됨 - 앞서 3건 더 무시됨 - 앞서"}) {
    EXPECT_FALSE(MatchLog(line).has_value()) << line;
  }
}

}  // namespace
}  // namespace sentor
