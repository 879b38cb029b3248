#include "watch/ServiceWatchdog.h"

#include <algorithm>

namespace sentor {
namespace {

void Add(std::string& out, std::string_view assignment) {
  if (!out.empty()) out += '\n';
  out += assignment;
}

}  // namespace

std::string ServiceWatchdog::Check(std::uint64_t passes, Tick now, std::string_view statusLine) {
  std::string out;
  if (!ready_ && passes > 0) {
    ready_ = true;
    Add(out, "READY=1");
  }
  // One ping a quarter interval at most: with checks a second apart and passes of about a second,
  // pings still come well within half the interval, as the manager asks, and not every second.
  if (ready_ && intervalMs_ != 0 && passes != pingedPasses_ &&
      (!pinged_ || TickDiff(now, pingTick_) >= intervalMs_ / 4)) {
    pinged_ = true;
    pingedPasses_ = passes;
    pingTick_ = now;
    Add(out, "WATCHDOG=1");
  }
  if (statusLine != status_) {
    status_ = statusLine;
    // One assignment per line: a line break would end it.
    std::string line(statusLine);
    std::replace(line.begin(), line.end(), '\n', ' ');
    Add(out, "STATUS=" + line);
  }
  return out;
}

}  // namespace sentor
