#pragma once
// The byte forms of a profile file. Windows reads a file with a UTF-16 byte-order mark as UTF-16
// and any other file in the system's 8-bit code page; here the 8-bit form is taken byte for byte
// (UTF-8 on Linux) and UTF-16 is carried as WTF-8, which maps every sequence of 16-bit units,
// unpaired surrogates included, to bytes and back without loss. So a file written back keeps its
// encoding and every unit of the lines that were not changed.
#include <string>
#include <string_view>

namespace sentor::ini {

enum class TextEncoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };

struct ProfileText {
  TextEncoding encoding = TextEncoding::Bytes;
  std::string text;      // the content after any byte-order mark, in 8-bit units
  std::string trailing;  // an odd last byte of a UTF-16 file, kept as it was
};

ProfileText DecodeProfileText(std::string_view bytes);
std::string EncodeProfileText(const ProfileText& profile);

}  // namespace sentor::ini
