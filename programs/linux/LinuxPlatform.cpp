// programs/linux: the bundle of the real platform parts Sentor runs on. Its profile is the INI
// file reader, which is no part of the OS layer.
#include "ini/IniProfile.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxEvidence.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxProcessServices.h"
#include "platform/linux/LinuxSystemInfo.h"

namespace sentor {
namespace {

class LinuxPlatform final : public NativePlatform {
 public:
  Platform& Get() override { return platform_; }

 private:
  LinuxClock clock_;
  LinuxFileSystem files_;
  LinuxSystemInfo system_;
  LinuxProcessServices processes_{clock_};
  IniProfile profile_{files_};
  LinuxEvidence evidence_;
  Platform platform_{clock_, files_, system_, processes_, profile_, &evidence_};
};

}  // namespace

std::unique_ptr<NativePlatform> MakeNativePlatform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace sentor
