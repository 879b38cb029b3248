#pragma once
// Figures about the machine and about Sentor's own process.
#include <cstdint>
#include <string>

namespace sentor {

struct MemoryStatus {
  std::uint32_t load = 0;        // percent of physical memory in use, 0..100
  std::uint64_t totalPhys = 0;   // bytes
  std::uint64_t availPhys = 0;   // bytes
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // GlobalMemoryStatusEx; false when the figures could not be read.
  virtual bool GetMemoryStatus(MemoryStatus& out) = 0;
  // Working set of Sentor's own process in bytes (GetProcessMemoryInfo); false on failure.
  virtual bool GetOwnWorkingSet(std::uint64_t& bytes) = 0;
  // Full path of Sentor's own executable, UTF-8 (GetModuleFileNameW).
  virtual std::string GetModuleFileName() = 0;
};

}  // namespace sentor
