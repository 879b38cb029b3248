#pragma once
// The metrics file for a textfile collector: Sentor's figures in the Prometheus text format,
// replaced whole on each once-a-second status refresh that saw a completed pass or changed figures.
#include <string>
#include <string_view>

#include "platform/Types.h"
#include "ui/PrometheusText.h"
#include "ui/StatusSnapshot.h"
#include "watch/Supervisor.h"

namespace sentor {

// The command-line option that names the file, on both platforms: "--metrics=FILE".
inline constexpr std::string_view kMetricsOption = "--metrics=";
// The environment variable that names it when the option is not given (a service's unit).
inline constexpr const char* kMetricsVariable = "SENTOR_METRICS";

// The file the option names, else the one the variable names (`fromEnvironment` may be null).
std::string ChooseMetricsPath(std::string fromOption, const char* fromEnvironment);

class MetricsFile {
 public:
  // Sentor's start time is taken here.
  explicit MetricsFile(Supervisor& supervisor);

  // Empty: no metrics file (the default).
  void SetPath(std::string path) { path_ = std::move(path); }
  void SetVersion(std::string version) { version_ = std::move(version); }
  bool enabled() const { return !path_.empty(); }

  // Writes the figures when they differ from those last written; the time of the last completed
  // pass is one of them. After a failure the next refresh tries again. A failure is logged once it
  // repeats (a reader that held the file for a moment on Windows is no incident), and then not
  // again until a write has succeeded. Only a file that starts with this installation's first
  // line, or none, is replaced; anything else is refused, its reason logged once.
  void Update(const StatusSnapshot& snapshot);

 private:
  // Why the file at the path must not be replaced; empty when it may be.
  std::string Refusal();
  void Stamp(const StatusSnapshot& snapshot);
  bool UnderLogFolder(const std::string& folder);
  bool IsSettingsFile(const std::string& folder, std::string_view name);
  std::string ForeignContent();
  void Refuse(const std::string& why);

  Supervisor& sup_;
  std::string path_;
  std::string version_;
  std::string written_;
  int failures_ = 0;     // in a row
  std::string refused_;  // the reason last logged; empty while the file is written
  MetricsTimes times_;
  std::uint64_t passesSeen_ = 0;
  Tick aliveTickSeen_ = 0;
};

}  // namespace sentor
