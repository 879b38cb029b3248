#pragma once
// Pure conversions of X11 window-title properties to the UTF-8 text the core holds.
#include <cstddef>
#include <string>
#include <string_view>

#include "text/Utf.h"

namespace sentor {

// GetWindowTextW fills a 256-unit buffer: at most 255 UTF-16 units of title (LimitUtf16Units).
inline constexpr std::size_t kMaxTitleUnits = 255;

// ICCCM STRING properties are ISO 8859-1.
std::string Latin1ToUtf8(std::string_view latin1);

}  // namespace sentor
