#include "log/LineOutput.h"

namespace sentor {

void LineOutput::Send() {
  std::size_t sent = 0;
  while (sent < pending_.size()) {
    const std::size_t n = write_(std::string_view(pending_).substr(sent));
    if (n == 0) break;
    sent += n;
  }
  pending_.erase(0, sent);
}

// After a drop, lines go on being dropped until the backlog has left: an output that drains
// slowly then gets one note for its stall, not one for each time a line found room. The note goes
// in only together with room for what follows it, so it never stands alone before a line that is
// dropped after all.
bool LineOutput::TakeNote(std::size_t roomAfter) {
  if (dropped_ == 0) return true;
  if (!pending_.empty()) return false;
  const std::string note = note_(dropped_);
  if (note.size() + roomAfter > capacity_) return false;
  pending_ += note;
  dropped_ = 0;
  return true;
}

void LineOutput::Write(std::string_view line) {
  std::lock_guard hold(mutex_);
  Send();
  if (!TakeNote(line.size()) || pending_.size() + line.size() > capacity_) {
    ++dropped_;
    return;
  }
  pending_ += line;
  Send();
}

void LineOutput::Flush() {
  std::lock_guard hold(mutex_);
  Send();
  if (TakeNote(0)) Send();
}

std::uint64_t LineOutput::dropped() {
  std::lock_guard hold(mutex_);
  return dropped_;
}

}  // namespace sentor
