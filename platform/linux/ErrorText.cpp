/*
 * Formats a failed call and its errno value; an error without a known name appears as its bare
 * number.
 */
#include "platform/linux/ErrorText.h"

#include <cstring>

namespace sentor {

std::string ErrorText(const char* what, int error) {
  const char* name = ::strerrorname_np(error);
  const char* text = ::strerrordesc_np(error);
  std::string out = std::string(what) + ": " + (name != nullptr ? name : std::to_string(error));
  if (text != nullptr) out += std::string(" (") + text + ")";
  return out;
}

}  // namespace sentor
