/*
 * Queues replies under a lock and sends them from a pool of threads that grows on demand. Post
 * admits or drops a request and wakes or starts a sender; Run takes the oldest reply, sends it
 * unlocked and then frees the asker's place. The asker set and the per-process counts cover a
 * reply from admission until its send has finished.
 */
#include "programs/win32/StatusReplier.h"

#include "watch/MessageWire.h"

namespace sentor {
namespace {

// How long an asker may take to accept its reply.
constexpr UINT kReplyTimeoutMs = 1000;

}  // namespace

StatusReplier::StatusReplier(std::function<void()> dropped) : dropped_(std::move(dropped)) {}

StatusReplier::~StatusReplier() {
  {
    // Set under the lock, so a sender about to sleep cannot miss it. Joining then waits for sends
    // still under way, up to their timeout.
    std::lock_guard hold(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& sender : senders_) sender.join();
}

bool StatusReplier::Waiting(HWND to) {
  std::lock_guard hold(mutex_);
  return askers_.contains(to);
}

// The caller holds the lock. With four replies pending for a process, a fifth window of it is
// refused.
bool StatusReplier::Admits(HWND to, DWORD process) const {
  if (askers_.size() >= kMaxAskers || askers_.contains(to)) return false;
  const auto found = perProcess_.find(process);
  return found == perProcess_.end() || found->second < kMaxPerProcess;
}

void StatusReplier::Post(HWND to, HWND from, const std::function<std::string()>& make) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(to, &process);
  {
    std::lock_guard hold(mutex_);
    if (Admits(to, process)) {
      askers_.insert(to);
      ++perProcess_[process];
      waiting_.push_back({to, from, process, make()});
      // Each idle sender takes one waiting reply; a new sender only when none is left for it.
      if (idle_ >= waiting_.size() || senders_.size() >= kMaxSenders) {
        wake_.notify_one();
      } else {
        senders_.emplace_back([this] { Run(); });
      }
      return;
    }
  }
  dropped_();
}

void StatusReplier::Run() {
  std::unique_lock hold(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(hold, [this] { return stop_ || !waiting_.empty(); });
    --idle_;
    if (stop_) return;
    Reply reply = std::move(waiting_.front());
    waiting_.pop_front();
    // Unlocked for the send, so a slow asker blocks neither Post nor the other senders.
    hold.unlock();
    COPYDATASTRUCT data{WM_WATCHDOG_STATUS, static_cast<DWORD>(reply.text.size()),
                        reply.text.data()};
    DWORD_PTR result = 0;
    const bool sent =
        ::SendMessageTimeoutW(reply.to, WM_COPYDATA, reinterpret_cast<WPARAM>(reply.from),
                              reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kReplyTimeoutMs,
                              &result) != 0;
    if (!sent) dropped_();
    hold.lock();
    askers_.erase(reply.to);
    // Erasing counts that reach zero keeps the map from growing with every process that ever
    // asked.
    if (--perProcess_[reply.process] == 0) perProcess_.erase(reply.process);
  }
}

}  // namespace sentor
