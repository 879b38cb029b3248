#include "app/ProjectPath.h"

#include <string_view>

namespace sentor {
namespace {

// Length in bytes of the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The longest prefix of `utf8` within `maxUnits` UTF-16 units that splits no character.
std::string CutToUtf16Units(std::string_view utf8, std::size_t maxUnits) {
  std::size_t bytes = 0, units = 0;
  while (bytes < utf8.size()) {
    const std::size_t len = SequenceLength(static_cast<unsigned char>(utf8[bytes]));
    const std::size_t take = len == 4 ? 2 : 1;
    if (units + take > maxUnits || bytes + len > utf8.size()) break;
    bytes += len;
    units += take;
  }
  return std::string(utf8.substr(0, bytes));
}

}  // namespace

std::string FirstListedEntry(const std::vector<std::string>& entries, std::size_t bufferUnits) {
  if (entries.empty() || bufferUnits < 2) return {};
  return CutToUtf16Units(entries.front(), bufferUnits - 2);
}

int FindProjectPath(Platform& platform, std::string& path) {
  const std::string directory = path;
  path.clear();
  const char sep = platform.files.Separator();
  const std::string recentList = directory + sep + "VoranD.ini";
  const std::string settings = directory + sep + "VoranX.ini";

  if (platform.files.Exists(recentList)) {
    const std::string first = FirstListedEntry(
        platform.profile.GetProfileSection("Recent Prject List", recentList), kProjectListingUnits);
    constexpr std::string_view kFirstProject = "Project1=";
    if (first.starts_with(kFirstProject)) {
      path = first.substr(kFirstProject.size()) + ".PRJ";
      return 1;
    }
  }
  if (platform.files.Exists(settings)) {
    // The runtime keeps the bare path as the section's first line, so the entry is taken whole.
    const std::string first = FirstListedEntry(
        platform.profile.GetProfileSection("Project", settings), kProjectListingUnits);
    if (!first.empty()) {
      path = first + ".PRJ";
      return 1;
    }
  }
  return 0;
}

}  // namespace sentor
