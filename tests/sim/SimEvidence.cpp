/*
 * Plays the evidence service for tests with real files and virtual time. SimEvidence opens an
 * existing folder and hands out a SimEvidenceFolder, which reads its script from that owner on
 * each call and writes its record back there. The owner must therefore outlive the folder, and a
 * test may change the script between captures.
 */
#include "tests/sim/SimEvidence.h"

#include <filesystem>
#include <fstream>

namespace sentor::sim {

namespace fs = std::filesystem;

class SimEvidenceFolder final : public EvidenceFolder {
 public:
  SimEvidenceFolder(SimEvidence& owner, fs::path dir) : owner_(owner), dir_(std::move(dir)) {}

  std::optional<std::vector<EvidenceFile>> List() override {
    std::error_code ec;
    std::vector<EvidenceFile> files;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
      if (entry.is_regular_file()) {
        files.push_back({entry.path().filename().string(), entry.file_size()});
      }
    }
    // A folder that cannot be opened is told apart from an empty one, which gives an empty list.
    if (ec) return std::nullopt;
    return files;
  }

  bool Remove(const std::string& name) override {
    std::error_code ec;
    return fs::remove(dir_ / name, ec);
  }

  std::optional<std::uint64_t> FreeBytes() override { return owner_.freeBytes; }

  EvidenceResult Capture(const EvidenceRequest& request) override {
    // Recorded before anything else, so failed captures count too.
    owner_.captures.push_back({request, owner_.processes_.kills.size(), owner_.clock_.tick});
    if (owner_.during) owner_.during();
    EvidenceResult result;
    if (!owner_.failure.empty()) {
      result.reason = owner_.failure;
      return result;
    }
    // With a deadline of 200 ms and a capture of 300, 200 ms pass and the result is Partial; an
    // exact fit is Saved.
    const bool cut = owner_.captureMs > request.deadlineMs;
    owner_.clock_.Advance(cut ? request.deadlineMs : owner_.captureMs);
    result.outcome = cut ? EvidenceOutcome::Partial : EvidenceOutcome::Saved;
    result.name = request.baseName + (cut ? "-partial" : "") + ".txt";
    if (cut) result.reason = "deadline";
    std::ofstream(dir_ / result.name, std::ios::binary) << std::string(owner_.fileBytes, 'x');
    return result;
  }

 private:
  SimEvidence& owner_;
  fs::path dir_;
};

std::unique_ptr<EvidenceFolder> SimEvidence::OpenFolder(const std::string& path, std::string& why) {
  if (!fs::is_directory(path)) {
    why = "No such file or directory";
    return nullptr;
  }
  return std::make_unique<SimEvidenceFolder>(*this, path);
}

}  // namespace sentor::sim
