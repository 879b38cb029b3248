#pragma once
// platform/win32: GlobalMemoryStatusEx, GetProcessMemoryInfo and GetModuleFileNameW.
#include "platform/SystemInfo.h"

namespace sentor {

class Win32SystemInfo final : public SystemInfo {
 public:
  bool GetMemoryStatus(MemoryStatus& out) override;
  bool GetOwnWorkingSet(std::uint64_t& bytes) override;
  std::string GetModuleFileName() override;
};

}  // namespace sentor
