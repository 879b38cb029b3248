/*
 * Runs the command-line sender as a separate program against the fixture's socket, then drains the
 * socket and checks the state it left. The exit status is part of the contract: 0 for success, 1
 * when delivery or a reply fails, 2 for wrong usage. The last test needs no socket and checks that
 * the plain C header and the C++ decoder agree on the bytes.
 */
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gmock/gmock.h>

#include "SocketFixture.h"
#include "watch/MessageWire.h"

// Defined in a C source, so it needs C linkage for the names to match at link time.
extern "C" size_t NotifyHeaderEncodeFromC(unsigned char* out, size_t size, const char* directory);

namespace sentor {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SentorNotifyTest : public SocketFixture {
 protected:
  // The words pass through a shell, so a caller must quote blanks. Returns -1 if the shell did not
  // exit normally.
  int Run(const std::string& args) {
    const std::string cmd = std::string(SENTOR_NOTIFY_BIN) + " " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Socket() const { return "--socket '" + path + "' "; }
};

TEST_F(SentorNotifyTest, EachCommandSendsItsMessage) {
  EXPECT_EQ(Run(Socket() + "dump"), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, -1);
  EXPECT_EQ(Run(Socket() + "alive"), 0);
  EXPECT_EQ(Run(Socket() + "web-alive"), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, 1);
  EXPECT_EQ(sup.state.m_bWebAlive, 1);

  EXPECT_EQ(Run(Socket() + "project '/srv/플랜트 A'"), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_strProjectPath, "/srv/플랜트 A");

  EXPECT_EQ(Run(Socket() + "close"), 0);
  DrainAll();
  EXPECT_THAT(actions, ElementsAre(WindowAction::ShowProjectPath, WindowAction::Close));
}

TEST_F(SentorNotifyTest, TheRawFormSendsAnyNumbers) {
  EXPECT_EQ(Run(Socket() + "raw 0x47D 2"), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_nAliveSignal, -1);
  // 0x4A and 74 are the same message number, so both notations are covered; only the value after
  // it, 124 or 123, decides whether the path is taken.
  EXPECT_EQ(Run(Socket() + "raw 0x4A 0 124 /ignored"), 0);
  EXPECT_EQ(Run(Socket() + "raw 74 0 123 /unterminated"), 0);
  DrainAll();
  EXPECT_EQ(sup.state.m_strProjectPath, "/unterminated");
}

TEST_F(SentorNotifyTest, UsageAndDeliveryFailuresHaveTheirOwnStatus) {
  for (const char* bad : {"", "alive extra", "project", "raw", "raw 0x1FFFFFFFF", "raw -1",
                          "raw 12 x", "--socket", "--bogus 1 alive", "fly", "status --xml",
                          "status --json extra", "--wait abc alive", "--wait -5 alive",
                          "--wait 10ms alive", "--wait 99999999999 alive",
                          "--installation '' alive"}) {
    EXPECT_EQ(Run(Socket() + bad), 2) << bad;
  }
  EXPECT_EQ(Run("--socket '" + path + ".none' alive"), 1);
  EXPECT_EQ(Run("--socket '" + path + ".none' status"), 1);
  // A receiver that does not answer (nobody drains it here): no reply within the wait.
  EXPECT_EQ(Run(Socket() + "--wait 100 status"), 1);
  EXPECT_EQ(Run("--socket '" + path + "' --wait 0 socket"), 0);
}

TEST(NotifyHeaderTest, TheCHeaderWritesWhatSentorReads) {
  unsigned char out[4096];
  const size_t n = NotifyHeaderEncodeFromC(out, sizeof out, "/plant");
  const DecodedMessage d = DecodeMessage(std::string_view(reinterpret_cast<char*>(out), n));
  ASSERT_EQ(d.error, WireError::None);
  EXPECT_EQ(d.message.message, MSG_COPYDATA);
  EXPECT_EQ(d.message.dwData, COPYDATA_PROJECT_PATH);
  // The terminator travels as part of the payload; the s suffix keeps it in the expected string.
  EXPECT_EQ(d.message.payload, "/plant\0"s);
  // The text takes 32 bytes with its terminator and the header another 32, so 64 do not fit into
  // 40 and the encoder returns 0.
  EXPECT_EQ(NotifyHeaderEncodeFromC(out, 40, "/longer than forty bytes in all"), 0u);
}

}  // namespace
}  // namespace sentor
