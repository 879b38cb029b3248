// platform/win32: the bundle of the real platform parts Sentor runs on.
#include "platform/Platform.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Evidence.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32ProcessServices.h"
#include "platform/win32/Win32Profile.h"
#include "platform/win32/Win32SystemInfo.h"

namespace sentor {
namespace {

class Win32Platform final : public NativePlatform {
 public:
  // Refers into this object, so the bundle must live as long as the reference is used.
  Platform& Get() override { return platform_; }

 private:
  Win32Clock clock_;
  Win32FileSystem files_;
  Win32SystemInfo system_;
  Win32ProcessServices processes_;
  Win32Profile profile_;
  Win32Evidence evidence_;
  // Declared last because members are constructed in order of declaration: the six parts above
  // exist before it is given them, and are destroyed after it.
  Platform platform_{clock_, files_, system_, processes_, profile_, &evidence_};
};

}  // namespace

std::unique_ptr<NativePlatform> MakeNativePlatform() { return std::make_unique<Win32Platform>(); }

}  // namespace sentor
