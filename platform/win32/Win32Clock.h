#pragma once
// platform/win32: GetTickCount, _time64, _localtime64_s and Sleep.
#include "platform/Clock.h"

namespace sentor {

class Win32Clock final : public Clock {
 public:
  Tick GetTickCount() override;
  Time64 Now() override;
  bool ToLocalTime(Time64 t, std::tm& out) override;
  void Sleep(std::uint32_t ms) override;
};

}  // namespace sentor
