#pragma once
// A status snapshot as text for a person and as one JSON object for a script.
#include <string>

#include "ui/StatusSnapshot.h"

namespace sentor {

// The status panel's lines as the window shows them, then the counters, one "name: value" a line.
std::string FormatStatusText(const StatusSnapshot& s);
// One JSON object on one line, UTF-8; bytes that are not UTF-8 become U+FFFD.
std::string FormatStatusJson(const StatusSnapshot& s);

}  // namespace sentor
