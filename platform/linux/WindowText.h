#pragma once
// Pure conversions of X11 window-title properties to the UTF-8 text the core holds.
#include <cstddef>
#include <string>
#include <string_view>

namespace sentor {

// GetWindowTextW fills a 256-unit buffer: at most 255 UTF-16 units of title.
inline constexpr std::size_t kMaxTitleUnits = 255;

// ICCCM STRING properties are ISO 8859-1.
std::string Latin1ToUtf8(std::string_view latin1);

// Valid UTF-8 of at most `maxUnits` UTF-16 units: invalid sequences become U+FFFD, and a
// character whose surrogate pair would not fit whole is left out.
std::string LimitUtf16Units(std::string_view utf8, std::size_t maxUnits);

}  // namespace sentor
