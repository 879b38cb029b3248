#pragma once
// The metrics file for a textfile collector: Sentor's figures in the Prometheus text format,
// replaced whole whenever they changed, paced by the once-a-second status refresh.
#include <string>
#include <string_view>

#include "ui/StatusSnapshot.h"
#include "watch/Supervisor.h"

namespace sentor {

// The command-line option that names the file, on both platforms: "--metrics=FILE".
inline constexpr std::string_view kMetricsOption = "--metrics=";

class MetricsFile {
 public:
  explicit MetricsFile(Supervisor& supervisor) : sup_(supervisor) {}

  // Empty: no metrics file (the default).
  void SetPath(std::string path) { path_ = std::move(path); }
  bool enabled() const { return !path_.empty(); }

  // Writes the figures when they differ from those last written; after a failure the next
  // refresh tries again. A failure is logged once it repeats (a reader that held the file for a
  // moment on Windows is no incident), and then not again until a write has succeeded.
  void Update(const StatusSnapshot& snapshot);

 private:
  Supervisor& sup_;
  std::string path_;
  std::string written_;
  int failures_ = 0;  // in a row
};

}  // namespace sentor
