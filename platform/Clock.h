#pragma once
// Time as the core sees it. The real clocks live in platform/<os>/; tests use a virtual one.
#include <ctime>

#include "platform/Types.h"

namespace sentor {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since some fixed moment, 32 bits wide (GetTickCount).
  virtual Tick GetTickCount() = 0;
  // Current calendar time in seconds (_time64(NULL)).
  virtual Time64 Now() = 0;
  // Local broken-down time of `t`; false when it cannot be converted (_localtime64_s).
  virtual bool ToLocalTime(Time64 t, std::tm& out) = 0;
  // Suspends the calling thread (Sleep).
  virtual void Sleep(std::uint32_t ms) = 0;
};

}  // namespace sentor
