// Writes a year of daily logs for many stations, as a busy fleet would make them: the half-hour
// memory line, and every few days a kill, a crash, a crash loop, pop-ups and web server kills.
// Usage: report-log-gen FOLDER STATIONS DAYS [MEMORY_LINES_PER_HALF_HOUR]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "log/EventLog.h"
#include "log/LogTexts.h"
#include "report/LogLine.h"

namespace {

using sentor::LogId;

// Stamps and writes the lines of one day. It holds only a reference to the stream, which must
// outlive it.
class DayWriter {
 public:
  DayWriter(std::ofstream& out, std::int64_t day) : out_(out), day_(day) {}
  // `second` counts from midnight: 3725 becomes 01:02:05. The hour is not wrapped, so callers must
  // stay below 86400.
  void Line(int second, LogId id, std::initializer_list<std::string_view> values = {}) {
    const sentor::report::CivilDate c = sentor::report::CivilFromDays(day_);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", c.year, c.month, c.day,
                  second / 3600, second / 60 % 60, second % 60);
    out_ << sentor::EventLog::ComposeLine(stamp, sentor::ComposeLog(id, values),
                                          sentor::LogLevel(id) != 0);
  }

 private:
  std::ofstream& out_;
  std::int64_t day_;
};

void Day(DayWriter& w, std::mt19937& rng, bool first, int busy) {
  if (first) {
    w.Line(0, LogId::SentorStarted, {"1", "10", "1", "90"});
    w.Line(5, LogId::ProjectPathWatching, {"D:\\VORAN\\프로젝트"});
    w.Line(6, LogId::FirstAlive);
  }
  // Values 5 to 9 fall through to the default case, so about half of the days have no incident.
  const int event = static_cast<int>(rng() % 10);
  // The latest start is 46 * 1800 + 60 = 82860, or 23:01:00; the longest incident runs 900 s more
  // and still ends on the same day.
  const int at = 1800 * static_cast<int>(rng() % 47) + 60;
  for (int half = 0; half < 48; ++half) {
    const int t = half * 1800;
    // One second apart from the start of the half hour, so up to 60 of these lines come before an
    // incident, which begins at second 60.
    for (int i = 0; i < busy; ++i) w.Line(t + i, LogId::MemoryFigures, {"41", "3300", "8000", "5"});
    // Lets through just the half hour that contains `at`: for 3660 that is t = 3600, as 1800 +
    // 1800 <= 3660 and 5400 > 3660.
    if (t + 1800 <= at || t > at) continue;
    switch (event) {
      case 0:
        w.Line(at, LogId::KilledHung);
        w.Line(at + 1, LogId::RuntimeVanished);
        w.Line(at + 13, LogId::Launch, {"1"});
        w.Line(at + 20, LogId::ProjectPathWatching, {"D:\\VORAN\\프로젝트"});
        break;
      case 1:
        w.Line(at, LogId::RuntimeVanished);
        w.Line(at + 12, LogId::Launch, {"1"});
        break;
      case 2:
        // Five rounds 20 s apart, each a disappearance and a launch 12 s later; the fifth launch,
        // at 92 s, is logged as the last one, and the runtime vanishes again at 100 s.
        for (int i = 0; i < 5; ++i) {
          w.Line(at + i * 20, LogId::RuntimeVanished);
          w.Line(at + i * 20 + 12, i < 4 ? LogId::Launch : LogId::LastLaunch, {std::to_string(i + 1)});
        }
        w.Line(at + 100, LogId::RuntimeVanished);
        w.Line(at + 900, LogId::ProjectPathWatching, {"D:\\VORAN\\프로젝트"});
        break;
      case 3:
        w.Line(at, LogId::PopupRemoved);
        w.Line(at + 60, LogId::KilledWebSilent);
        break;
      case 4:
        w.Line(at, LogId::KilledMemory, {"95", "90"});
        w.Line(at + 1, LogId::RuntimeVanished);
        w.Line(at + 13, LogId::Launch, {"1"});
        break;
      default:
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: report-log-gen FOLDER STATIONS DAYS [MEMORY_LINES_PER_HALF_HOUR]\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  // A word that is not a number reads as 0, which yields no stations or no daily files.
  const int stations = std::atoi(argv[2]), days = std::atoi(argv[3]);
  const int busy = argc == 5 ? std::atoi(argv[4]) : 1;
  const std::int64_t firstDay = *sentor::report::DaysFromCivil(2026, 1, 1);
  for (int s = 0; s < stations; ++s) {
    // Seeded by the station's number, so the same arguments give the same logs. Day draws twice
    // per day whatever happens, so a run over more days repeats the incidents of a shorter one and
    // adds to them.
    std::mt19937 rng(static_cast<unsigned>(s + 1));
    const std::filesystem::path log = root / ("station" + std::to_string(s + 1)) / "Log";
    std::filesystem::create_directories(log);
    for (int d = 0; d < days; ++d) {
      const sentor::report::CivilDate c = sentor::report::CivilFromDays(firstDay + d);
      char name[32];
      std::snprintf(name, sizeof name, "%04d%02d%02d.WLOG", c.year, c.month, c.day);
      // Binary mode keeps line ends as composed on every platform; opening also empties an
      // existing file, so a second run replaces its days.
      std::ofstream out(log / name, std::ios::binary);
      DayWriter w(out, firstDay + d);
      Day(w, rng, d == 0, busy);
    }
  }
  return 0;
}
