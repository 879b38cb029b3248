/*
 * Captures evidence about a process before it is killed and keeps the evidence folder within its
 * limits. BeforeKill decides whether a kill qualifies and hands it to Take, which checks the
 * folder's place and the free space, trims old files, captures, and trims again. Each way out of
 * Take raises one evidence counter and writes one log line. The last file's path has a lock of its
 * own, apart from the supervision state's.
 */
#include "watch/EvidenceKeeper.h"

#include <algorithm>
#include <vector>

#include "log/FormatTime.h"
#include "text/OneLine.h"
#include "log/LogTexts.h"
#include "watch/EvidenceTexts.h"
#include "watch/Supervisor.h"

namespace sentor {
namespace {

namespace text = evidence_text;

constexpr int kError = 1;
constexpr int kReport = 0;

bool IsDigits(const std::string& s, std::size_t from, std::size_t count) {
  // The length test comes first, so the range below stays inside the string.
  if (s.size() < from + count) return false;
  return std::all_of(s.begin() + from, s.begin() + from + count,
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(const std::string& s, const char* tail) {
  const std::string_view t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

char Fold(char c, bool ignoreCase) {
  // Only A to Z are folded; other letters must match exactly.
  return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The steps of a path, "." left out and ".." taking back the step before it; on Windows both
// separators count.
std::vector<std::string> Steps(const std::string& path, char sep) {
  // With a backslash as separator, "C:\A\.\B\..\Log" becomes "c:", "a", "log". Empty steps are
  // left out, so doubled or trailing separators make no difference.
  std::vector<std::string> steps;
  std::string step;
  const auto flush = [&] {
    if (step == "..") {
      // A ".." with no step before it is ignored.
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    step.clear();
  };
  for (const char c : path) {
    if (c == sep || c == '/') {
      flush();
    } else {
      step += Fold(c, sep == '\\');
    }
  }
  // The last step has no separator after it to end it.
  flush();
  return steps;
}

bool SameOrInside(const std::string& folder, const std::string& base, char sep) {
  const std::vector<std::string> inner = Steps(folder, sep);
  const std::vector<std::string> outer = Steps(base, sep);
  // Whole steps are compared, so "Dumps2" does not lie inside "Dumps". The size test keeps
  // std::equal from reading past the end of inner.
  return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

std::string Join(const std::string& dir, char sep, const char* name) { return dir + sep + name; }

// Removes the oldest evidence files (never `keep`) until at most `maxFiles` remain and they
// hold at most `maxBytes`.
void Trim(EvidenceFolder& folder, std::uint32_t maxFiles, std::uint64_t maxBytes,
          const std::string& keep) {
  const auto listed = folder.List();
  if (!listed) return;
  std::vector<EvidenceFile> files;
  std::uint64_t total = 0;
  for (const EvidenceFile& f : *listed) {
    // Files of other names are neither counted nor removed.
    if (!IsEvidenceName(f.name)) continue;
    files.push_back(f);
    total += f.bytes;
  }
  // The names begin with the time, so their order is that of their age.
  std::sort(files.begin(), files.end(),
            [](const EvidenceFile& a, const EvidenceFile& b) { return a.name < b.name; });
  std::size_t count = files.size();
  for (const EvidenceFile& f : files) {
    if (count <= maxFiles && total <= maxBytes) break;
    // A file that is kept or cannot be removed still counts towards both limits, so the loop goes
    // on to the next oldest. The folder can therefore stay above a limit when the loop ends.
    if (f.name == keep || !folder.Remove(f.name)) continue;
    --count;
    total -= f.bytes;
  }
}

// Rounds down: 1,572,864 bytes show as 1.
std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20); }

}  // namespace

bool RuleTakesEvidence(KillRule rule) {
  return rule == KillRule::Hang || rule == KillRule::Alive || rule == KillRule::Memory;
}

bool IsEvidenceName(const std::string& name) {
  // The shape is eight digits, a dash, six digits, a dash, some text and the ending. The first 16
  // characters and a four-letter ending make 20, so more than 20 means there is text between them.
  // The size test also has to stand before name[8] and name[15] are read.
  return IsDigits(name, 0, 8) && name.size() > 20 && name[8] == '-' && IsDigits(name, 9, 6) &&
         name[15] == '-' && (EndsWith(name, ".txt") || EndsWith(name, ".dmp"));
}

std::string EvidenceFolderRefusal(const std::string& folder, const std::string& installPath,
                                  const std::string& projectPath, char sep) {
  for (const std::string* dir : {&installPath, &projectPath}) {
    if (!dir->empty() && SameOrInside(folder, Join(*dir, sep, "Dumps"), sep))
      return text::kDumpFolder;
  }
  if (!installPath.empty() && SameOrInside(folder, Join(installPath, sep, "Log"), sep)) {
    return text::kLogFolder;
  }
  return {};
}

std::string EvidenceFolderRefusal(FileSystem& files, const std::string& folder,
                                  const std::string& installPath, const std::string& projectPath) {
  const char sep = files.Separator();
  // The comparison by spelling comes first and needs no file access; the walk below then asks
  // SameFile about the folder and its parents, which can match a folder written another way.
  std::string refusal = EvidenceFolderRefusal(folder, installPath, projectPath, sep);
  if (!refusal.empty()) return refusal;
  struct Refused {
    const std::string* dir;
    const char* name;
    const char* why;
  };
  const Refused refused[] = {{&installPath, "Dumps", text::kDumpFolder},
                             {&projectPath, "Dumps", text::kDumpFolder},
                             {&installPath, "Log", text::kLogFolder}};
  // The folder itself and each folder it lies in, as far as the root.
  for (std::string at = folder; !at.empty();) {
    for (const Refused& r : refused) {
      if (!r.dir->empty() && files.SameFile(at, Join(*r.dir, sep, r.name))) return r.why;
    }
    // For "/a/b" the loop tests "/a/b" and "/a", then stops because the cut is at 0; the root
    // itself is not tested. On Windows either separator ends a step, as in Steps.
    const std::size_t cut = at.find_last_of(sep == '\\' ? "\\/" : "/");
    if (cut == std::string::npos || cut == 0) break;
    at.resize(cut);
  }
  return {};
}

bool EvidenceKeeper::BeforeKill(Supervisor& sup, ProcessId pid, KillRule rule) {
  // A second kill of the same pid in a row takes no new evidence.
  if (!settings_.on() || !RuleTakesEvidence(rule) || pid == lastPid_) return false;
  // Set before Take, so a skipped or failed capture is not tried again for this pid. The true
  // returned below says that an attempt was made, not that a file exists.
  lastPid_ = pid;
  Take(sup, pid, rule);
  return true;
}

void EvidenceKeeper::Take(Supervisor& sup, ProcessId pid, KillRule rule) {
  auto& counters = sup.state.m_counters;
  // These reasons are fixed texts and figures; a failure's reason can come from outside, so only
  // that one goes through OneLine.
  const auto skipped = [&](const std::string& why) {
    counters.Evidence(EvidenceCount::Skipped);
    sup.WriteLog(ComposeLog(LogId::EvidenceSkipped, {why}), kError);
  };
  const auto failed = [&](const std::string& why) {
    counters.Evidence(EvidenceCount::Failed);
    sup.WriteLog(ComposeLog(LogId::EvidenceFailed, {OneLine(why)}), kError);
  };

  const char sep = sup.platform.files.Separator();
  std::string projectPath;
  {
    // The path is copied under the lock, which is released before the slow file work below.
    std::lock_guard hold(sup.state.m_csState);
    projectPath = sup.state.m_strProjectPath;
  }
  const std::string refusal = EvidenceFolderRefusal(sup.platform.files, settings_.folder,
                                                    sup.state.m_strInstallPath, projectPath);
  if (!refusal.empty()) return skipped(refusal);
  if (sup.platform.evidence == nullptr) return skipped(text::kNoCapture);

  std::string why;
  const std::unique_ptr<EvidenceFolder> folder =
      sup.platform.evidence->OpenFolder(settings_.folder, why);
  if (!folder) return failed(settings_.folder + " : " + why);
  const std::optional<std::uint64_t> free = folder->FreeBytes();
  if (!free) return skipped(text::kFreeSpaceUnknown);
  // The whole size limit must be free, not just the room for one file. This is tested before the
  // trim, so space that old files would give back does not count.
  if (*free < settings_.maxBytes()) {
    return skipped(text::kLowDiskBefore + Megabytes(*free) + text::kLowDiskMiddle +
                   Megabytes(settings_.maxBytes()) + text::kLowDiskAfter);
  }
  // Room for the new file first, so that the folder never holds more than it may.
  Trim(*folder, std::max(settings_.maxFiles, 1u) - 1, settings_.maxBytes(), {});

  Clock& clock = sup.platform.clock;
  const Time64 now = clock.Now();
  const std::string rulename = kKillRuleNames[static_cast<std::size_t>(rule)];
  EvidenceRequest request;
  request.pid = pid;
  request.rule = rulename;
  request.when = now;
  request.timeText = FormatTime(clock, "%Y-%m-%d %H:%M:%S", now);
  // The time must come first in this form: IsEvidenceName recognises the file by it, and Trim
  // sorts by it.
  request.baseName =
      FormatTime(clock, "%Y%m%d-%H%M%S", now) + '-' + rulename + "-VoranX-" + std::to_string(pid);
  request.deadlineMs = settings_.seconds * 1000;
  const EvidenceResult result = folder->Capture(request);
  // A failed capture leaves here, so LastFile goes on naming the previous file.
  if (result.outcome == EvidenceOutcome::Failed) return failed(result.reason);

  // The new file alone may exceed the size: it stays, the older ones go.
  Trim(*folder, settings_.maxFiles, settings_.maxBytes(), result.name);
  const std::string path = settings_.folder + sep + result.name;
  // A partial file is recorded too; the outcome only decides the counter and the log line.
  SetLastFile(path);
  if (result.outcome == EvidenceOutcome::Saved) {
    counters.Evidence(EvidenceCount::Saved);
    sup.WriteLog(ComposeLog(LogId::EvidenceSaved, {OneLine(path)}), kReport);
  } else {
    counters.Evidence(EvidenceCount::Partial);
    sup.WriteLog(ComposeLog(LogId::EvidencePartial, {OneLine(path), OneLine(result.reason)}), kError);
  }
}

std::string EvidenceKeeper::LastFile() const {
  // The return value is copied while the lock is held, so a later SetLastFile cannot change what
  // the caller has.
  std::lock_guard hold(lastFileLock_);
  return lastFile_;
}

void EvidenceKeeper::SetLastFile(std::string path) {
  std::lock_guard hold(lastFileLock_);
  lastFile_ = std::move(path);
}

}  // namespace sentor
