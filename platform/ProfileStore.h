#pragma once
// INI profile access with the behaviour of GetPrivateProfileIntW, GetPrivateProfileSectionW and
// WritePrivateProfileStringW. Windows uses the real functions; other systems use IniProfile.
#include <string>
#include <vector>

namespace sentor {

class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  virtual int GetProfileInt(const std::string& section, const std::string& key, int defaultValue,
                            const std::string& path) = 0;
  // The section's entries in file order, as the section listing returns them.
  virtual std::vector<std::string> GetProfileSection(const std::string& section,
                                                     const std::string& path) = 0;
  virtual bool WriteProfileString(const std::string& section, const std::string& key,
                                  const std::string& value, const std::string& path) = 0;
};

}  // namespace sentor
