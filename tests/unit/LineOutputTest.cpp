#include "log/LineOutput.h"

#include <gtest/gtest.h>

namespace sentor {
namespace {

// An output that takes at most `room` bytes until the test gives it more.
struct Reader {
  std::string got;
  std::size_t room = 0;
  std::size_t Take(std::string_view bytes) {
    const std::size_t n = std::min(room, bytes.size());
    got.append(bytes.substr(0, n));
    room -= n;
    return n;
  }
};

class LineOutputTest : public ::testing::Test {
 protected:
  Reader reader;
  LineOutput out{[this](std::string_view b) { return reader.Take(b); },
                 [](std::uint64_t n) { return "[" + std::to_string(n) + " out]\n"; },
                 16};
};

TEST_F(LineOutputTest, AStalledOutputDropsWholeLinesAndSaysHowManyWhenItTakesAgain) {
  reader.room = 4;
  out.Write("first\n");      // 4 bytes leave, 2 wait
  out.Write("second\n");     // waits: 9 of 16
  out.Write("third one\n");  // would make 19: dropped
  out.Write("4th\n");        // would fit, but not with the note before it: dropped
  EXPECT_EQ(reader.got, "firs");
  EXPECT_EQ(out.dropped(), 2u);

  reader.room = 1000;
  out.Flush();
  EXPECT_EQ(reader.got, "first\nsecond\n[2 out]\n");
  out.Write("fifth\n");
  EXPECT_EQ(reader.got, "first\nsecond\n[2 out]\nfifth\n");
  EXPECT_EQ(out.dropped(), 0u);
}

TEST_F(LineOutputTest, TheNoteWaitsForRoomAndComesBeforeTheNextLine) {
  out.Write("0123456789abcde\n");  // 16 bytes: fills the buffer
  out.Write("lost\n");
  reader.room = 10;
  out.Flush();  // part of the waiting line leaves; no room for the note yet
  EXPECT_EQ(reader.got, "0123456789");
  reader.room = 1000;
  out.Write("next\n");
  EXPECT_EQ(reader.got, "0123456789abcde\n[1 out]\nnext\n");
}

// A reader that drains the backlog slowly while lines keep coming: the lines that find no room
// are counted into the one note, which comes once the backlog has left.
TEST_F(LineOutputTest, ASlowlyDrainingOutputGetsOneNoteForItsStall) {
  out.Write("0123456789abcde\n");
  out.Write("x\n");
  reader.room = 10;
  out.Write("y\n");  // 6 bytes still wait: y is dropped too
  out.Write("z\n");
  reader.room = 1000;
  out.Flush();
  out.Write("w\n");
  EXPECT_EQ(reader.got, "0123456789abcde\n[3 out]\nw\n");
}

}  // namespace
}  // namespace sentor
