// The real sentor's status reply through its socket, when a field holds more than a reply can.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sentor_notify.h"
#include "tests/socket/SentorProcess.h"

namespace sentor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A project argument of 70,001 bytes, with a line break that would forge a line: both forms come,
// the path cut with the mark that gives its whole size, the text's lines whole.
TEST(SentorStatusReplyTest, AProjectLargerThanAReplyIsCutAndTheReplyStillComes) {
  sim::TempDir dir;
  const std::string project = "/srv/" + std::string(69990, 'p') + "\n<0>ok";
  ASSERT_EQ(project.size(), 70001u);
  test::SentorProcess sentor(dir, {}, {project});
  ASSERT_TRUE(sentor.WaitForSocket());

  auto ask = [&](unsigned format) {
    std::vector<char> out(SENTOR_WIRE_MAX_REPLY);
    const long n = sentor_notify_status(sentor.socket().c_str(), format, out.data(), out.size(), 3000);
    return n > 0 ? std::string(out.data(), static_cast<std::size_t>(n)) : std::string();
  };
  const std::string text = ask(SENTOR_STATUS_TEXT);
  EXPECT_THAT(text, HasSubstr("\n프로젝트 경로: /srv/pppp"));
  EXPECT_THAT(text, HasSubstr("pppp…(cut: 70001 bytes)\ninbound socket: up\nlaunches: 0\n"));
  EXPECT_THAT(text, Not(HasSubstr("\n<0>")));
  const std::string json = ask(SENTOR_STATUS_JSON);
  EXPECT_THAT(json, HasSubstr("\"project_dir\":\"/srv/pppp"));
  EXPECT_THAT(json, HasSubstr("pppp…(cut: 70001 bytes)\",\"inbound_socket\":"));
}

}  // namespace
}  // namespace sentor
