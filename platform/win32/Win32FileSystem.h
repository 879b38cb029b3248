#pragma once
// platform/win32: files through CreateFileW, FindFirstFileW and MoveFileExW.
#include "platform/FileSystem.h"

namespace sentor {

class Win32FileSystem final : public FileSystem {
 public:
  char Separator() const override { return '\\'; }
  bool Exists(const std::string& path) override;
  bool AppendExclusive(const std::string& path, std::string_view bytes) override;
  std::vector<FoundFile> FindFiles(const std::string& pattern) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  std::optional<std::string> ReadFileStart(const std::string& path, std::size_t limit) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool ReplaceFile(const std::string& path, std::string_view bytes) override;
  bool PublishFile(const std::string& path, std::string_view bytes, std::string& why) override;
};

// A FILETIME (100 ns steps since 1601-01-01 UTC) as seconds since 1970-01-01 UTC.
Time64 FileTimeToTime64(std::uint32_t low, std::uint32_t high);

}  // namespace sentor
