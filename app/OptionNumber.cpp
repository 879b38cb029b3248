#include "app/OptionNumber.h"

namespace sentor {

std::optional<std::uint32_t> OptionNumber(std::string_view text, std::uint32_t min, std::uint32_t max) {
  // Nine digits cannot overflow 32 bits; every range here is smaller.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (n < min || n > max) return std::nullopt;
  return n;
}

}  // namespace sentor
