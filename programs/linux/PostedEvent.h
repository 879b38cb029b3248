#pragma once
// programs/linux: a wake-up for the poll loop (eventfd), the counterpart of posting a message to
// the window: Post returns at once and the loop handles the event on its next turn.
#include "platform/linux/UniqueFd.h"

namespace sentor {

class PostedEvent {
 public:
  PostedEvent();
  int get() const { return fd_.get(); }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  void Post();
  // true when at least one Post came since the last call; several count as one.
  bool Take();

 private:
  UniqueFd fd_;
};

}  // namespace sentor
