/*
 * Replays one station's log lines in order of time into counts per day, outages, watched spans and
 * events. Line filters and parses, then Event moves a state that is Unwatched, Up or Down. Advance
 * books the time since the last line to the state held until then, so it must run before that
 * state changes. A launch is held back until the next line shows whether it was refused. Finish
 * comes last, closes what is still open and moves the results out.
 */
#include "report/StationTally.h"

#include <algorithm>

namespace sentor::report {

// Finish builds the totals with this, so a new field of Counts has to be added here too.
void Counts::Add(const Counts& o) {
  launches += o.launches;
  for (std::size_t i = 0; i < kills.size(); ++i) kills[i] += o.kills[i];
  crashes += o.crashes;
  gaveUp += o.gaveUp;
  backoffWaits += o.backoffWaits;
  launchRefused += o.launchRefused;
  popupsRemoved += o.popupsRemoved;
  logFaults += o.logFaults;
  sentorStarts += o.sentorStarts;
  sentorStops += o.sentorStops;
  unknownLines += o.unknownLines;
  downSeconds += o.downSeconds;
  watchedSeconds += o.watchedSeconds;
}

std::uint64_t Counts::KillTotal() const {
  std::uint64_t n = 0;
  for (const auto k : kills) n += k;
  return n;
}

std::optional<double> Counts::Availability() const {
  if (watchedSeconds <= 0) return std::nullopt;
  return static_cast<double>(watchedSeconds - downSeconds) / static_cast<double>(watchedSeconds);
}

std::optional<std::int64_t> StationSummary::MeanTimeBetweenFailures() const {
  // Without a failure there is no mean, and the division would be by zero. Ten hours up with two
  // failures give 18000 seconds.
  if (failures == 0) return std::nullopt;
  return upSeconds / static_cast<std::int64_t>(failures);
}

StationTally::StationTally(std::optional<std::int64_t> firstDay, std::optional<std::int64_t> lastDay,
                           bool keepEvents)
    : firstDay_(firstDay), lastDay_(lastDay), keepEvents_(keepEvents) {}

// Creates an empty day on first use.
Counts& StationTally::DayAt(std::int64_t day) { return days_[day]; }

void StationTally::Unreadable(std::int64_t fileDay, std::string file, std::string what) {
  if ((firstDay_ && fileDay < *firstDay_) || (lastDay_ && fileDay > *lastDay_)) return;
  ++DayAt(fileDay).logFaults;
  unreadable_.push_back({fileDay, std::move(file), std::move(what)});
}

void StationTally::Note(EventKind kind, WallTime t, KillRule rule) {
  if (!keepEvents_) return;
  if (events_.size() >= kMaxEvents) {
    // Events beyond the limit are still counted, so the report can say how many it leaves out.
    ++eventsLeftOut_;
    return;
  }
  events_.push_back({t, kind, rule, std::nullopt, std::nullopt});
  const bool ofTheRuntime = kind == EventKind::Crash || (kind == EventKind::Kill && rule != KillRule::Web);
  if (ofTheRuntime) {
    // Kept as indexes, because pointers into events_ would break when it grows.
    awaitingLaunch_.push_back(events_.size() - 1);
    awaitingBack_.push_back(events_.size() - 1);
  }
}

void StationTally::Line(std::string_view raw, bool whole, std::int64_t fileDay) {
  const bool fileInPeriod = (!firstDay_ || fileDay >= *firstDay_) && (!lastDay_ || fileDay <= *lastDay_);
  std::optional<LogLine> line = whole ? ParseLogFrame(raw) : std::nullopt;
  std::optional<LogId> id;
  if (line) {
    // A line is UTF-8 when its values are: the rest is the table's own text.
    bool utf8 = true;
    id = MatchLog(line->message, [&](std::string_view value) { utf8 = utf8 && ValidUtf8(value); });
    if (!id) utf8 = ValidUtf8(line->message);
    if (!utf8) line.reset();
  }
  // Sentor writes each line into the file of its own date: one dated otherwise is damaged.
  if (!line || DayOf(line->time) != fileDay) {
    // The date of a damaged line cannot be relied on, so the fault goes to the day of its file.
    if (fileInPeriod) ++DayAt(fileDay).logFaults;
    return;
  }
  const std::int64_t day = fileDay;
  if (firstDay_ && day < *firstDay_) return;
  if (lastDay_ && day > *lastDay_) {
    // Sentor still ran after the period: watched to its end.
    if (!ended_) {
      if (launchedAt_) CommitLaunch();
      // Books the time up to the midnight that closes the last day. ended_ lets the first later
      // line do this and the rest do nothing.
      Advance((*lastDay_ + 1) * kSecondsPerDay);
      ended_ = true;
    }
    return;
  }
  // Any line but a refusal confirms the launch before it, even an unknown one, and it must do so
  // before its own time is booked.
  if (launchedAt_ && id != LogId::LaunchRefused) CommitLaunch();
  if (runtime_ == Runtime::Unwatched && id != LogId::SentorStarted) {
    // The period begins while Sentor runs: watched from its first line on.
    runtime_ = Runtime::Up;
    noSignSinceStart_ = true;
    watchStart_ = last_ = line->time;
  }
  if (!id) {
    Advance(line->time);
    ++DayAt(day).unknownLines;
    return;
  }
  std::string_view text = raw;
  while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
  Event(*id, line->time, text);
}

// Cuts the stretch at each midnight: down from 23:50 to 00:20 books 600 seconds to one day and
// 1200 to the next. A sign of -1 moves time already booked as up over to down; watchedSeconds
// stays as it is, since that time was counted before.
void StationTally::Split(WallTime from, WallTime to, bool down, int sign) {
  while (from < to) {
    const std::int64_t day = DayOf(from);
    const WallTime end = std::min(to, (day + 1) * kSecondsPerDay);
    Counts& c = DayAt(day);
    const std::int64_t part = (end - from) * sign;
    if (sign > 0) c.watchedSeconds += part;
    if (down) {
      c.downSeconds += part < 0 ? -part : part;
      if (sign < 0) up_ += part;  // moved from up to down
    } else {
      up_ += part;
    }
    from = end;
  }
}

void StationTally::Advance(WallTime to) {
  if (runtime_ != Runtime::Unwatched && to > last_) Split(last_, to, runtime_ == Runtime::Down, 1);
  // A line dated earlier than the last does not turn the clock back, so no time is booked twice.
  last_ = std::max(last_, to);
}

void StationTally::Event(LogId id, WallTime t, std::string_view raw) {
  const std::int64_t day = DayOf(t);
  if (id == LogId::SentorStarted) {
    ++DayAt(day).sentorStarts;
    Note(EventKind::SentorStarted, t);
    // A start with no end line before: the last run ended unseen, after its last line.
    if (runtime_ != Runtime::Unwatched) EndWatch(last_);
    runtime_ = Runtime::Up;
    noSignSinceStart_ = true;
    downByKill_ = refusedRun_ = false;
    watchStart_ = last_ = t;
    return;
  }
  Advance(t);
  Counts& c = DayAt(day);
  switch (id) {
    case LogId::SentorEnded:
      ++c.sentorStops;
      Note(EventKind::SentorEnded, t);
      EndWatch(t);
      break;
    case LogId::RuntimeVanished:
      // Found gone while already down is the same outage, not another crash.
      if (runtime_ == Runtime::Up) {
        ++c.crashes;
        Note(EventKind::Crash, t);
        GoDown(t, true);
      }
      downByKill_ = false;
      noSignSinceStart_ = false;
      break;
    case LogId::LastLaunch:
      // The last launch is also a launch, so it counts under both.
      ++c.gaveUp;
      [[fallthrough]];
    case LogId::Launch:
      ++c.launches;
      for (const std::size_t i : awaitingLaunch_) events_[i].relaunch = t;
      awaitingLaunch_.clear();
      if (id == LogId::LastLaunch) Note(EventKind::GaveUp, t);
      if (runtime_ == Runtime::Up && noSignSinceStart_) {
        // Launched without a vanish: absent since Sentor started.
        Split(watchStart_, t, true, -1);
        // Not counted as a failure: the runtime was absent from the start and was not seen to end.
        GoDown(watchStart_, false);
      }
      noSignSinceStart_ = false;
      // After a refusal, further launches prove nothing, so the outage lasts until a line shows
      // the runtime running.
      if (!refusedRun_) launchedAt_ = t;
      break;
    case LogId::LaunchRefused:
      ++c.launchRefused;
      if (!refusedRun_) Note(EventKind::LaunchRefused, t);
      // Withdraws the launch just held, so it does not end the outage.
      launchedAt_.reset();
      refusedRun_ = true;
      break;
    case LogId::KilledHung: Kill(KillRule::Hang, t, raw); break;
    case LogId::KilledNoWindow: Kill(KillRule::NoWindow, t, raw); break;
    case LogId::KilledDump: Kill(KillRule::Dump, t, raw); break;
    case LogId::KilledDumpNotice: Kill(KillRule::DumpNotice, t, raw); break;
    case LogId::KilledAliveSilent: Kill(KillRule::Alive, t, raw); break;
    case LogId::KilledMemory: Kill(KillRule::Memory, t, raw); break;
    case LogId::KilledWebSilent: Kill(KillRule::Web, t, raw); break;
    case LogId::ProjectPathPaused:
    case LogId::ProjectPathWatching:
    case LogId::FirstAlive:
    case LogId::WindowUnchecked:
      SeenRunning(t);
      break;
    case LogId::PopupRemoved:
      ++c.popupsRemoved;
      break;
    case LogId::BackoffWait:
      ++c.backoffWaits;
      break;
    default:
      break;
  }
}

void StationTally::Kill(KillRule rule, WallTime t, std::string_view raw) {
  // Counts every line, repeated ones too, so a day can show more kills than failures.
  ++DayAt(DayOf(t)).kills[static_cast<std::size_t>(rule)];
  if (keepEvents_) marks_.push_back({t, rule, std::string(raw)});
  // A kill said again on the next passes is the same failure: listed once.
  if (!(rule != KillRule::Web && runtime_ == Runtime::Down && downByKill_)) Note(EventKind::Kill, t, rule);
  if (rule == KillRule::Web) return;  // the web server, not the runtime
  if (runtime_ == Runtime::Down && !downByKill_) GoUp(t);  // back since, unseen
  if (runtime_ == Runtime::Up) GoDown(t, true);
  // Each pass that still finds the runtime after a failed kill says it again: one failure.
  downByKill_ = true;
  noSignSinceStart_ = refusedRun_ = false;
}

// Lines that come from a running runtime end here; an outage still open closes at this line's
// time.
void StationTally::SeenRunning(WallTime t) {
  if (runtime_ == Runtime::Down) GoUp(t);
  noSignSinceStart_ = refusedRun_ = downByKill_ = false;
}

// Needs launchedAt_ to be set. The outage ends at the launch, not at the later line that confirmed
// it.
void StationTally::CommitLaunch() {
  const WallTime at = *launchedAt_;
  launchedAt_.reset();
  if (runtime_ == Runtime::Down) GoUp(at);
  downByKill_ = false;
}

// t may lie in the past, as when the absence reaches back to the start of the watch.
void StationTally::GoDown(WallTime t, bool failure) {
  runtime_ = Runtime::Down;
  downSince_ = t;
  if (failure) ++failures_;
}

void StationTally::GoUp(WallTime t) {
  longest_ = std::max(longest_, t - downSince_);
  if (keepEvents_) outages_.push_back({downSince_, t});
  for (const std::size_t i : awaitingBack_) events_[i].back = t;
  awaitingBack_.clear();
  runtime_ = Runtime::Up;
}

void StationTally::EndWatch(WallTime t) {
  // Closes an open outage with the watch, so that it enters the list and the longest outage.
  if (runtime_ == Runtime::Down) GoUp(t);
  if (keepEvents_) watched_.push_back({watchStart_, t});
  // A launch in a later run must not be credited to events of this one.
  awaitingLaunch_.clear();
  awaitingBack_.clear();
  runtime_ = Runtime::Unwatched;
  launchedAt_.reset();
}

StationSummary StationTally::Finish(std::string name, std::string folder) {
  if (launchedAt_) CommitLaunch();
  if (runtime_ != Runtime::Unwatched) EndWatch(last_);
  StationSummary s;
  s.name = std::move(name);
  s.folder = std::move(folder);
  std::optional<std::int64_t> first = firstDay_, last = lastDay_;
  if (!days_.empty()) {
    if (!first) first = days_.begin()->first;
    if (!last) last = days_.rbegin()->first;
  }
  if (first && last) {
    // Days without an entry get empty counts, so the list has no gaps; the overview relies on
    // that.
    for (std::int64_t d = *first; d <= *last; ++d) {
      const auto found = days_.find(d);
      s.days.push_back({d, found != days_.end() ? found->second : Counts{}});
      s.totals.Add(s.days.back().counts);
    }
  }
  s.longestOutageSeconds = longest_;
  s.failures = failures_;
  s.upSeconds = up_;
  s.outages = std::move(outages_);
  s.watched = std::move(watched_);
  s.marks = std::move(marks_);
  s.events = std::move(events_);
  s.eventsLeftOut = eventsLeftOut_;
  s.unreadable = std::move(unreadable_);
  return s;
}

}  // namespace sentor::report
