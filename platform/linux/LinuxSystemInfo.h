#pragma once
// platform/linux: memory figures and Sentor's own executable, from /proc.
#include "platform/SystemInfo.h"

namespace sentor {

class LinuxSystemInfo final : public SystemInfo {
 public:
  bool GetMemoryStatus(MemoryStatus& out) override;
  bool GetOwnWorkingSet(std::uint64_t& bytes) override;
  std::string GetModuleFileName() override;
};

}  // namespace sentor
