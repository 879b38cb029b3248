#pragma once
// The words that switch on the two policies beyond the supervision's own rules, the same on both
// platforms; both are off without them:
//   --backoff=MAX_SECONDS   after a spent launch budget, wait and launch again: 30 s first, twice
//                           as long after each further spent budget, at most MAX_SECONDS
//                           (60..86400)
//   --close-grace=SECONDS   before the memory rule's or the web server silence's kill, ask the
//                           program to end and give it up to SECONDS (1..20)
// Without the word, the environment variables SENTOR_BACKOFF and SENTOR_CLOSE_GRACE give the
// value (the service's environment file sets them); empty, they leave the policy off.
#include <functional>
#include <string>
#include <string_view>

#include "watch/BackoffPolicy.h"
#include "watch/CloseGrace.h"

namespace sentor {

inline constexpr std::string_view kBackoffOption = "--backoff=";
inline constexpr std::string_view kCloseGraceOption = "--close-grace=";
inline constexpr const char* kBackoffVariable = "SENTOR_BACKOFF";
inline constexpr const char* kCloseGraceVariable = "SENTOR_CLOSE_GRACE";
// Test hook: the first wait after a spent budget in seconds (1..30) in place of 30, so that a test
// with real processes need not wait half a minute per round.
inline constexpr const char* kBackoffFirstSecondsTestHook = "SENTOR_TEST_HOOK_BACKOFF_FIRST_SECONDS";

struct PolicySettings {
  BackoffSettings backoff;
  CloseGraceSettings closeGrace;
};

enum class PolicyWord { NotPolicy, Taken, Refused };

// Takes `word` into `settings` when it is one of the two options. Refused: a value out of range
// or not a number, and `error` says which.
PolicyWord TakePolicyOption(std::string_view word, PolicySettings& settings, std::string& error);

// The environment's values where no word gave one; `variable` gives a variable's value, null when
// it is unset. False, with `error`, for a value a word would have been refused for.
bool PolicyFromEnvironment(PolicySettings& settings,
                           const std::function<const char*(const char*)>& variable,
                           std::string& error);

}  // namespace sentor
