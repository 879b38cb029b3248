#pragma once
// The metrics file for a textfile collector: Sentor's figures in the Prometheus text format,
// replaced whole whenever they changed, paced by the once-a-second status refresh.
#include <string>

#include "ui/StatusSnapshot.h"
#include "watch/Supervisor.h"

namespace sentor {

class MetricsFile {
 public:
  explicit MetricsFile(Supervisor& supervisor) : sup_(supervisor) {}

  // Empty: no metrics file (the default).
  void SetPath(std::string path) { path_ = std::move(path); }
  bool enabled() const { return !path_.empty(); }

  // Writes the figures when they differ from those last written. A failure is logged once until
  // a write succeeds again; the next refresh tries again.
  void Update(const StatusSnapshot& snapshot);

 private:
  Supervisor& sup_;
  std::string path_;
  std::string written_;
  bool failing_ = false;
};

}  // namespace sentor
