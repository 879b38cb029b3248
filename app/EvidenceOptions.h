#pragma once
// The words that switch evidence before a kill on and bound it, the same on both platforms:
//   --evidence=FOLDER        where evidence goes (off without it)
//   --evidence-files=N       at most N files in the folder (1..10000, default 20)
//   --evidence-megabytes=M   at most M MB in the folder, and the free space it needs
//                            (1..1048576, default 256)
//   --evidence-seconds=S     the capture's time before the kill goes ahead (1..20, default 5)
// Without --evidence=, the environment variable SENTOR_EVIDENCE names the folder (the service's
// environment file sets it).
#include <string>
#include <string_view>

#include "watch/EvidenceSettings.h"

namespace sentor {

inline constexpr std::string_view kEvidenceOption = "--evidence=";
inline constexpr const char* kEvidenceVariable = "SENTOR_EVIDENCE";

enum class EvidenceWord { NotEvidence, Taken, Refused };

// Takes `word` into `settings` when it is one of the evidence options. Refused: a value out of
// range or not a number (or an empty folder), and `error` says which.
EvidenceWord TakeEvidenceOption(std::string_view word, EvidenceSettings& settings,
                                std::string& error);

// The folder from the environment variable's value (null when unset) where no option named one.
void EvidenceFolderFromEnvironment(EvidenceSettings& settings, const char* value);

}  // namespace sentor
