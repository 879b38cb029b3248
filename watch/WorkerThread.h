#pragma once
// The one worker thread of a run and the stop handshake on m_bRunThread.
#include <atomic>
#include <thread>

#include "watch/Supervisor.h"

namespace sentor {

class WorkerThread {
 public:
  // Starts WatchThreadProc on its own thread with `supervisor` as its only argument.
  explicit WorkerThread(Supervisor& supervisor);
  // Stops the worker if Stop has not run.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // The close side of the handshake: stores 0 and yields until the worker, after its current
  // pass and the sleep behind it, stores 1 as its last act. No time limit. Call without holding
  // m_csState. Runs once; later calls return at once. m_bRunThread is 1 afterwards.
  void Stop();

 private:
  Supervisor& supervisor_;
  // Set once WatchThreadProc has returned, so that a worker that ended before the request is
  // not waited for.
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace sentor
