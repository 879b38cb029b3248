#pragma once
// A status snapshot in the Prometheus text exposition format, for a textfile collector.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"
#include "ui/StatusSnapshot.h"

namespace sentor {

// Calendar times the metrics file tells beside the snapshot, in seconds since 1970.
struct MetricsTimes {
  Time64 start = 0;                 // Sentor's start
  std::optional<Time64> lastPass;   // when the last completed pass was seen; none before the first
  std::optional<Time64> lastAlive;  // of the runtime's last alive message; none before the first
};

// The first line of every metrics file Sentor writes, naming its installation: a file that starts
// otherwise is not Sentor's to replace.
std::string MetricsFirstLine(std::string_view installation);
// What every first line starts with, whatever the installation.
inline constexpr std::string_view kMetricsFirstLineStart = "# Sentor's figures for the installation ";

// The first line, then each metric with its HELP and TYPE; every sample carries the label
// installation="FOLDER", so that the files of two installations in one collector's folder never
// give the same series. Figures not known yet are left out.
std::string FormatPrometheus(const StatusSnapshot& s, const MetricsTimes& times,
                             std::string_view version);

}  // namespace sentor
