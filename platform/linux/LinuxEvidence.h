#pragma once
// Evidence on Linux: the folder opened once (no link followed, every name resolved in it) and a
// text report of the runtime written by a child process, so that a capture that overruns its
// deadline is ended with the child, the runtime's kill never waits for it, and the ptrace
// attachments end with the child too.
#include <functional>
#include <memory>
#include <string>

#include "platform/EvidenceService.h"

namespace sentor {

class LinuxEvidence final : public EvidenceService {
 public:
  // What the child writes into the report's descriptor; by default WriteProcessReport.
  using Writer = std::function<void(int fd, const EvidenceRequest& request)>;

  LinuxEvidence();
  explicit LinuxEvidence(Writer writer) : writer_(std::move(writer)) {}

  std::unique_ptr<EvidenceFolder> OpenFolder(const std::string& path, std::string& why) override;

 private:
  Writer writer_;
};

}  // namespace sentor
