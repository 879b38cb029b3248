#pragma once
// What one station's log says, day by day, read one line at a time in the order written. What
// it keeps grows with the days and the events, never with the lines.
//
// Down time of the runtime runs from the first sign of its end (a kill by one of its rules, or
// "종료 감지됨") to the next sign that it runs: its project path or first alive message, the
// window note of a new appearance, a kill (only a running program is killed), or a launch that
// the system accepted (a launch line not followed by a refusal). The time between Sentor's end
// line and its next start counts neither as up nor as down: nobody watched. A Sentor that started
// and then launched the runtime found it absent, so that stretch is down from the start line, but
// it is no new failure. Time is split at local midnight; an outage across it counts on both days.
// The period begins at its first line (what came before is not read) and ends at its last line,
// or at its last midnight when a later line shows Sentor still running.
#include <array>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/LogTexts.h"
#include "report/LogLine.h"
#include "watch/SupervisionCounters.h"

namespace sentor::report {

struct Counts {
  std::uint64_t launches = 0;
  std::array<std::uint64_t, kKillRuleCount> kills{};
  std::uint64_t crashes = 0;  // the runtime ended by itself: seen running, then gone, no kill
  std::uint64_t gaveUp = 0;
  std::uint64_t backoffWaits = 0;  // waits begun after a spent launch budget (--backoff=)
  std::uint64_t launchRefused = 0;
  std::uint64_t popupsRemoved = 0;
  // Lines torn, not UTF-8, not in the log's frame or in another day's file; a day's log that is
  // no file to read.
  std::uint64_t logFaults = 0;
  std::uint64_t sentorStarts = 0;
  std::uint64_t sentorStops = 0;
  std::uint64_t unknownLines = 0;  // whole lines in the frame with a text Sentor does not write
  std::int64_t downSeconds = 0;
  std::int64_t watchedSeconds = 0;  // while Sentor ran

  void Add(const Counts& other);
  std::uint64_t KillTotal() const;
  // The share of the watched time the runtime was up; none when nothing was watched.
  std::optional<double> Availability() const;
};

struct Day {
  std::int64_t day;  // days since 1970-01-01
  Counts counts;
};

struct Span {
  WallTime from, to;
};

struct KillMark {
  WallTime time;
  KillRule rule;
  std::string line;
};

// What happened, for the list under a short period's picture.
enum class EventKind { Kill, Crash, GaveUp, LaunchRefused, SentorStarted, SentorEnded };

struct StationEvent {
  WallTime time;
  EventKind kind;
  KillRule rule;                     // of a kill
  std::optional<WallTime> relaunch;  // the next launch after a kill of the runtime or its end
  std::optional<WallTime> back;      // the end of the outage it began or belongs to
};

// A day's log that could not be read as a file.
struct UnreadableLog {
  std::int64_t day;
  std::string file;
  std::string what;
};

struct StationSummary {
  std::string name;
  std::string folder;
  std::vector<Day> days;  // in order, every day of the period
  Counts totals;
  std::int64_t longestOutageSeconds = 0;
  std::uint64_t failures = 0;  // the runtime seen running, then ended or killed
  std::int64_t upSeconds = 0;
  std::optional<std::int64_t> MeanTimeBetweenFailures() const;
  // For the picture; filled only when asked.
  std::vector<Span> outages;
  std::vector<Span> watched;
  std::vector<KillMark> marks;
  std::vector<StationEvent> events;  // the first kMaxEvents
  std::uint64_t eventsLeftOut = 0;
  std::vector<UnreadableLog> unreadable;
};

class StationTally {
 public:
  // Days outside [first, last] (when given) are left out; `keepEvents` keeps the spans and kill
  // marks for a timeline.
  StationTally(std::optional<std::int64_t> firstDay, std::optional<std::int64_t> lastDay,
               bool keepEvents);

  // One line as read, with or without its end; `fileDay` is the day of the file it came from,
  // where a damaged line is counted. `whole` is false for a last line that has no end.
  void Line(std::string_view raw, bool whole, std::int64_t fileDay);
  // A day's log that is no file to read (`what` says what it is): a log fault of its day.
  void Unreadable(std::int64_t fileDay, std::string file, std::string what);

  static constexpr std::size_t kMaxEvents = 500;

  StationSummary Finish(std::string name, std::string folder);

 private:
  enum class Runtime { Unwatched, Up, Down };

  Counts& DayAt(std::int64_t day);
  void Advance(WallTime to);
  void Event(LogId id, WallTime t, std::string_view raw);
  void GoDown(WallTime t, bool failure);
  void GoUp(WallTime t);
  void SeenRunning(WallTime t);
  void Kill(KillRule rule, WallTime t, std::string_view raw);
  void EndWatch(WallTime t);
  void CommitLaunch();
  void Split(WallTime from, WallTime to, bool down, int sign);
  void Note(EventKind kind, WallTime t, KillRule rule = KillRule::Hang);

  std::optional<std::int64_t> firstDay_, lastDay_;
  bool keepEvents_;
  std::map<std::int64_t, Counts> days_;
  Runtime runtime_ = Runtime::Unwatched;
  WallTime last_ = 0;
  WallTime watchStart_ = 0;
  WallTime downSince_ = 0;
  bool noSignSinceStart_ = false;  // up only because Sentor started and did not launch
  bool downByKill_ = false;        // the outage began with a kill not yet seen to take effect
  bool refusedRun_ = false;        // launches are refused; the next launch lines say nothing
  std::optional<WallTime> launchedAt_;
  bool ended_ = false;  // a line after the period was seen
  std::int64_t longest_ = 0;
  std::uint64_t failures_ = 0;
  std::int64_t up_ = 0;
  std::vector<Span> outages_, watched_;
  std::vector<KillMark> marks_;
  std::vector<StationEvent> events_;
  std::uint64_t eventsLeftOut_ = 0;
  std::vector<std::size_t> awaitingLaunch_, awaitingBack_;  // indexes into events_
  std::vector<UnreadableLog> unreadable_;
};

}  // namespace sentor::report
