/*
 * Turns chunks of any size into one sink call per line, keeping an unfinished line in pending_
 * between calls of Feed. End must follow a file's last chunk, or its unfinished line would run
 * into the next file's first.
 */
#include "report/LineSplitter.h"

namespace sentor::report {

void LineSplitter::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    if (end != std::string_view::npos && pending_.empty() && !overlong_ && part.size() <= maxLine_) {
      sink_(part, true);  // the whole line in this chunk: no copy
      bytes.remove_prefix(end + 1);
      continue;
    }
    // A line of exactly maxLine_ bytes still passes: with a limit of 4, "ab" held and "cde"
    // arriving make 5, and the line is given up.
    if (!overlong_ && pending_.size() + part.size() > maxLine_) {
      overlong_ = true;
      pending_.clear();
      pending_.shrink_to_fit();
    }
    if (!overlong_) pending_ += part;
    if (end == std::string_view::npos) return;
    if (overlong_) {
      sink_({}, false);
    } else {
      sink_(pending_, true);
    }
    pending_.clear();
    overlong_ = false;
    bytes.remove_prefix(end + 1);
  }
}

void LineSplitter::End() {
  if (overlong_ || !pending_.empty()) sink_(pending_, false);
  pending_.clear();
  overlong_ = false;
}

}  // namespace sentor::report
