#include "watch/WorkerThread.h"

#include "watch/WatchLoop.h"

namespace sentor {

WorkerThread::WorkerThread(Supervisor& supervisor)
    : supervisor_(supervisor), thread_([&supervisor] { WatchThreadProc(supervisor); }) {}

WorkerThread::~WorkerThread() { Stop(); }

void WorkerThread::Stop() {
  if (!thread_.joinable()) return;
  std::atomic<int>& runThread = supervisor_.state.m_bRunThread;
  if (runThread.load() != 0) {
    runThread.store(0);
    while (runThread.load() == 0) std::this_thread::yield();
  }
  thread_.join();
}

}  // namespace sentor
