#include "app/PolicyOptions.h"

#include <cstdint>

#include "app/OptionNumber.h"

namespace sentor {
namespace {

struct Bound {
  std::string_view option;
  const char* variable;
  std::uint32_t min, max;
  std::uint32_t& (*member)(PolicySettings&);
};

constexpr Bound kBounds[] = {
    // Below a minute the wait would be no longer than the first one.
    {kBackoffOption, kBackoffVariable, 60, 86400,
     [](PolicySettings& s) -> std::uint32_t& { return s.backoff.maxSeconds; }},
    // The grace holds one pass; a capture of evidence before it may take 20 s more. The wait
    // tells the service manager's watchdog that the worker is at work, so together they never
    // let the units' 30 s WatchdogSec lapse.
    {kCloseGraceOption, kCloseGraceVariable, 1, 20,
     [](PolicySettings& s) -> std::uint32_t& { return s.closeGrace.seconds; }},
};

std::string RangeError(std::string_view name, const Bound& b) {
  return std::string(name) + " takes a whole number from " + std::to_string(b.min) + " to " +
         std::to_string(b.max);
}

}  // namespace

PolicyWord TakePolicyOption(std::string_view word, PolicySettings& settings, std::string& error) {
  for (const Bound& b : kBounds) {
    if (!word.starts_with(b.option)) continue;
    const auto n = OptionNumber(word.substr(b.option.size()), b.min, b.max);
    if (!n) {
      error = RangeError(b.option, b);
      return PolicyWord::Refused;
    }
    b.member(settings) = *n;
    return PolicyWord::Taken;
  }
  return PolicyWord::NotPolicy;
}

bool PolicyFromEnvironment(PolicySettings& settings,
                           const std::function<const char*(const char*)>& variable,
                           std::string& error) {
  for (const Bound& b : kBounds) {
    std::uint32_t& value = b.member(settings);
    const char* text = variable(b.variable);
    if (value != 0 || text == nullptr || *text == '\0') continue;
    const auto n = OptionNumber(text, b.min, b.max);
    if (!n) {
      error = RangeError(std::string(b.variable) + "=", b);
      return false;
    }
    value = *n;
  }
  if (const char* text = variable(kBackoffFirstSecondsTestHook)) {
    const auto n = OptionNumber(text, 1, 30);
    if (!n) {
      error = RangeError(std::string(kBackoffFirstSecondsTestHook) + "=", {{}, nullptr, 1, 30, nullptr});
      return false;
    }
    settings.backoff.firstSeconds = *n;
  }
  return true;
}

}  // namespace sentor
