#pragma once
// A status snapshot as text for a person and as one JSON object for a script.
#include <cstddef>
#include <string>

#include "ui/StatusSnapshot.h"

namespace sentor {

// The most any one field takes in either form, escapes and cut mark included. A longer field (a
// project path from the command line has no limit) ends in "…(cut: N bytes)", N its whole size,
// so that a reply always fits the status reply's limit (kWireMaxReply) whatever the fields hold.
inline constexpr std::size_t kStatusFieldMaxBytes = 4096;

// The status panel's lines as the window shows them, then the counters, one "name: value" a line.
// Every value is made one line as the log makes names one line (text/OneLine.h).
std::string FormatStatusText(const StatusSnapshot& s);
// One JSON object on one line, UTF-8; bytes that are not UTF-8 become U+FFFD.
std::string FormatStatusJson(const StatusSnapshot& s);

}  // namespace sentor
