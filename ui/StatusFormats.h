#pragma once
// A status snapshot as text for a person, as one JSON object for a script, and in the Prometheus
// text exposition format for a textfile collector.
#include <string>
#include <string_view>

#include "ui/StatusSnapshot.h"

namespace sentor {

// The status panel's lines as the window shows them, then the counters, one "name: value" a line.
std::string FormatStatusText(const StatusSnapshot& s);
// One JSON object on one line, UTF-8; bytes that are not UTF-8 become U+FFFD.
std::string FormatStatusJson(const StatusSnapshot& s);
// Each metric with its HELP and TYPE; figures not known yet are left out.
std::string FormatPrometheus(const StatusSnapshot& s, std::string_view version);

}  // namespace sentor
