#pragma once
// Everything the core needs from the operating system, in one bundle. MakeNativePlatform makes
// the real one: platform/win32 on Windows; programs/linux on Linux, where the profile store is the
// INI reader of ini/, above this layer. Tests build a simulated one.
#include <memory>

#include "platform/Clock.h"
#include "platform/EvidenceService.h"
#include "platform/FileSystem.h"
#include "platform/ProcessServices.h"
#include "platform/ProfileStore.h"
#include "platform/SystemInfo.h"

namespace sentor {

struct Platform {
  Clock& clock;
  FileSystem& files;
  SystemInfo& system;
  ProcessServices& processes;
  ProfileStore& profile;
  // Where the platform can capture evidence before a kill; null where it cannot.
  EvidenceService* evidence = nullptr;
};

// The platform of the machine Sentor runs on; owns its parts.
class NativePlatform {
 public:
  virtual ~NativePlatform() = default;
  virtual Platform& Get() = 0;
};
std::unique_ptr<NativePlatform> MakeNativePlatform();

}  // namespace sentor
