/*
 * Converts a profile's raw bytes to 8-bit text and back, choosing the route by the byte order
 * mark. Decoding strips the mark, remembers it as the encoding and turns UTF-16 units into WTF-8;
 * bytes without a mark pass through unchanged. Encoding works from the remembered encoding and
 * puts the mark, the byte order and an odd last byte back. Unpaired surrogates survive the round
 * trip because both directions handle them as ordinary three-byte code points.
 */
#include "app/IniEncoding.h"

#include <cstdint>

namespace sentor::ini {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsHigh(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// 16-bit units to WTF-8: pairs become one code point, a lone surrogate keeps its own value.
std::string UnitsToWtf8(std::string_view bytes, bool bigEndian) {
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  // The division leaves out an odd last byte, so unit() never reads past the end;
  // DecodeProfileText keeps that byte in `trailing`.
  const std::size_t count = bytes.size() / 2;
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t u = unit(i);
    if (IsHigh(u) && i + 1 < count && IsLow(unit(i + 1))) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

void AppendUnit(std::string& out, std::uint32_t u, bool bigEndian) {
  const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
  out += bigEndian ? hi : lo;
  out += bigEndian ? lo : hi;
}

// The next code point of WTF-8 text at `i`; a byte that starts no valid sequence reads as U+FFFD.
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  std::uint32_t cp = 0, min = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  }
  // Catches a stray continuation byte, a lead above 0xF7 and a sequence cut off by the end of the
  // text; the loop below relies on this to stay inside `s`.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Steps over the lead byte alone, so the byte that broke the sequence is read afresh: E2 41
      // gives U+FFFD, then "A".
      ++i;
      return 0xFFFD;
    }
    cp = cp << 6 | (b & 0x3F);
  }
  // `min` refuses overlong forms: C0 80 yields 0, below 0x80. Surrogate values must keep passing
  // here, or unpaired ones would be lost on writing.
  if (cp < min || cp > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

std::string Wtf8ToUnits(std::string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    const std::uint32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      // The reverse of the pairing in UnitsToWtf8: 0x1F600 less 0x10000 is 0xF600, whose upper
      // bits 0x3D and lower ten bits 0x200 give D83D DE00.
      AppendUnit(out, 0xD800 + ((cp - 0x10000) >> 10), bigEndian);
      AppendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), bigEndian);
    } else {
      AppendUnit(out, cp, bigEndian);
    }
  }
  return out;
}

}  // namespace

ProfileText DecodeProfileText(std::string_view bytes) {
  ProfileText p;
  const bool le = bytes.starts_with(kUtf16LeBom), be = bytes.starts_with(kUtf16BeBom);
  if (le || be) {
    p.encoding = le ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) p.trailing = bytes.substr(bytes.size() - 1);
    p.text = UnitsToWtf8(bytes, be);
  } else if (bytes.starts_with(kUtf8Bom)) {
    p.encoding = TextEncoding::Utf8Bom;
    p.text = bytes.substr(kUtf8Bom.size());
  } else {
    p.text = bytes;
  }
  return p;
}

std::string EncodeProfileText(const ProfileText& p) {
  switch (p.encoding) {
    case TextEncoding::Utf16Le:
      return std::string(kUtf16LeBom) + Wtf8ToUnits(p.text, false) + p.trailing;
    case TextEncoding::Utf16Be:
      return std::string(kUtf16BeBom) + Wtf8ToUnits(p.text, true) + p.trailing;
    case TextEncoding::Utf8Bom:
      return std::string(kUtf8Bom) + p.text;
    case TextEncoding::Bytes:
      break;
  }
  return p.text;
}

}  // namespace sentor::ini
