#include "log/EventLog.h"

#include "log/FormatTime.h"

namespace sentor {

std::string EventLog::ComposeLine(const std::string& timestamp, std::string_view message,
                                  bool isError) {
  std::string line;
  line.reserve(timestamp.size() + message.size() + 32);
  line += timestamp;
  line += isError ? " [오류]" : " [보고]";
  line += " [WATCHDOG] ";
  line += message;
  line += "\r\n";
  return line;
}

bool EventLog::Append(const std::string& installPath, std::string_view message, bool isError) {
  // One clock reading for both the file name and the time stamp, so a line always lands in the
  // file whose date it carries.
  const Time64 now = clock_.Now();
  const char sep = files_.Separator();
  const std::string path =
      installPath + sep + "Log" + sep + FormatTime(clock_, "%Y%m%d.WLOG", now);
  const std::string line = ComposeLine(FormatTime(clock_, "%Y/%m/%d %H:%M:%S", now), message, isError);

  std::lock_guard serialise(writers_);
  if (echo_) echo_(std::string_view(line).substr(0, line.size() - 2), isError);
  const bool written = files_.AppendExclusive(path, line);
  if (!written) ++lost_;
  if (written == failing_) {
    failing_ = !written;
    if (faultNote_) faultNote_({failing_, path, lost_});
    if (written) lost_ = 0;
  }
  return written;
}

}  // namespace sentor
