#pragma once
// One inbound message as one datagram on the Linux message socket.
//
// Layout, every number little-endian:
//
//   offset  size  field
//        0     4  magic, the bytes "SNTR"
//        4     2  version, 1
//        6     2  reserved, 0
//        8     4  message number (0x004A copy-data, 0x047C close, 0x047D alive, 0x047E web alive,
//                 0x047F status request and its reply)
//       12     8  wParam
//       20     8  dwData (copy-data only; 0 otherwise)
//       28     4  payload length in bytes
//       32     n  payload (copy-data: the text, UTF-8)
//
// A datagram is exactly 32 + n bytes and at most kWireMaxDatagram bytes long; a status reply,
// which goes the other way, at most kWireMaxReply.
// tools/include/sentor_notify.h writes the same layout for senders.
#include <cstdint>
#include <string>
#include <string_view>

namespace sentor {

// WM_COPYDATA is spelt out under another name so that this header can sit beside <windows.h>.
constexpr std::uint32_t MSG_COPYDATA = 0x004A;
constexpr std::uint32_t WM_WATCHDOG_CLOSE = 0x047C;
constexpr std::uint32_t WM_WATCHDOG_ALIVE = 0x047D;
constexpr std::uint32_t WM_WATCHDOG_WEB_ALIVE = 0x047E;
constexpr std::uint32_t WM_WATCHDOG_STATUS = 0x047F;
constexpr std::uint64_t COPYDATA_PROJECT_PATH = 123;

// The wParam of a status request, echoed in its reply: the form of the reply's text.
enum class StatusFormat : std::uint64_t { Text = 0, Json = 1 };

constexpr std::uint32_t kWireVersion = 1;
constexpr std::size_t kWireHeaderSize = 32;
constexpr std::size_t kWireMaxDatagram = 4096;
constexpr std::size_t kWireMaxPayload = kWireMaxDatagram - kWireHeaderSize;
constexpr std::size_t kWireMaxReply = 65536;

struct WireMessage {
  std::uint32_t message = 0;
  std::uint64_t wParam = 0;
  std::uint64_t dwData = 0;
  std::string payload;
};

enum class WireError {
  None,
  TooShort,        // fewer bytes than the header
  BadMagic,
  BadVersion,
  BadReserved,
  LengthMismatch,  // the payload length disagrees with the datagram's size
  TooLarge,        // longer than kWireMaxDatagram
};

struct DecodedMessage {
  WireError error = WireError::None;
  WireMessage message;  // valid when error is None
};

// The datagram for `m`; empty when it would be longer than `maxDatagram`.
std::string EncodeMessage(const WireMessage& m, std::size_t maxDatagram = kWireMaxDatagram);

// Reads one whole datagram. Never reads outside `datagram`.
DecodedMessage DecodeMessage(std::string_view datagram);

// A short ASCII name of the error, for log lines.
const char* DescribeWireError(WireError error);

}  // namespace sentor
