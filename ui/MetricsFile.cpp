#include "ui/MetricsFile.h"

#include "app/Version.h"
#include "ui/PrometheusText.h"

namespace sentor {

void MetricsFile::Update(const StatusSnapshot& snapshot) {
  if (path_.empty()) return;
  std::string text = FormatPrometheus(snapshot, SENTOR_VERSION);
  if (text == written_ && failures_ == 0) return;
  if (!sup_.platform.files.PublishFile(path_, text)) {
    if (++failures_ == 2) sup_.WriteLog("메트릭 파일 쓰기 실패(" + path_ + ")", 1);
    return;
  }
  if (failures_ >= 2) sup_.WriteLog("메트릭 파일 쓰기 재개(" + path_ + ")", 0);
  failures_ = 0;
  written_ = std::move(text);
}

}  // namespace sentor
