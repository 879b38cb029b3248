#pragma once
// programs/win32: delivers status replies as WM_COPYDATA from threads of its own. Copy-data can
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
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sentor {

class StatusReplier {
 public:
  // `dropped` runs (on any of its threads, never under the replier's lock) for every reply that
  // is not delivered.
  explicit StatusReplier(std::function<void()> dropped);
  ~StatusReplier();
  StatusReplier(const StatusReplier&) = delete;
  StatusReplier& operator=(const StatusReplier&) = delete;

  // Sends the text `make` gives to the window `to` as copy-data from `from`; only ever called
  // from one thread. Each asker window has at most one reply waiting or on its way, each asker
  // process at most kMaxPerProcess, and all askers together at most kMaxAskers: a request beyond
  // that is dropped before its text is made. Replies wait in the order asked, each asker once, so
  // the askers take turns; up to kMaxSenders are on their way at once, so askers that are slow to
  // take theirs (a flood from processes that never read them) hold up only their own.
  void Post(HWND to, HWND from, const std::function<std::string()>& make);

  // `to` has a reply waiting or on its way: a request of it now would be dropped.
  bool Waiting(HWND to);

  static constexpr std::size_t kMaxAskers = 256;
  static constexpr std::size_t kMaxPerProcess = 4;
  static constexpr std::size_t kMaxSenders = 64;

 private:
  struct Reply {
    HWND to;
    HWND from;
    DWORD process;
    std::string text;
  };
  void Run();
  bool Admits(HWND to, DWORD process) const;

  std::function<void()> dropped_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::deque<Reply> waiting_;
  std::unordered_set<HWND> askers_;  // a reply waiting or on its way
  std::unordered_map<DWORD, std::size_t> perProcess_;
  std::size_t idle_ = 0;  // senders waiting for a reply
  std::vector<std::thread> senders_;
};

}  // namespace sentor
