#pragma once
// platform/linux: the clock. May include POSIX headers; the core never does.
#include "platform/Clock.h"

namespace sentor {

class LinuxClock final : public Clock {
 public:
  Tick GetTickCount() override;
  Time64 Now() override;
  bool ToLocalTime(Time64 t, std::tm& out) override;
  void Sleep(std::uint32_t ms) override;
};

}  // namespace sentor
