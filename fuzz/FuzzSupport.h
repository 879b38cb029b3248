#pragma once
// What the fuzz targets share: a platform that touches nothing outside the process (files held in
// memory, a clock that stands still, no processes), and a UTF-8 reader written apart from the
// product's own so that the two can check each other.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace sentor::fuzz {

// Stops the run with the input that broke a rule; libFuzzer keeps it as a crash file.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) std::abort(); \
  } while (0)

class StillClock final : public Clock {
 public:
  Tick tick = 5000;
  Tick GetTickCount() override { return tick; }
  Time64 Now() override { return 1'767'225'600; }
  bool ToLocalTime(Time64 t, std::tm& out) override {
    out = std::tm{};
    out.tm_year = 126;
    out.tm_mday = 1;
    out.tm_sec = static_cast<int>(t % 60);
    return true;
  }
  void Sleep(std::uint32_t ms) override { tick += ms; }
};

class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> appended;  // every AppendExclusive, in order

  char Separator() const override { return '/'; }
  bool Exists(const std::string& path) override { return files.count(path) != 0; }
  bool AppendExclusive(const std::string& path, std::string_view bytes) override {
    files[path] += bytes;
    appended.emplace_back(bytes);
    return true;
  }
  std::vector<FoundFile> FindFiles(const std::string&) override { return {}; }
  std::optional<std::string> ReadFile(const std::string& path) override {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  bool ReplaceFile(const std::string& path, std::string_view bytes) override {
    files[path] = std::string(bytes);
    return true;
  }
  bool PublishFile(const std::string& path, std::string_view bytes, std::string&) override {
    return ReplaceFile(path, bytes);
  }
};

class NoSystem final : public SystemInfo {
 public:
  bool GetMemoryStatus(MemoryStatus& out) override {
    out = {};
    return true;
  }
  bool GetOwnWorkingSet(std::uint64_t& bytes) override {
    bytes = 0;
    return true;
  }
  std::string GetModuleFileName() override { return "/opt/voran/Sentor"; }
};

class NoProcesses final : public ProcessServices {
 public:
  int FindProcessByName(const char*) override { return 0; }
  ProcessId FindProcessBySnapshot(const char*) override { return 0; }
  std::vector<ProcessId> FindEveryProcess(const char*) override { return {}; }
  TopWindow FindTopWindow(ProcessId) override { return {}; }
  Ping PingWindow(WindowId, std::uint32_t) override { return {}; }
  std::string GetWindowTitle(WindowId) override { return {}; }
  int LaunchProgram(const std::string&, std::string&) override { return 0; }
  int KillProcess(ProcessId) override { return 0; }
};

class NoProfile final : public ProfileStore {
 public:
  int GetProfileInt(const std::string&, const std::string&, int d, const std::string&) override {
    return d;
  }
  std::vector<std::string> GetProfileSection(const std::string&, const std::string&) override {
    return {};
  }
  bool WriteProfileString(const std::string&, const std::string&, const std::string&,
                          const std::string&) override {
    return false;
  }
};

// The code points of `s` when it is well-formed UTF-8 (RFC 3629), nullopt otherwise.
inline std::optional<std::u32string> DecodeUtf8(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : c < 0xC0 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return std::nullopt;
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = cp << 6 | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out += cp;
    i += len;
  }
  return out;
}

inline std::u16string ToUtf16(std::u32string_view cps) {
  std::u16string out;
  for (char32_t cp : cps) {
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Lines with their endings ("\n" ends a line; a last line may have none).
inline std::vector<std::string_view> LinesWithEndings(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::size_t n = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

}  // namespace sentor::fuzz
