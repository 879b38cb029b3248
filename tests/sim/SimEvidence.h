#pragma once
// Scripted evidence capture on the simulated platform: real files in a real folder, a capture that
// takes virtual time and is cut at its deadline, and a record of every capture with the kills
// that had happened before it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/EvidenceService.h"
#include "tests/sim/SimPlatform.h"

namespace sentor::sim {

class SimEvidence final : public EvidenceService {
 public:
  SimEvidence(SimClock& clock, SimProcesses& processes) : clock_(clock), processes_(processes) {}

  // Script.
  std::uint32_t captureMs = 300;  // beyond the deadline the capture is cut there, as Partial
  std::uint64_t fileBytes = 1000;
  std::optional<std::uint64_t> freeBytes = std::uint64_t{1} << 40;
  std::string failure;  // non-empty: every capture fails for this reason
  std::function<void()> during;  // what happens meanwhile, if anything

  // Record.
  struct Taken {
    EvidenceRequest request;
    std::size_t killsBefore = 0;  // kills the processes had seen when the capture began
    Tick start = 0;
  };
  std::vector<Taken> captures;

  std::unique_ptr<EvidenceFolder> OpenFolder(const std::string& path, std::string& why) override;

 private:
  friend class SimEvidenceFolder;
  SimClock& clock_;
  SimProcesses& processes_;
};

}  // namespace sentor::sim
