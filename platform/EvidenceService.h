#pragma once
// Evidence of a runtime about to be ended: what the system can tell of its threads and stacks,
// written into a folder of evidence files. The core decides when and how much; the platform
// opens the folder and captures (a text report on Linux, a minidump on Windows).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace sentor {

struct EvidenceFile {
  std::string name;  // without directory
  std::uint64_t bytes = 0;
};

struct EvidenceRequest {
  ProcessId pid = 0;
  std::string rule;  // "hang", "alive", "memory"
  Time64 when = 0;
  std::string timeText;          // local time, as the report states it
  std::string baseName;          // file name without extension; the platform adds its own
  std::uint32_t deadlineMs = 0;  // the capture returns by then, whatever it has by then
};

enum class EvidenceOutcome { Saved, Partial, Failed };

struct EvidenceResult {
  EvidenceOutcome outcome = EvidenceOutcome::Failed;
  std::string name;    // the file in the folder (Saved, Partial)
  std::string reason;  // Partial, Failed: why; Saved: what is missing, if anything
};

// One evidence folder, opened once: every name below is resolved inside it, never through a link.
class EvidenceFolder {
 public:
  virtual ~EvidenceFolder() = default;
  // The regular files in the folder; nullopt when it cannot be read.
  virtual std::optional<std::vector<EvidenceFile>> List() = 0;
  virtual bool Remove(const std::string& name) = 0;
  // Space left on the folder's disk for Sentor; nullopt when it cannot be told.
  virtual std::optional<std::uint64_t> FreeBytes() = 0;
  // Captures the process into a new file. A file appears only whole (under its final name) or
  // not at all; when the deadline ends the capture, what was taken is kept as Partial.
  virtual EvidenceResult Capture(const EvidenceRequest& request) = 0;
};

class EvidenceService {
 public:
  virtual ~EvidenceService() = default;
  // nullptr, with the reason in `why`, when the folder cannot be opened (missing, a link, not a
  // folder, no right).
  virtual std::unique_ptr<EvidenceFolder> OpenFolder(const std::string& path, std::string& why) = 0;
};

}  // namespace sentor
