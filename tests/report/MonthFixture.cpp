// Writes a month of two stations' daily logs with known events into a folder:
// <folder>/A/Log (every kind of event, expected figures in ReportMonthTest) and <folder>/B/Log
// (a quiet station). Lines are framed and worded by the writers' own functions.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "log/EventLog.h"
#include "log/LogTexts.h"

namespace {

using sentor::LogId;

struct Entry {
  int day, h, m, s;
  int order;  // among lines of the same second
  std::string bytes;
};

class Station {
 public:
  void Line(int day, int h, int m, int s, LogId id, std::initializer_list<std::string_view> v = {}) {
    Raw(day, h, m, s, Frame(day, h, m, s, sentor::ComposeLog(id, v), sentor::LogLevel(id) != 0));
  }
  void Raw(int day, int h, int m, int s, std::string bytes) {
    entries_.push_back({day, h, m, s, static_cast<int>(entries_.size()), std::move(bytes)});
  }
  static std::string Frame(int day, int h, int m, int s, std::string_view message, bool isError) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2026/12/%02d %02d:%02d:%02d", day, h, m, s);
    return sentor::EventLog::ComposeLine(stamp, message, isError);
  }
  // The half-hour memory lines while Sentor runs: [from, to) in minutes of the month.
  void MemoryLines(int fromMinute, int toMinute) {
    for (int t = (fromMinute + 29) / 30 * 30; t < toMinute; t += 30) {
      const int day = t / 1440 + 1, h = t % 1440 / 60, m = t % 60;
      // Before any event of the same second.
      entries_.push_back({day, h, m, 0, -1,
                          Frame(day, h, m, 0, sentor::ComposeLog(LogId::MemoryFigures, {"41", "3300", "8000", "5"}), false)});
    }
  }
  void Write(const std::filesystem::path& log) {
    std::filesystem::create_directories(log);
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return std::tie(a.day, a.h, a.m, a.s, a.order) < std::tie(b.day, b.h, b.m, b.s, b.order);
    });
    std::map<int, std::string> files;
    for (const Entry& e : entries_) files[e.day] += e.bytes;
    for (const auto& [day, bytes] : files) {
      char name[16];
      std::snprintf(name, sizeof name, "202612%02d.WLOG", day);
      std::ofstream(log / name, std::ios::binary) << bytes;
    }
  }

 private:
  std::vector<Entry> entries_;
};

constexpr int Minute(int day, int h, int m) { return (day - 1) * 1440 + h * 60 + m; }

void StationA(Station& a) {
  a.Line(1, 8, 0, 0, LogId::SentorStarted, {"1", "10", "1", "90"});
  a.Line(1, 8, 0, 5, LogId::ProjectPathWatching, {"/srv/voran/프로젝트"});
  a.Line(1, 8, 0, 6, LogId::FirstAlive);
  a.MemoryLines(Minute(1, 8, 1), Minute(20, 20, 0) + 1);
  a.MemoryLines(Minute(20, 21, 1), Minute(22, 6, 0) + 1);
  a.MemoryLines(Minute(22, 6, 11), Minute(31, 23, 0));
  // 3rd: hang, down 13 s.
  a.Line(3, 10, 0, 0, LogId::KilledHung);
  a.Line(3, 10, 0, 1, LogId::RuntimeVanished);
  a.Line(3, 10, 0, 13, LogId::Launch, {"1"});
  // 5th to 6th: alive silence across midnight, 10 s on the 5th and 5 s on the 6th.
  a.Line(5, 23, 59, 50, LogId::KilledAliveSilent);
  a.Line(5, 23, 59, 51, LogId::RuntimeVanished);
  a.Line(6, 0, 0, 5, LogId::Launch, {"1"});
  // 8th: memory; the first launch refused, the second says nothing, the runtime announces: 30 s.
  a.Line(8, 12, 0, 0, LogId::KilledMemory, {"95", "90"});
  a.Line(8, 12, 0, 1, LogId::RuntimeVanished);
  a.Line(8, 12, 0, 13, LogId::Launch, {"1"});
  a.Line(8, 12, 0, 13, LogId::LaunchRefused, {"execve: EACCES (Permission denied)"});
  a.Line(8, 12, 0, 25, LogId::Launch, {"2"});
  a.Line(8, 12, 0, 30, LogId::ProjectPathWatching, {"/srv/voran/프로젝트"});
  // 10th: a crash loop of six ends, five launches, the last one given up; back at 09:30 by hand.
  const int loop[][2] = {{0, 12}, {20, 32}, {40, 52}, {60, 72}, {80, 92}};
  for (int i = 0; i < 5; ++i) {
    a.Line(10, 9, loop[i][0] / 60, loop[i][0] % 60, LogId::RuntimeVanished);
    if (i < 4) {
      a.Line(10, 9, loop[i][1] / 60, loop[i][1] % 60, LogId::Launch, {std::to_string(i + 1)});
    } else {
      a.Line(10, 9, loop[i][1] / 60, loop[i][1] % 60, LogId::LastLaunch);
    }
  }
  a.Line(10, 9, 1, 40, LogId::RuntimeVanished);
  a.Line(10, 9, 30, 0, LogId::ProjectPathWatching, {"/srv/voran/프로젝트"});
  // 12th: a new dump, 13 s.
  a.Line(12, 14, 0, 0, LogId::DumpInProject, {"/srv/voran/프로젝트/Dumps/1_VORANX.DMP"});
  a.Line(12, 14, 0, 0, LogId::KilledDump);
  a.Line(12, 14, 0, 1, LogId::RuntimeVanished);
  a.Line(12, 14, 0, 13, LogId::Launch, {"1"});
  // 14th: the runtime's own dump notice, 13 s.
  a.Line(14, 7, 0, 0, LogId::KilledDumpNotice);
  a.Line(14, 7, 0, 1, LogId::RuntimeVanished);
  a.Line(14, 7, 0, 13, LogId::Launch, {"1"});
  // 15th: no window, said twice before the kill took: one failure, 24 s.
  a.Line(15, 16, 0, 0, LogId::KilledNoWindow);
  a.Line(15, 16, 0, 11, LogId::KilledNoWindow);
  a.Line(15, 16, 0, 12, LogId::RuntimeVanished);
  a.Line(15, 16, 0, 24, LogId::Launch, {"1"});
  // 16th: the web server three times; the runtime stays up.
  for (int h = 1; h <= 3; ++h) a.Line(16, h, 0, 0, LogId::KilledWebSilent);
  // 18th: pop-ups.
  a.Line(18, 11, 0, 0, LogId::PopupRemoved);
  a.Line(18, 11, 0, 1, LogId::PopupRemoved);
  a.Line(18, 11, 5, 0, LogId::PopupNotRemoved);
  a.Line(18, 11, 6, 0, LogId::PopupOther, {"Notepad.exe"});
  // 20th: Sentor stopped for an hour with the runtime up.
  a.Line(20, 20, 0, 0, LogId::SentorEnded);
  a.Line(20, 21, 0, 0, LogId::SentorStarted, {"1", "10", "1", "90"});
  // 22nd: a hang 10 s before Sentor stops; started again 10 min later it finds no runtime and
  // launches 12 s after: 22 s down, one failure.
  a.Line(22, 5, 59, 50, LogId::KilledHung);
  a.Line(22, 5, 59, 51, LogId::RuntimeVanished);
  a.Line(22, 6, 0, 0, LogId::SentorEnded);
  a.Line(22, 6, 10, 0, LogId::SentorStarted, {"1", "10", "1", "90"});
  a.Line(22, 6, 10, 12, LogId::Launch, {"1"});
  // 25th: two unknown lines and three damaged ones (the last has no end).
  a.Raw(25, 3, 0, 0, Station::Frame(25, 3, 0, 0, "알 수 없는 새 메시지", false));
  a.Raw(25, 3, 0, 1, Station::Frame(25, 3, 0, 1, "VORAN 무응답 감지 : 강제", true));
  a.Raw(25, 3, 0, 2, "2026/12/25 03:00:02 [보고] [WATCHDOG] \xC0\xAF bad\r\n");
  a.Raw(25, 3, 0, 3, "--- not a log line ---\r\n");
  a.Raw(25, 23, 59, 59, "2026/12/25 23:59:59 [보고] [WATCH");
  a.Line(31, 23, 0, 0, LogId::SentorEnded);
}

void StationB(Station& b) {
  b.Line(1, 0, 0, 0, LogId::SentorStarted, {"1", "10", "0", "90"});
  b.MemoryLines(1, Minute(31, 23, 59) + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: report-month-fixture FOLDER\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  Station a, b;
  StationA(a);
  StationB(b);
  a.Write(root / "A" / "Log");
  b.Write(root / "B" / "Log");
  return 0;
}
