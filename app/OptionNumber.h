#pragma once
// The whole number an option's value gives, within its range.
#include <cstdint>
#include <optional>
#include <string_view>

namespace sentor {

// Decimal digits only (no sign, no space), from `min` to `max`; none otherwise.
std::optional<std::uint32_t> OptionNumber(std::string_view text, std::uint32_t min, std::uint32_t max);

}  // namespace sentor
