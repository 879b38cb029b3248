/*
 * Passes one reply at a time from the posting thread to a worker thread, which sends it as
 * WM_COPYDATA. Post fills the slot only while pending_ is false, and Run clears pending_ only
 * after the send has returned, so a send in progress still counts as an occupied slot.
 */
#include "ui/win32/StatusReplier.h"

#include "watch/MessageWire.h"

namespace sentor {
namespace {

// How long an asker may take to accept its reply.
constexpr UINT kReplyTimeoutMs = 1000;

}  // namespace

// thread_ is declared last, so the mutex, the flags and the slot exist before Run first uses them.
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

void StatusReplier::Post(HWND to, HWND from, std::string text) {
  {
    std::lock_guard hold(mutex_);
    if (!pending_) {
      pending_ = true;
      to_ = to;
      from_ = from;
      text_ = std::move(text);
      wake_.notify_one();
      return;
    }
  }
  dropped_();
}

void StatusReplier::Run() {
  std::unique_lock hold(mutex_);
  for (;;) {
    wake_.wait(hold, [this] { return stop_ || pending_; });
    if (stop_) return;
    const HWND to = to_;
    const HWND from = from_;
    const std::string text = std::move(text_);
    // Sent without the lock, so Post can return at once meanwhile.
    hold.unlock();
    COPYDATASTRUCT data{WM_WATCHDOG_STATUS, static_cast<DWORD>(text.size()),
                        const_cast<char*>(text.data())};
    DWORD_PTR result = 0;
    const bool sent = ::SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                                            reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                            kReplyTimeoutMs, &result) != 0;
    if (!sent) dropped_();
    hold.lock();
    pending_ = false;
  }
}

}  // namespace sentor
