// Status requests through the real socket: the reply goes to the asking socket only, and a reply
// that cannot be delivered is dropped and counted without holding up the receiver.
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>

#include <gmock/gmock.h>

#include "SocketFixture.h"

namespace sentor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StatusReplyTest : public SocketFixture {
 protected:
  StatusReplyTest() {
    socket->SetStatusSource([this](StatusFormat f) {
      formats.push_back(f);
      return f == StatusFormat::Json ? std::string("{\"ok\":true}\n") : reply;
    });
  }

  // Asks as sentor_notify_status does, while this thread drains.
  long Ask(unsigned format, std::string& text) {
    std::vector<char> out(SENTOR_WIRE_MAX_REPLY);
    auto asked = std::async(std::launch::async, [&] {
      return sentor_notify_status(path.c_str(), format, out.data(), out.size(), 2000);
    });
    while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) DrainAll(20);
    const long n = asked.get();
    if (n >= 0) text.assign(out.data(), static_cast<std::size_t>(n));
    return n;
  }

  std::string reply = "status line\n";
  std::vector<StatusFormat> formats;
};

TEST_F(StatusReplyTest, TheAskerGetsTheFormItAskedFor) {
  std::string text;
  ASSERT_EQ(Ask(SENTOR_STATUS_TEXT, text), static_cast<long>(reply.size()));
  EXPECT_EQ(text, reply);
  ASSERT_GT(Ask(SENTOR_STATUS_JSON, text), 0);
  EXPECT_EQ(text, "{\"ok\":true}\n");
  EXPECT_THAT(formats, ElementsAre(StatusFormat::Text, StatusFormat::Json));
  EXPECT_THAT(actions, IsEmpty());
  EXPECT_EQ(sup.state.m_counters.repliesDropped, 0u);
}

TEST_F(StatusReplyTest, AReplyLargerThanAnInboundMessageStillArrivesWhole) {
  reply = std::string(20000, 's') + "\n";
  std::string text;
  ASSERT_EQ(Ask(SENTOR_STATUS_TEXT, text), static_cast<long>(reply.size()));
  EXPECT_EQ(text, reply);
}

TEST_F(StatusReplyTest, RepliesNobodyCanTakeAreDroppedAndCounted) {
  unsigned char request[SENTOR_WIRE_HEADER_SIZE];
  sentor_notify_encode(request, sizeof request, SENTOR_WM_WATCHDOG_STATUS, 0, 0, nullptr, 0);
  // An unbound sender has no address to answer.
  ASSERT_EQ(sentor_notify_send_raw(path.c_str(), request, sizeof request), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_counters.repliesDropped, 1u);

  // An asker that never reads: its queue fills, and every later reply is dropped at once.
  const int asker = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un self{};
  self.sun_family = AF_UNIX;
  ASSERT_EQ(::bind(asker, reinterpret_cast<sockaddr*>(&self), sizeof(sa_family_t)), 0);
  sockaddr_un sentor{};
  ASSERT_EQ(sentor_notify_address(path.c_str(), &sentor), 0);
  int sent = 0;
  for (int i = 0; i < 200; ++i) {
    if (sentor_notify_send_from(asker, &sentor, request, sizeof request) == 0) ++sent;
    DrainAll(0);
  }
  DrainAll();
  EXPECT_EQ(sent, 200);
  const std::uint64_t dropped = sup.state.m_counters.repliesDropped - 1;
  EXPECT_GT(dropped, 100u);
  EXPECT_LT(dropped, 200u) << "the first replies fit the asker's queue";
  EXPECT_THAT(lines, IsEmpty());
  ::close(asker);
}

}  // namespace
}  // namespace sentor
