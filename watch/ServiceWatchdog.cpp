#include "watch/ServiceWatchdog.h"

#include <algorithm>

namespace sentor {
namespace {

void Add(std::string& out, std::string_view assignment) {
  if (!out.empty()) out += '\n';
  out += assignment;
}

}  // namespace

std::string ServiceWatchdog::Check(std::uint64_t passes, std::string_view statusLine) {
  std::string out;
  if (!ready_ && passes > 0) {
    ready_ = true;
    Add(out, "READY=1");
  }
  // A ping with every check after which a pass completed: a second apart, well within the half
  // interval the manager asks for; a throttle near the check period would double the gaps.
  if (ready_ && watched_ && passes != pingedPasses_) {
    pingedPasses_ = passes;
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
