#pragma once
// A status snapshot in the Prometheus text exposition format, for a textfile collector.
#include <string>
#include <string_view>

#include "ui/StatusSnapshot.h"

namespace sentor {

// Each metric with its HELP and TYPE; figures not known yet are left out.
std::string FormatPrometheus(const StatusSnapshot& s, std::string_view version);

}  // namespace sentor
