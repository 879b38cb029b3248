/*
 * Pins down the datagram format from both sides: exact bytes out of the encoder, equal fields
 * after a round trip, and a distinct error for each kind of damage. The damaged datagrams are made
 * from a valid one, so each differs from it in a known place.
 */
#include <string>

#include <gtest/gtest.h>

#include "watch/MessageWire.h"

namespace sentor {
namespace {

using namespace std::string_literals;

TEST(MessageWireTest, EncodesTheDocumentedLittleEndianLayout) {
  const std::string d = EncodeMessage({MSG_COPYDATA, 0x0102030405060708ull, 123, "ab"});
  // Offsets: magic 0, version 4, reserved 6, message 8, wParam 12, dwData 20, payload length 28,
  // payload 32. The s suffix keeps the NUL bytes that a plain literal would end at.
  const std::string expected =
      "SNTR"s + "\x01\x00"s + "\x00\x00"s + "\x4A\x00\x00\x00"s +
      "\x08\x07\x06\x05\x04\x03\x02\x01"s + "\x7B\x00\x00\x00\x00\x00\x00\x00"s +
      "\x02\x00\x00\x00"s + "ab";
  EXPECT_EQ(d, expected);
}

TEST(MessageWireTest, RoundTrips) {
  const WireMessage cases[] = {
      {WM_WATCHDOG_ALIVE, 0, 0, ""},
      {WM_WATCHDOG_ALIVE, 0xFFFFFFFFFFFFFFFFull, 0, ""},
      {MSG_COPYDATA, 0, COPYDATA_PROJECT_PATH, "/srv/플랜트\0tail"s},
      {0xDEADBEEF, 7, 0x8000000000000000ull, std::string(kWireMaxPayload, 'x')},
  };
  for (const WireMessage& m : cases) {
    const DecodedMessage r = DecodeMessage(EncodeMessage(m));
    // Stops here on an error, since the decoded fields would then mean nothing.
    ASSERT_EQ(r.error, WireError::None) << m.message;
    EXPECT_EQ(r.message.message, m.message);
    EXPECT_EQ(r.message.wParam, m.wParam);
    EXPECT_EQ(r.message.dwData, m.dwData);
    EXPECT_EQ(r.message.payload, m.payload);
  }
}

TEST(MessageWireTest, RefusesAPayloadThatCannotFit) {
  // One byte over the limit gives an empty string, which is how the encoder reports refusal.
  EXPECT_TRUE(EncodeMessage({MSG_COPYDATA, 0, 123, std::string(kWireMaxPayload + 1, 'x')}).empty());
}

TEST(MessageWireTest, DecodeNamesWhatIsWrong) {
  const std::string good = EncodeMessage({WM_WATCHDOG_ALIVE, 0, 0, "xyz"});
  auto with = [&](std::size_t at, char byte) {
    std::string d = good;
    d[at] = byte;
    return d;
  };
  // Byte 31 is the top byte of the length, so 0x10 there claims 0x10000003 payload bytes where 3
  // follow. The last row has a wrong magic as well, so size must be checked first.
  const struct {
    std::string datagram;
    WireError error;
  } cases[] = {
      {"", WireError::TooShort},
      {good.substr(0, kWireHeaderSize - 1), WireError::TooShort},
      {with(0, 's'), WireError::BadMagic},
      {with(4, 2), WireError::BadVersion},
      {with(7, 1), WireError::BadReserved},
      {good.substr(0, good.size() - 1), WireError::LengthMismatch},
      {good + "!", WireError::LengthMismatch},
      {with(31, 0x10), WireError::LengthMismatch},
      {std::string(kWireMaxDatagram + 1, 'S'), WireError::TooLarge},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeMessage(c.datagram).error, c.error) << DescribeWireError(c.error);
  }
}

}  // namespace
}  // namespace sentor
