#pragma once
// platform/linux: files through POSIX calls. May include POSIX headers; the core never does.
#include "platform/FileSystem.h"

namespace sentor {

class LinuxFileSystem final : public FileSystem {
 public:
  char Separator() const override { return '/'; }
  bool Exists(const std::string& path) override;
  bool AppendExclusive(const std::string& path, std::string_view bytes) override;
  std::vector<FoundFile> FindFiles(const std::string& pattern) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  std::optional<std::string> ReadFileStart(const std::string& path, std::size_t limit) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool ReplaceFile(const std::string& path, std::string_view bytes) override;
  bool PublishFile(const std::string& path, std::string_view bytes, std::string& why) override;
};

// Wildcard match of a file name ('*' any run, '?' one byte), ASCII letters without regard to case,
// as the Windows file search matches "*_VORANX.DMP".
bool MatchFileName(std::string_view pattern, std::string_view name);

}  // namespace sentor
