#pragma once
// ui/win32: delivers status replies as WM_COPYDATA from a thread of its own. Copy-data can only be
// sent, and a send waits for the receiving window; the window's thread hands the reply over and
// goes on at once, so an asker that does not answer never holds up Sentor's window.
#include "platform/win32/Windows.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sentor {

class StatusReplier {
 public:
  // `dropped` runs (on either thread) for every reply that is not delivered.
  explicit StatusReplier(std::function<void()> dropped);
  ~StatusReplier();
  StatusReplier(const StatusReplier&) = delete;
  StatusReplier& operator=(const StatusReplier&) = delete;

  // Sends `text` to the window `to` as copy-data from `from`. One reply is on its way at a time:
  // a reply handed over meanwhile is dropped, so a flood of requests holds one reply at most.
  void Post(HWND to, HWND from, std::string text);

 private:
  void Run();

  std::function<void()> dropped_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool pending_ = false;
  HWND to_ = nullptr;
  HWND from_ = nullptr;
  std::string text_;
  std::thread thread_;
};

}  // namespace sentor
