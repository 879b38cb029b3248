/*
 * Publishes the supervision figures to a file, and only where the path is free or holds this
 * installation's own metrics. Each Update stamps the event times, formats the text, stops if
 * nothing changed, and asks Refusal about the path before it publishes. Refusal tests the location
 * first and the content last; an empty reason lets the write go ahead. The failure count, the last
 * refusal and the last written text carry over between calls and decide what is logged and when a
 * write is due.
 */
#include "ui/MetricsFile.h"

#include "log/LogTexts.h"
#include "text/OneLine.h"
#include "ui/PrometheusText.h"

namespace sentor {
namespace {

// More than any first line Sentor writes for a folder of legal length.
constexpr std::size_t kFirstLineLimit = 4096;
// What the files of Sentor 0.1 started with, replaced as Sentor's own.
constexpr std::string_view kOldFirstLine = "# HELP sentor_runtime_up ";

// Folds ASCII letters only; other bytes, such as those of a UTF-8 name, must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Windows takes both separators.
std::size_t LastSeparator(std::string_view path, char separator) {
  return separator == '/' ? path.rfind('/') : path.find_last_of("\\/");
}

}  // namespace

std::string ChooseMetricsPath(std::string fromOption, const char* fromEnvironment) {
  // The option wins over the variable. With neither, the result is empty, which leaves the metrics
  // file off.
  if (!fromOption.empty() || fromEnvironment == nullptr) return fromOption;
  return fromEnvironment;
}

MetricsFile::MetricsFile(Supervisor& supervisor) : sup_(supervisor) {
  times_.start = sup_.platform.clock.Now();
}

void MetricsFile::Stamp(const StatusSnapshot& snapshot) {
  // Stamped when the refresh sees them, which is within a second of when they happened, so that
  // a figure stays the same from one file to the next.
  if (snapshot.passCount != passesSeen_) {
    passesSeen_ = snapshot.passCount;
    times_.lastPass = sup_.platform.clock.Now();
  }
  if (snapshot.aliveTick != aliveTickSeen_) {
    aliveTickSeen_ = snapshot.aliveTick;
    // Cleared first, so that a new tick whose age is not known does not keep the previous
    // message's time.
    times_.lastAlive.reset();
    if (snapshot.aliveAgeSeconds) {
      // Turns an age into a calendar time: at clock 1000 with an age of 3 seconds, the message is
      // dated 997.
      times_.lastAlive = sup_.platform.clock.Now() - static_cast<Time64>(*snapshot.aliveAgeSeconds);
    }
  }
}

void MetricsFile::Update(const StatusSnapshot& snapshot) {
  if (path_.empty()) return;
  Stamp(snapshot);
  std::string text = FormatPrometheus(snapshot, times_, version_);
  // The failure count matters when the figures return to those last written: the write is still
  // tried, so that the run of failures can end and be reported.
  if (text == written_ && failures_ == 0) return;
  // Asked again before each write, since another program may have put its own file at the path in
  // the meantime.
  if (const std::string why = Refusal(); !why.empty()) {
    Refuse(why);
    return;
  }
  std::string why;
  if (!sup_.platform.files.PublishFile(path_, text, why)) {
    // The exact comparison logs the second failure in a row only; the first and the third onwards
    // pass silently.
    if (++failures_ == 2) {
      sup_.WriteLog(ComposeLog(LogId::MetricsWriteFailed, {OneLine(path_) + ": " + OneLine(why)}), 1);
    }
    return;
  }
  // A single failure was not logged, so its recovery is not either. A refusal is logged at once,
  // so its end is reported too.
  if (failures_ >= 2 || !refused_.empty()) {
    sup_.WriteLog(ComposeLog(LogId::MetricsWriteResumed, {OneLine(path_)}), 0);
  }
  failures_ = 0;
  refused_.clear();
  written_ = std::move(text);
}

void MetricsFile::Refuse(const std::string& why) {
  // A refusal for a new reason is logged again, even if no write has succeeded in between.
  if (why == refused_) return;
  refused_ = why;
  sup_.WriteLog(ComposeLog(LogId::MetricsRefused, {OneLine(path_), why}), 1);
}

std::string MetricsFile::Refusal() {
  FileSystem& files = sup_.platform.files;
  const char sep = files.Separator();
  const std::size_t cut = LastSeparator(path_, sep);
  // A bare name lies in the current folder. A separator at position 0 is kept as the root:
  // "/m.prom" gives "/", while "/var/m.prom" gives "/var".
  const std::string folder =
      cut == std::string::npos ? "." : cut == 0 ? path_.substr(0, 1) : path_.substr(0, cut);
  const std::string_view name =
      cut == std::string::npos ? std::string_view(path_) : std::string_view(path_).substr(cut + 1);
  // The installation's own files are refused by where they are, so that a day's log or a
  // settings file that does not exist yet cannot be taken either.
  if (UnderLogFolder(folder)) return "로그 폴더(Log) 안의 파일";
  if (IsSettingsFile(folder, name)) return "설정 파일";
  return ForeignContent();
}

// Climbs by cutting the last part off the path's text: "/a/Log/x" is tried first, then "/a/Log",
// then "/a", where the separator at position 0 ends the loop.
bool MetricsFile::UnderLogFolder(const std::string& folder) {
  FileSystem& files = sup_.platform.files;
  const char sep = files.Separator();
  const std::string logFolder = sup_.state.m_strInstallPath + sep + "Log";
  std::string at = folder;
  for (;;) {
    if (files.SameFile(at, logFolder)) return true;
    const std::size_t cut = LastSeparator(at, sep);
    if (cut == std::string::npos || cut == 0) return false;
    at.resize(cut);
  }
}

bool MetricsFile::IsSettingsFile(const std::string& folder, std::string_view name) {
  FileSystem& files = sup_.platform.files;
  const std::string& install = sup_.state.m_strInstallPath;
  for (const char* settings : {"VoranX.ini", "VoranD.ini"}) {
    const std::string path = install + files.Separator() + settings;
    if (files.SameFile(path_, path)) return true;
    // The name is compared without regard to case, so "voranx.ini" in the installation folder is
    // refused as well.
    if (EqualNoCase(name, settings) && files.SameFile(folder, install)) return true;
  }
  return false;
}

std::string MetricsFile::ForeignContent() {
  FileSystem& files = sup_.platform.files;
  const std::optional<std::string> start = files.ReadFileStart(path_, kFirstLineLimit);
  if (!start) {
    // No start and no file means the path is free to be created; something that exists but gives
    // no start is refused.
    return files.Exists(path_) ? "읽을 수 있는 일반 파일이 아님" : std::string();
  }
  const std::string_view firstLine = std::string_view(*start).substr(0, start->find('\n'));
  // An empty file holds nothing that could be lost, so it may be taken like a file of Sentor's
  // own.
  if (start->empty() || firstLine == MetricsFirstLine(sup_.state.m_strInstallPath) ||
      firstLine.starts_with(kOldFirstLine)) {
    return {};
  }
  // The whole line did not match above, so the same opening here comes with a different folder
  // after it.
  if (firstLine.starts_with(kMetricsFirstLineStart)) return "다른 설치 경로의 메트릭 파일";
  return "Sentor의 메트릭 파일이 아님";
}

}  // namespace sentor
