#pragma once
// programs/win32: delivers status replies as WM_COPYDATA from a thread of its own. Copy-data can
// only be sent, and a send waits for the receiving window; the window's thread hands the reply over
// and goes on at once, so an asker that does not answer never holds up Sentor's window.
#include "platform/win32/Windows.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sentor {

class StatusReplier {
 public:
  // `dropped` runs (on either thread, never under the replier's lock) for every reply that is
  // not delivered.
  explicit StatusReplier(std::function<void()> dropped);
  ~StatusReplier();
  StatusReplier(const StatusReplier&) = delete;
  StatusReplier& operator=(const StatusReplier&) = delete;

  // Sends the text `make` gives to the window `to` as copy-data from `from`. Each asker has at
  // most one reply waiting or on its way, and at most kMaxAskers askers have one: a request
  // beyond that is dropped before its text is made, so a flood costs a look-up a request and
  // holds one reply at most, while another asker still gets its answer.
  void Post(HWND to, HWND from, const std::function<std::string()>& make);

  static constexpr std::size_t kMaxAskers = 16;

 private:
  struct Reply {
    HWND to;
    HWND from;
    std::string text;
  };
  void Run();
  bool Waiting(HWND to) const;

  std::function<void()> dropped_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::deque<Reply> queue_;  // the front one is on its way
  std::thread thread_;
};

}  // namespace sentor
