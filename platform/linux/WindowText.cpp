/*
 * Encodes each Latin-1 byte as UTF-8, cast to unsigned so 0xE9 stays 233.
 */
#include "platform/linux/WindowText.h"

namespace sentor {

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace sentor
