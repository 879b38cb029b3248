#pragma once
// platform/win32: the settings file through the system's own profile functions, the same ones
// the runtime uses on the same file.
#include "platform/ProfileStore.h"

namespace sentor {

class Win32Profile final : public ProfileStore {
 public:
  int GetProfileInt(const std::string& section, const std::string& key, int defaultValue,
                    const std::string& path) override;
  std::vector<std::string> GetProfileSection(const std::string& section,
                                             const std::string& path) override;
  bool WriteProfileString(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& path) override;
};

}  // namespace sentor
