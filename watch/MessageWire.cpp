/*
 * Packs a message into one datagram and unpacks it again, byte by byte at fixed offsets, so
 * neither the host's byte order nor struct padding matters. Both directions share the magic and
 * the little-endian helpers, but each spells out the field order itself, so a layout change must
 * be made in both. Decoding checks the header before it fills in any field.
 */
#include "watch/MessageWire.h"

namespace sentor {
namespace {

constexpr char kMagic[4] = {'S', 'N', 'T', 'R'};

void PutLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Starts at the highest byte: 7F 04 00 00 gives 0x047F. The caller must make sure the field lies
// inside `in`.
std::uint64_t GetLe(std::string_view in, std::size_t offset, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(in[offset + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace

std::string EncodeMessage(const WireMessage& m, std::size_t maxDatagram) {
  // `maxDatagram` must be at least kWireHeaderSize, or the unsigned subtraction wraps. The default
  // leaves 4064 bytes of payload.
  if (m.payload.size() > maxDatagram - kWireHeaderSize) return {};
  std::string out;
  out.reserve(kWireHeaderSize + m.payload.size());
  out.append(kMagic, sizeof kMagic);
  PutLe(out, kWireVersion, 2);
  PutLe(out, 0, 2);
  PutLe(out, m.message, 4);
  PutLe(out, m.wParam, 8);
  PutLe(out, m.dwData, 8);
  PutLe(out, m.payload.size(), 4);
  out += m.payload;
  return out;
}

DecodedMessage DecodeMessage(std::string_view d) {
  DecodedMessage r;
  if (d.size() > kWireMaxDatagram) {
    r.error = WireError::TooLarge;
  } else if (d.size() < kWireHeaderSize) {
    r.error = WireError::TooShort;
  } else if (d.substr(0, 4) != std::string_view(kMagic, 4)) {
    r.error = WireError::BadMagic;
  } else if (GetLe(d, 4, 2) != kWireVersion) {
    r.error = WireError::BadVersion;
  } else if (GetLe(d, 6, 2) != 0) {
    r.error = WireError::BadReserved;
  } else if (GetLe(d, 28, 4) != d.size() - kWireHeaderSize) {
    r.error = WireError::LengthMismatch;
  }
  if (r.error != WireError::None) return r;
  r.message.message = static_cast<std::uint32_t>(GetLe(d, 8, 4));
  r.message.wParam = GetLe(d, 12, 8);
  r.message.dwData = GetLe(d, 20, 8);
  r.message.payload.assign(d.substr(kWireHeaderSize));
  return r;
}

const char* DescribeWireError(WireError error) {
  switch (error) {
    case WireError::None: return "ok";
    case WireError::TooShort: return "shorter than the header";
    case WireError::BadMagic: return "bad magic";
    case WireError::BadVersion: return "unknown version";
    case WireError::BadReserved: return "reserved field not zero";
    case WireError::LengthMismatch: return "payload length mismatch";
    case WireError::TooLarge: return "too large";
  }
  return "unknown";
}

}  // namespace sentor
