#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "log/LogTexts.h"
#include "text/OneLine.h"
#include "watch/Supervisor.h"

namespace sentor {
namespace {

constexpr Time64 kFreshSeconds = 60;

// The folder is "<dir>\Dumps\*_VORANX.DMP" on Windows; the directory string is used as it is, so
// an empty one searches the Dumps folder at the root.
std::string DumpPattern(const std::string& dir, char sep) {
  return dir + sep + "Dumps" + sep + "*_VORANX.DMP";
}

struct DumpFolder {
  const std::string& dir;
  std::vector<std::string>& seen;
  LogId line;              // the log line that names the file
  bool fullPath;           // the project folder names the whole path, the installation folder the name
};

// Records the new names of one folder; 1 when one of them is fresh. Runs with m_csState held.
int ScanFolder(Supervisor& s, const DumpFolder& folder, int report) {
  int result = 0;
  const auto matches = s.platform.files.FindFiles(DumpPattern(folder.dir, s.platform.files.Separator()));
  for (const FoundFile& file : matches) {
    if (file.dots || file.directory || file.hidden) continue;
    if (std::find(folder.seen.begin(), folder.seen.end(), file.name) != folder.seen.end()) continue;
    // Recorded before the age test: a stale file is seen once and never reported later.
    folder.seen.push_back(file.name);
    const Time64 age = s.platform.clock.Now() - file.lastWrite;
    if (age >= kFreshSeconds) continue;
    if (report != 0) {
      s.WriteLog(ComposeLog(folder.line, {OneLine(folder.fullPath ? file.path : file.name)}), 0);
    }
    result = 1;
  }
  return result;
}

}  // namespace

int Supervisor::ScanDumpFiles(int report) {
  // Held across both folders and the log lines; WriteLog may take it again to record its fault.
  std::lock_guard hold(state.m_csState);
  const DumpFolder project{state.m_strProjectPath, state.m_listProjectDumps,
                           LogId::DumpInProject, true};
  const DumpFolder install{state.m_strInstallPath, state.m_listInstallDumps,
                           LogId::DumpInInstall, false};
  const int fromProject = ScanFolder(*this, project, report);
  const int fromInstall = ScanFolder(*this, install, report);
  return (fromProject != 0 || fromInstall != 0) ? 1 : 0;
}

}  // namespace sentor
