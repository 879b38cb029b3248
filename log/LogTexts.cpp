#include "log/LogTexts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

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

// The rows in table order whose fixed opening could begin a message, found by the message's first
// bytes: a row fits only a message that starts with its opening, so the rows left out could not
// fit, and the choice among the rest is the one a look at every row would make.
class Openings {
 public:
  static constexpr std::size_t kKey = 8;

  Openings() {
    std::vector<int> shortOnes;  // openings shorter than a key: candidates for every message
    for (int i = 0; i < static_cast<int>(std::size(kLogTexts)); ++i) {
      const std::string_view format = kLogTexts[i].format;
      const std::string_view opening = format.substr(0, format.find(kLogValue));
      if (opening.size() < kKey) {
        shortOnes.push_back(i);
        continue;
      }
      const std::uint64_t key = Key(opening);
      auto at = std::lower_bound(buckets_.begin(), buckets_.end(), key, KeyBelow);
      if (at == buckets_.end() || at->key != key) at = buckets_.insert(at, Bucket{key, {}});
      at->rows.push_back(i);
    }
    for (Bucket& b : buckets_) {
      b.rows.insert(b.rows.end(), shortOnes.begin(), shortOnes.end());
      std::sort(b.rows.begin(), b.rows.end());
    }
    others_ = std::move(shortOnes);
  }

  // The rows to try, in table order; none (try every row) for a message shorter than a key.
  const std::vector<int>* For(std::string_view message) const {
    if (message.size() < kKey) return nullptr;
    const std::uint64_t key = Key(message);
    const auto at = std::lower_bound(buckets_.begin(), buckets_.end(), key, KeyBelow);
    return at != buckets_.end() && at->key == key ? &at->rows : &others_;
  }

 private:
  struct Bucket {
    std::uint64_t key;
    std::vector<int> rows;
  };
  static bool KeyBelow(const Bucket& b, std::uint64_t key) { return b.key < key; }
  static std::uint64_t Key(std::string_view s) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < kKey; ++i) key = key << 8 | static_cast<unsigned char>(s[i]);
    return key;
  }

  std::vector<Bucket> buckets_;
  std::vector<int> others_;
};

std::optional<LogId> BestFit(std::string_view message) {
  static const Openings openings;
  std::optional<LogId> best;
  std::size_t bestFixed = 0;
  const auto consider = [&](const LogText& t) {
    const auto fixed = Fit(t.format, message);
    if (fixed && (!best || *fixed > bestFixed)) {
      best = t.id;
      bestFixed = *fixed;
    }
  };
  if (const std::vector<int>* rows = openings.For(message)) {
    for (const int i : *rows) consider(kLogTexts[i]);
  } else {
    for (const LogText& t : kLogTexts) consider(t);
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
