#pragma once
#include <string>

#include "platform/Clock.h"

namespace sentor {

// `time` as local time in the strftime `format`; at most 127 UTF-16 units, empty when the time
// cannot be converted or the text does not fit (the behaviour of CTime::Format).
std::string FormatTime(Clock& clock, const char* format, Time64 time);

// Number of UTF-16 units the UTF-8 text takes (invalid bytes count as one unit each).
std::size_t Utf16Length(const std::string& utf8);

}  // namespace sentor
