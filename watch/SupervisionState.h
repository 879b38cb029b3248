#pragma once
// The state that the window's thread and the worker share.
//
// Access rules:
//  G  members above the atomics: written only while holding m_csState; the worker reads them only
//     while holding it; the window's thread holds it to read what both threads write.
//  A  the std::atomic members: whole-word loads, stores and exchanges, no lock needed.
//  F  m_strInstallPath and m_nEnable: set before the worker starts; m_nEnable is the window's alone.
// Holds are short and never wait for anything; only the dump scan logs while holding the lock,
// which is why it is recursive.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Types.h"
#include "watch/SupervisionCounters.h"

namespace sentor {

enum RunState : int { RUN_WAITING = 0, RUN_WATCHING = 1, RUN_STOPPED = 2 };

enum FaultCode : int {
  FAULT_NONE = 0,
  FAULT_LOG_FILE = 1,
  FAULT_PID_SEARCH = 2,
  FAULT_RESTARTED = 3,
  FAULT_EXCEPTION_1 = 4,
  FAULT_EXCEPTION_2 = 5,
  FAULT_EXCEPTION_3 = 6,
  FAULT_EXCEPTION_4 = 7,
  FAULT_LAUNCH_FAILED = 8,
};

extern const char* const g_pszRunStateNames[3];
extern const char* const g_pszFaultCodeNames[9];

class SupervisionState {
 public:
  explicit SupervisionState(Clock& clock);
  SupervisionState(const SupervisionState&) = delete;
  SupervisionState& operator=(const SupervisionState&) = delete;

  std::recursive_mutex m_csState;

  // G: guarded by m_csState.
  int m_nRunState = RUN_WAITING;
  int m_nFaultCode = FAULT_NONE;
  std::uint32_t m_dwMaxDelay = 0;
  std::uint32_t m_dwMinDelay = 0xFFFFFFFFu;
  Tick m_dwLastResponseTick = 0;
  std::vector<std::string> m_listInstallDumps;
  std::vector<std::string> m_listProjectDumps;
  int m_nTimeout = 10;
  std::string m_strProjectPath;
  std::string m_strInboundDown;  // why the inbound messages have no socket; empty while they have

  // A: atomic words.
  std::atomic<int> m_bRunThread{1};
  std::atomic<int> m_bPause{0};
  std::atomic<int> m_nAliveSignal{0};   // 1 alive, -1 dump written, 0 none
  std::atomic<int> m_bWebAlive{0};
  std::atomic<Tick> m_dwAliveTick{0};
  std::atomic<Tick> m_dwWebAliveTick{0};
  std::atomic<int> m_nRestartCount{0};
  std::atomic<std::uint32_t> m_nMemLoad{0};
  std::atomic<int> m_nInitialMemLoad{0};
  std::atomic<int> m_bMemoryCheck{0};
  std::atomic<int> m_nMemThreshold{0};
  std::atomic<Time64> m_tLastStart;
  std::atomic<Time64> m_tLastStop;
  SupervisionCounters m_counters;
  std::atomic<std::uint64_t> m_nPassCount{0};  // passes the worker has completed
  // Steps of a bounded wait inside a pass (a close request's grace): the worker is at work.
  std::atomic<std::uint64_t> m_nWorkerSteps{0};
  // The wait after a spent launch budget: its length (0: none), its number, and when it ends.
  std::atomic<std::uint32_t> m_nBackoffSeconds{0};
  std::atomic<int> m_nBackoffRound{0};
  std::atomic<Time64> m_tBackoffUntil{0};

  // F: fixed once the worker runs.
  std::string m_strInstallPath;
  int m_nEnable = 0;

  // Restarts every time-out of the loop from now and stops both alive watches.
  void ResetWatchTimers();
  void ResetDelayStats();
  void ClearSeenDumps();

  // One hold each.
  void SetRunState(int code);
  void SetFaultCode(int code);
  int RunState();
  int FaultCode();
  // m_nTimeout * 1000 as an unsigned 32-bit product, read under the lock.
  std::uint32_t TimeoutMs();
  Tick LastResponseTick();

 private:
  Clock& clock_;
};

}  // namespace sentor
