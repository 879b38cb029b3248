#pragma once
// Evidence before a kill: right after the hang, alive or memory rule has decided to end the
// runtime, the worker has the platform capture it into the evidence folder, bounded in time,
// file count and size, and says what came of it. Off (no folder) it does nothing at all.
#include <mutex>
#include <string>

#include "platform/EvidenceService.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "watch/EvidenceSettings.h"
#include "watch/SupervisionCounters.h"

namespace sentor {

class Supervisor;

// The rules whose kill is preceded by evidence. A dump is evidence already; the web server is not
// what an engineer is asked about.
bool RuleTakesEvidence(KillRule rule);

// A name Sentor gave an evidence file: "YYYYMMDD-HHMMSS-" then the rest, ".txt" or ".dmp".
// Only these are ever removed from the folder.
bool IsEvidenceName(const std::string& name);

// Why `folder` must not hold evidence (the runtime's dump folders, whose fresh files the dump
// rule reacts to, and the log folder); empty when it may. Compared as written, separators and
// "." / ".." steps folded, letter case ignored where `sep` is '\\'.
std::string EvidenceFolderRefusal(const std::string& folder, const std::string& installPath,
                                  const std::string& projectPath, char sep);

// The same, and also where `folder` or a folder it lies in is one of those folders by the file
// system's word (another drive letter, a link, a spelling the system reads alike).
std::string EvidenceFolderRefusal(FileSystem& files, const std::string& folder,
                                  const std::string& installPath, const std::string& projectPath);

class EvidenceKeeper {
 public:
  // Before the worker starts.
  void Configure(EvidenceSettings settings) { settings_ = std::move(settings); }
  const EvidenceSettings& settings() const { return settings_; }

  // On the worker, after the decision to kill `pid` under `rule` and before the kill. Returns by
  // the capture's deadline; true when a capture was tried, so time may have passed. One capture
  // per runtime process: a kill tried again on later passes takes none.
  bool BeforeKill(Supervisor& sup, ProcessId pid, KillRule rule);

  // The path of the last evidence file written (saved or partial); empty before the first.
  std::string LastFile() const;

 private:
  void Take(Supervisor& sup, ProcessId pid, KillRule rule);
  void SetLastFile(std::string path);

  EvidenceSettings settings_;
  ProcessId lastPid_ = 0;
  mutable std::mutex lastFileLock_;
  std::string lastFile_;
};

}  // namespace sentor
