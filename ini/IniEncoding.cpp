/*
 * Turns the raw bytes of a profile into 8-bit text that can be searched and edited, and turns that
 * text back into bytes. Decoding chooses the form by the leading mark alone, strips the mark and
 * records the form. Encoding puts the mark back from that record, so a caller that edits the text
 * must keep the other fields as decoded.
 */
#include "ini/IniEncoding.h"

#include "text/Utf.h"

namespace sentor::ini {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// 16-bit units to WTF-8: pairs become one code point, a lone surrogate keeps its own value.
std::string UnitsToWtf8(std::string_view bytes, bool bigEndian) {
  // The division drops an odd last byte, which DecodeProfileText has already put in trailing.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    // Little-endian bytes 41 00 give 0x00 << 8 | 0x41, which is U+0041.
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size();) {
    const DecodedChar c = DecodeUtf16(units, i, Surrogates::Carried);
    AppendUtf8(out, c.codePoint);
    i += c.size;
  }
  return out;
}

// A byte that starts no valid WTF-8 sequence is written as U+FFFD.
std::string Wtf8ToUnits(std::string_view text, bool bigEndian) {
  std::u16string units;
  // Enough for any input, since no sequence yields more units than it has bytes.
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = DecodeUtf8(text, i, Surrogates::Carried);
    AppendUtf16(units, c.codePoint);
    i += c.size;
  }
  std::string out;
  out.reserve(units.size() * 2);
  for (const char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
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
    // Left in, the mark would stand before a "[" on the first line and hide that section header.
    p.text = bytes.substr(kUtf8Bom.size());
  } else {
    p.text = bytes;
  }
  return p;
}

std::string EncodeProfileText(const ProfileText& p) {
  switch (p.encoding) {
    case TextEncoding::Utf16Le:
      // The odd byte goes last, so every unit before it stays aligned.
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
