#include "watch/WorkerThread.h"

#include "watch/WatchLoop.h"

namespace sentor {

WorkerThread::WorkerThread(Supervisor& supervisor)
    : supervisor_(supervisor), thread_([this, &supervisor] {
        WatchThreadProc(supervisor);
        finished_.store(true);
      }) {}

WorkerThread::~WorkerThread() { Stop(); }

void WorkerThread::Stop() {
  if (!thread_.joinable()) return;
  std::atomic<int>& runThread = supervisor_.state.m_bRunThread;
  if (runThread.load() != 0) {
    runThread.store(0);
    while (runThread.load() == 0 && !finished_.load()) std::this_thread::yield();
  }
  thread_.join();
  // A worker that had ended before the request could not answer it.
  runThread.store(1);
}

}  // namespace sentor
