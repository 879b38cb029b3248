#pragma once
// The once-a-second refresh of the main window's four display lines (timer TIMER_STATUS), the
// publication of the system memory load for the loop's memory rule, the own-memory guard and the
// half-hour memory line in the log.
#include <cstdint>
#include <string>

#include "platform/Types.h"
#include "ui/DialogView.h"
#include "watch/Supervisor.h"

namespace sentor {

// Sentor closes itself above this many units of its own memory.
inline constexpr std::uint32_t kOwnMemoryLimit = 100;
// The own-memory unit: bytes / 1000 / 1024, shown as "MB" like the system figures.
inline constexpr std::uint64_t kOwnMemoryUnit = 1'024'000;

// The memory figures as last read; a figure never read is marked unknown.
struct MemoryFigures {
  bool systemKnown = false;
  std::uint32_t load = 0, used = 0, total = 0;
  bool ownKnown = false;
  std::uint32_t own = 0;
};

// The texts, pure so that they can be checked byte for byte.
std::string FormatMemoryLine(bool memoryCheck, std::uint32_t load, bool aliveStarted,
                             int initialLoad, std::uint32_t usedMb, std::uint32_t totalMb);
std::string FormatOwnMemoryCaption(std::uint32_t own);
std::string FormatOwnMemoryOverrun(std::uint32_t own);
std::string FormatHalfHourLine(std::uint32_t load, std::uint32_t usedMb, std::uint32_t totalMb,
                               std::uint32_t own);
// "[PAUSED]", "[MONITORING]" once the runtime's alive messages are watched, else "[Monitoring]".
const char* ModeWord(bool paused, bool aliveStarted);
std::string FormatStatusLine(bool paused, bool aliveStarted, int runState, int faultCode,
                             std::uint32_t maxDelay, int restartCount);
// The status line with what the window adds while the inbound messages have no socket.
std::string WithInboundSocket(std::string statusLine, bool inboundUp);
// The status line with what the window adds while a wait after a spent launch budget runs:
// `untilText` is when it ends; empty adds nothing.
std::string WithBackoff(std::string statusLine, const std::string& untilText);
// The time format of the run history line.
inline constexpr const char* kRunHistoryTimeFormat = "%y/%m/%d %H:%M:%S";
// The status line from the supervision state as it is now.
std::string CurrentStatusLine(SupervisionState& state);
// `startText` and `stopText` are already formatted; the later event stands second.
std::string FormatRunHistory(Time64 start, Time64 stop, const std::string& startText,
                             const std::string& stopText);

class StatusRefresh {
 public:
  explicit StatusRefresh(Supervisor& supervisor) : sup_(supervisor) {}

  // One refresh. Asks `view` to close when the own-memory guard trips.
  void Run(DialogView& view);

  // The latest figures each query gave, kept across failed queries.
  const MemoryFigures& lastMemory() const { return lastMemory_; }

 private:
  using Memory = MemoryFigures;
  Memory SystemMemoryLine(DialogView& view);
  void OwnMemoryCaption(DialogView& view, Memory& m);
  void HalfHourLine(const Memory& m);
  void StatusLine(DialogView& view);
  void RunHistoryLine(DialogView& view);

  Supervisor& sup_;
  // What the last status and run history lines were made from. Kept per window, so a second
  // dialog in the same process (tests) starts afresh.
  int shownRunState_ = -1;
  int shownFaultCode_ = -1;
  std::uint32_t shownMaxDelay_ = 0;
  std::uint32_t shownMinDelay_ = 0;
  Tick shownAliveTick_ = 0;
  int shownRestartCount_ = 0;
  int shownInboundUp_ = 1;
  Time64 shownBackoffUntil_ = 0;
  Time64 shownStart_ = 0;
  Time64 shownStop_ = 0;
  bool halfHourLogged_ = false;
  MemoryFigures lastMemory_;
};

}  // namespace sentor
