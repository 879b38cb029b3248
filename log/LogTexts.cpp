#include "log/LogTexts.h"

#include <cstddef>

namespace sentor {
namespace {

// Fixed text of the format the message fits, counted in bytes; none when it does not fit.
// Only the last piece is tied to the end, so taking each middle piece at its first place leaves
// the most room for the rest: if any reading fits, this one does.
std::optional<std::size_t> Fit(std::string_view format, std::string_view message) {
  std::size_t fixed = 0;
  std::size_t at = 0;  // in the message
  bool first = true;
  while (true) {
    const std::size_t hole = format.find(kLogValue);
    const std::string_view piece = format.substr(0, hole);
    fixed += piece.size();
    if (hole == std::string_view::npos) {
      if (message.size() - at < piece.size()) return std::nullopt;
      if (message.substr(message.size() - piece.size()) != piece) return std::nullopt;
      if (first && message.size() != piece.size()) return std::nullopt;
      return fixed;
    }
    if (first) {
      if (!message.starts_with(piece)) return std::nullopt;
      at = piece.size();
    } else {
      const std::size_t found = message.find(piece, at);
      if (found == std::string_view::npos) return std::nullopt;
      at = found + piece.size();
    }
    first = false;
    format.remove_prefix(hole + kLogValue.size());
  }
}

std::optional<LogId> BestFit(std::string_view message) {
  std::optional<LogId> best;
  std::size_t bestFixed = 0;
  for (const LogText& t : kLogTexts) {
    const auto fixed = Fit(t.format, message);
    if (fixed && (!best || *fixed > bestFixed)) {
      best = t.id;
      bestFixed = *fixed;
    }
  }
  return best;
}

}  // namespace

std::string ComposeLog(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(format.size());
  const std::string_view* value = values.begin();
  while (true) {
    const std::size_t hole = format.find(kLogValue);
    out += format.substr(0, hole);
    if (hole == std::string_view::npos) return out;
    if (value != values.end()) out += *value++;
    format.remove_prefix(hole + kLogValue.size());
  }
}

std::optional<LogId> MatchLog(std::string_view message) {
  if (auto id = BestFit(message)) return id;
  // A refusal that stands for others held back carries their number at its end.
  const std::string_view heldBackStart = kLogHeldBackFormat.substr(0, kLogHeldBackFormat.find(kLogValue));
  const std::size_t suffix = message.rfind(heldBackStart);
  if (suffix == std::string_view::npos || !Fit(kLogHeldBackFormat, message.substr(suffix))) {
    return std::nullopt;
  }
  return BestFit(message.substr(0, suffix));
}

}  // namespace sentor
