#include "ui/MetricsFile.h"

#include "app/Version.h"
#include "text/OneLine.h"
#include "ui/PrometheusText.h"

namespace sentor {

void MetricsFile::Update(const StatusSnapshot& snapshot) {
  if (path_.empty()) return;
  std::string text = FormatPrometheus(snapshot, SENTOR_VERSION);
  if (text == written_ && failures_ == 0) return;
  std::string why;
  if (!sup_.platform.files.PublishFile(path_, text, why)) {
    if (++failures_ == 2) {
      sup_.WriteLog("메트릭 파일 쓰기 실패(" + OneLine(path_) + ": " + OneLine(why) + ")", 1);
    }
    return;
  }
  if (failures_ >= 2) sup_.WriteLog("메트릭 파일 쓰기 재개(" + OneLine(path_) + ")", 0);
  failures_ = 0;
  written_ = std::move(text);
}

}  // namespace sentor
