#include "log/LogTexts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace sentor {
namespace {

// A format cut at its values once: its fixed pieces, the first tied to the start of a message and
// the last to its end.
struct Pieces {
  std::vector<std::string_view> parts;  // one more than the values
  std::size_t fixed = 0;

  explicit Pieces(std::string_view format) {
    while (true) {
      const std::size_t hole = format.find(kLogValue);
      parts.push_back(format.substr(0, hole));
      fixed += parts.back().size();
      if (hole == std::string_view::npos) return;
      format.remove_prefix(hole + kLogValue.size());
    }
  }
};

// Fixed text of the format the message fits, counted in bytes; none when it does not fit.
// Only the last piece is tied to the end, so taking each middle piece at its first place leaves
// the most room for the rest: if any reading fits, this one does.
std::optional<std::size_t> Fit(const Pieces& format, std::string_view message) {
  const std::vector<std::string_view>& parts = format.parts;
  const std::string_view last = parts.back();
  if (parts.size() == 1) {
    if (message != last) return std::nullopt;
    return format.fixed;
  }
  if (!message.starts_with(parts.front())) return std::nullopt;
  std::size_t at = parts.front().size();  // in the message
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    const std::size_t found = message.find(parts[i], at);
    if (found == std::string_view::npos) return std::nullopt;
    at = found + parts[i].size();
  }
  if (message.size() - at < last.size() || !message.ends_with(last)) return std::nullopt;
  return format.fixed;
}

// The values of a message known to fit the format, in order: the same walk as Fit's.
void Values(const Pieces& format, std::string_view message, const LogValueSink& sink) {
  const std::vector<std::string_view>& parts = format.parts;
  std::size_t at = parts.front().size();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t found =
        i + 1 < parts.size() ? message.find(parts[i], at) : message.size() - parts.back().size();
    sink(message.substr(at, found - at));
    at = found + parts[i].size();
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
      rows_.emplace_back(kLogTexts[i].format);
      all_.push_back(i);
      const std::string_view opening = rows_.back().parts.front();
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

  // The rows to try, in table order: every row for a message shorter than a key.
  const std::vector<int>& For(std::string_view message) const {
    if (message.size() < kKey) return all_;
    const std::uint64_t key = Key(message);
    const auto at = std::lower_bound(buckets_.begin(), buckets_.end(), key, KeyBelow);
    return at != buckets_.end() && at->key == key ? at->rows : others_;
  }
  const Pieces& Row(int i) const { return rows_[static_cast<std::size_t>(i)]; }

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

  std::vector<Pieces> rows_;
  std::vector<Bucket> buckets_;
  std::vector<int> all_, others_;
};

const Openings& TheOpenings() {
  static const Openings openings;
  return openings;
}

struct Found {
  LogId id;
  int row;
};

std::optional<Found> BestFit(std::string_view message) {
  const Openings& openings = TheOpenings();
  std::optional<Found> best;
  std::size_t bestFixed = 0;
  for (const int i : openings.For(message)) {
    const auto fixed = Fit(openings.Row(i), message);
    if (fixed && (!best || *fixed > bestFixed)) {
      best = Found{kLogTexts[i].id, i};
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

std::optional<LogId> MatchLog(std::string_view message, const LogValueSink& values) {
  const Openings& openings = TheOpenings();
  if (const auto found = BestFit(message)) {
    if (values) Values(openings.Row(found->row), message, values);
    return found->id;
  }
  // A refusal that stands for others held back carries their number at its end.
  const std::string_view heldBackStart = kLogHeldBackFormat.substr(0, kLogHeldBackFormat.find(kLogValue));
  const std::size_t suffix = message.rfind(heldBackStart);
  static const Pieces heldBack(kLogHeldBackFormat);
  if (suffix == std::string_view::npos || !Fit(heldBack, message.substr(suffix))) {
    return std::nullopt;
  }
  const auto found = BestFit(message.substr(0, suffix));
  if (!found) return std::nullopt;
  if (values) {
    Values(openings.Row(found->row), message.substr(0, suffix), values);
    Values(heldBack, message.substr(suffix), values);
  }
  return found->id;
}

}  // namespace sentor
