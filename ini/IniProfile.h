#pragma once
// INI profile access for systems without the Windows profile functions, on top of FileSystem.
#include "platform/FileSystem.h"
#include "platform/ProfileStore.h"

namespace sentor {

class IniProfile final : public ProfileStore {
 public:
  explicit IniProfile(FileSystem& files) : files_(files) {}
  int GetProfileInt(const std::string& section, const std::string& key, int defaultValue,
                    const std::string& path) override;
  std::vector<std::string> GetProfileSection(const std::string& section,
                                             const std::string& path) override;
  bool WriteProfileString(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& path) override;

 private:
  FileSystem& files_;
};

}  // namespace sentor
