#pragma once
#include <string>

#include "platform/Clock.h"

namespace sentor {

// `time` as local time in the strftime `format`; at most 127 UTF-16 units, empty when the time
// cannot be converted or the text does not fit (the behaviour of CTime::Format).
std::string FormatTime(Clock& clock, const char* format, Time64 time);

}  // namespace sentor
