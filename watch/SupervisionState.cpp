/*
 * Holds the display names and the locked accessors of the state both threads share. Each method
 * takes m_csState itself; the lock is recursive, so a thread already holding it may call them.
 */
#include "watch/SupervisionState.h"

namespace sentor {

// Indexed by RunState, so the order must follow the enum; the fault names below follow FaultCode
// likewise.
const char* const g_pszRunStateNames[3] = {
    "대기중",
    "감시중",
    "정지 (감시안함)",
};

const char* const g_pszFaultCodeNames[9] = {
    "이상없음",
    "LOG 파일 생성 오류",
    "PID 검색오류 (시스템 메모리 부족 점검 필요)",
    "재시작",
    "예외상태1 검출",
    "예외상태2 검출",
    "예외상태3 검출",
    "예외상태4 검출",
    "VoranX 실행 실패",
};

SupervisionState::SupervisionState(Clock& clock) : clock_(clock) {
  m_listInstallDumps.reserve(10);
  m_listProjectDumps.reserve(10);
  const Time64 now = clock_.Now();
  m_tLastStart.store(now);
  m_tLastStop.store(now);
}

void SupervisionState::ResetWatchTimers() {
  std::lock_guard hold(m_csState);
  // The current tick, not 0, so that the time-out counts from this reset.
  m_dwLastResponseTick = clock_.GetTickCount();
  m_nAliveSignal.store(0);
  m_bWebAlive.store(0);
  m_dwAliveTick.store(0);
  m_dwWebAliveTick.store(0);
}

void SupervisionState::ResetDelayStats() {
  std::lock_guard hold(m_csState);
  m_dwMinDelay = 0xFFFFFFFFu;
  m_dwMaxDelay = 0;
}

// Every dump on disk counts as new afterwards, which is why AcceptProjectPath follows this with a
// silent scan.
void SupervisionState::ClearSeenDumps() {
  std::lock_guard hold(m_csState);
  m_listInstallDumps.clear();
  m_listProjectDumps.clear();
}

void SupervisionState::SetRunState(int code) {
  std::lock_guard hold(m_csState);
  m_nRunState = code;
}

void SupervisionState::SetFaultCode(int code) {
  std::lock_guard hold(m_csState);
  m_nFaultCode = code;
}

int SupervisionState::RunState() {
  std::lock_guard hold(m_csState);
  return m_nRunState;
}

int SupervisionState::FaultCode() {
  std::lock_guard hold(m_csState);
  return m_nFaultCode;
}

std::uint32_t SupervisionState::TimeoutMs() {
  std::lock_guard hold(m_csState);
  // Cast before multiplying, so a huge setting wraps rather than overflowing a signed int; 10
  // gives 10000.
  return static_cast<std::uint32_t>(m_nTimeout) * 1000u;
}

Tick SupervisionState::LastResponseTick() {
  std::lock_guard hold(m_csState);
  return m_dwLastResponseTick;
}

}  // namespace sentor
