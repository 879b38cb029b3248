#include "programs/win32/StatusReplier.h"

#include <algorithm>

#include "watch/MessageWire.h"

namespace sentor {
namespace {

// How long an asker may take to accept its reply.
constexpr UINT kReplyTimeoutMs = 1000;

}  // namespace

StatusReplier::StatusReplier(std::function<void()> dropped)
    : dropped_(std::move(dropped)), thread_([this] { Run(); }) {}

StatusReplier::~StatusReplier() {
  {
    std::lock_guard hold(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool StatusReplier::Waiting(HWND to) const {
  return std::any_of(queue_.begin(), queue_.end(), [to](const Reply& r) { return r.to == to; });
}

void StatusReplier::Post(HWND to, HWND from, const std::function<std::string()>& make) {
  {
    std::lock_guard hold(mutex_);
    if (queue_.size() < kMaxAskers && !Waiting(to)) {
      // Only this thread adds to the queue, and the text is made under the lock, so a second
      // request of the same asker meanwhile cannot slip in beside it.
      queue_.push_back({to, from, make()});
      wake_.notify_one();
      return;
    }
  }
  dropped_();
}

void StatusReplier::Run() {
  std::unique_lock hold(mutex_);
  for (;;) {
    wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    // The reply stays in the queue while it is on its way: its asker counts as waiting.
    const HWND to = queue_.front().to;
    const HWND from = queue_.front().from;
    const std::string text = queue_.front().text;
    hold.unlock();
    COPYDATASTRUCT data{WM_WATCHDOG_STATUS, static_cast<DWORD>(text.size()),
                        const_cast<char*>(text.data())};
    DWORD_PTR result = 0;
    const bool sent = ::SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                                            reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                            kReplyTimeoutMs, &result) != 0;
    if (!sent) dropped_();
    hold.lock();
    queue_.pop_front();
  }
}

}  // namespace sentor
