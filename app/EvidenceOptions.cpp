#include "app/EvidenceOptions.h"

#include <cstdint>
#include <optional>

#include "app/OptionNumber.h"

namespace sentor {
namespace {

struct Bound {
  std::string_view option;
  std::uint32_t EvidenceSettings::*member;
  std::uint32_t min, max;
};

constexpr Bound kBounds[] = {
    {"--evidence-files=", &EvidenceSettings::maxFiles, 1, 10000},
    {"--evidence-megabytes=", &EvidenceSettings::maxMegabytes, 1, 1048576},
    // The pass that captures pings the service manager's watchdog only when it ends: the
    // capture, the kill's pause and the pass must stay inside the units' 30 s WatchdogSec.
    {"--evidence-seconds=", &EvidenceSettings::seconds, 1, 20},
};

}  // namespace

EvidenceWord TakeEvidenceOption(std::string_view word, EvidenceSettings& settings,
                                std::string& error) {
  if (word.starts_with(kEvidenceOption)) {
    settings.folder = word.substr(kEvidenceOption.size());
    if (!settings.folder.empty()) return EvidenceWord::Taken;
    error = "--evidence= needs a folder";
    return EvidenceWord::Refused;
  }
  for (const Bound& b : kBounds) {
    if (!word.starts_with(b.option)) continue;
    const auto n = OptionNumber(word.substr(b.option.size()), b.min, b.max);
    if (n) {
      settings.*b.member = *n;
      return EvidenceWord::Taken;
    }
    error = std::string(b.option) + " takes a whole number from " + std::to_string(b.min) + " to " +
            std::to_string(b.max);
    return EvidenceWord::Refused;
  }
  return EvidenceWord::NotEvidence;
}

void EvidenceFolderFromEnvironment(EvidenceSettings& settings, const char* value) {
  if (settings.folder.empty() && value != nullptr) settings.folder = value;
}

}  // namespace sentor
