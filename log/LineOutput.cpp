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

// The note goes in only together with room for what follows it, so it never stands alone
// before a line that is dropped after all.
bool LineOutput::TakeNote(std::size_t roomAfter) {
  if (dropped_ == 0) return true;
  const std::string note = note_(dropped_);
  if (pending_.size() + note.size() + roomAfter > capacity_) return false;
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
  if (pending_.empty() && TakeNote(0)) Send();
}

std::uint64_t LineOutput::dropped() {
  std::lock_guard hold(mutex_);
  return dropped_;
}

}  // namespace sentor
