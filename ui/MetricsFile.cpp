#include "ui/MetricsFile.h"

#include "app/Version.h"
#include "log/LogTexts.h"
#include "ui/PrometheusText.h"

namespace sentor {

void MetricsFile::Update(const StatusSnapshot& snapshot) {
  if (path_.empty()) return;
  std::string text = FormatPrometheus(snapshot, SENTOR_VERSION);
  if (text == written_ && failures_ == 0) return;
  if (!sup_.platform.files.PublishFile(path_, text)) {
    if (++failures_ == 2) sup_.WriteLog(ComposeLog(LogId::MetricsWriteFailed, {path_}), 1);
    return;
  }
  if (failures_ >= 2) sup_.WriteLog(ComposeLog(LogId::MetricsWriteResumed, {path_}), 0);
  failures_ = 0;
  written_ = std::move(text);
}

}  // namespace sentor
