/*
 * Turns a status snapshot into Prometheus text. FormatPrometheus fills one Exposition: it sets the
 * ownership line first and then appends the metric families in a fixed order, so equal input gives
 * equal text and MetricsFile can compare two results to see whether a figure changed. A state is
 * written as one sample for each possible name, with 1 on the current one. A figure that is not
 * known, or whose feature is off, is left out together with its HELP and TYPE lines.
 */
#include "ui/PrometheusText.h"

#include <cstdint>
#include <cstdio>

#include "text/Utf.h"
#include "watch/WatchLoop.h"

namespace sentor {
namespace {

// A label value with backslash, double quote and line feed escaped. The format is UTF-8 and an
// exporter refuses a whole file for one invalid byte: those become U+FFFD (a folder's name on
// Linux is any bytes).
std::string LabelValue(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const DecodedChar c = DecodeUtf8(text, at);
    // Only the escaping backslash is added here; the character itself follows in the last branch
    // below, so a"b becomes a\"b.
    if (c.codePoint == '\\' || c.codePoint == '"') out += '\\';
    // A line feed is replaced, not copied, because a raw one would end the sample's line in the
    // middle of the label.
    if (c.codePoint == '\n') {
      out += "\\n";
    } else if (!c.valid) {
      AppendUtf8(out, kReplacementCharacter);
    } else {
      out.append(text.substr(at, c.size));
    }
    at += c.size;
  }
  return out;
}

// The metric families of one file, each sample labelled with the installation.
class Exposition {
 public:
  // The installation label is escaped once here and then reused by each sample.
  explicit Exposition(std::string_view installation)
      : installation_("installation=\"" + LabelValue(installation) + "\"") {}

  // Must be called before the samples of `name`, as the format wants a family's lines in one
  // group. `help` is written as it stands, so it must not contain a line feed or a backslash.
  void Family(const char* name, const char* type, const char* help) {
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    out_ += help;
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += ' ';
    out_ += type;
    out_ += '\n';
  }
  // `label` is one more label, `key="value"`, or empty.
  void Sample(const char* name, std::string_view value, std::string_view label = {}) {
    // Builds one line such as sentor_kills_total{installation="/opt/s",rule="x"} 3. Neither
    // `value` nor `label` is escaped here, so a caller with free text passes it through LabelValue
    // first.
    out_ += name;
    out_ += '{';
    out_ += installation_;
    if (!label.empty()) {
      out_ += ',';
      out_ += label;
    }
    out_ += "} ";
    out_ += value;
    out_ += '\n';
  }
  // The temporary string lives until the inner call returns, so the view of it stays valid for as
  // long as it is read.
  void Sample(const char* name, std::uint64_t value, std::string_view label = {}) {
    Sample(name, std::string_view(std::to_string(value)), label);
  }
  // One sample for each of `names`, labelled key="name", valued value(index).
  template <typename Names, typename Value>
  void PerName(const char* name, const char* key, const Names& names, Value value) {
    // The length of `names` sets the number of samples, so `value` must accept each index below
    // it. The names go out unescaped and must not need escaping.
    for (std::size_t i = 0; i < std::size(names); ++i) {
      Sample(name, static_cast<std::uint64_t>(value(i)), std::string(key) + "=\"" + names[i] + '"');
    }
  }
  void Single(const char* name, const char* type, const char* help, std::uint64_t value) {
    Family(name, type, help);
    Sample(name, value);
  }
  // Gives the buffer itself, so that the first line can be set and the finished text moved out.
  std::string& text() { return out_; }

 private:
  std::string installation_;
  std::string out_;
};

// The fault codes as label values, in the order of their numbers.
constexpr const char* kFaultNames[] = {"none",        "log_file",    "pid_search",
                                       "restarted",   "exception_1", "exception_2",
                                       "exception_3", "exception_4", "launch_failed"};
// Indexed by the run state's number, so the order here must follow those numbers.
constexpr const char* kRunStateNames[] = {"waiting", "watching", "stopped"};

std::string Ratio(std::uint32_t percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", percent / 100, percent % 100);
  return text;
}

std::string Seconds(Time64 t) { return std::to_string(t); }

}  // namespace

// MetricsFile compares this whole line with the one in the existing file, so new wording would
// make it refuse files written with the old one. The escaping also keeps a folder name with a line
// feed on one line.
std::string MetricsFirstLine(std::string_view installation) {
  std::string line(kMetricsFirstLineStart);
  line += LabelValue(installation);
  line += "; Sentor replaces this file.";
  return line;
}

std::string FormatPrometheus(const StatusSnapshot& s, const MetricsTimes& times,
                             std::string_view version) {
  Exposition e(s.installPath);
  // This assigns and does not append, so it has to come before the first family.
  e.text() = MetricsFirstLine(s.installPath) + '\n';
  e.Single("sentor_runtime_up", "gauge", "1 when the last supervision pass found the runtime.",
           s.runtimeUp ? 1 : 0);
  e.Single("sentor_inbound_socket_up", "gauge",
           "1 while the inbound messages (alive, dump notices, status) have a socket.",
           s.inboundSocketUp ? 1 : 0);
  e.Single("sentor_paused", "gauge", "1 while the operator has paused supervision.",
           s.paused ? 1 : 0);
  e.Family("sentor_run_state", "gauge",
           "1 for the run state Sentor is in: waiting for the runtime, watching it, or stopped "
           "(paused).");
  // One sample is 1 for a run state from 0 to 2; any other number leaves all three at 0.
  e.PerName("sentor_run_state", "state", kRunStateNames,
            [&](std::size_t i) { return s.runState == static_cast<int>(i) ? 1 : 0; });
  e.Family("sentor_fault", "gauge",
           "1 for the fault the status line shows (launch_failed: the system refused the last "
           "launch; restarted: Sentor launched the runtime).");
  // The index is the fault code: code 3 puts the 1 on "restarted" and 0 on the other names.
  e.PerName("sentor_fault", "fault", kFaultNames,
            [&](std::size_t i) { return s.faultCode == static_cast<int>(i) ? 1 : 0; });
  // Both conditions count: with the budget spent but the runtime up, the last launch may still
  // hold, so the figure stays 0.
  e.Single("sentor_gave_up", "gauge",
           "1 when Sentor has launched the runtime the most times in a row and it went away "
           "again: no launch follows until a runtime runs and sends alive messages or the "
           "operator pauses.",
           !s.runtimeUp && s.restartCount >= kRestartBudget ? 1 : 0);
  e.Single("sentor_launches_total", "counter", "Launches of the runtime since Sentor started.",
           s.launches);
  e.Family("sentor_kills_total", "counter",
           "Programs Sentor terminated since it started, by the rule that fired.");
  // Reads s.kills at each index of kKillRuleNames, so the two must keep the same order and the
  // counts must not be fewer than the names.
  e.PerName("sentor_kills_total", "rule", kKillRuleNames, [&](std::size_t i) { return s.kills[i]; });
  e.Single("sentor_popups_removed_total", "counter",
           "Error-report pop-ups about the runtime removed since Sentor started.",
           s.popupsRemoved);
  e.Single("sentor_messages_refused_total", "counter",
           "Inbound messages dropped or refused since Sentor started.", s.messagesRefused);
  e.Single("sentor_log_lines_lost_total", "counter",
           "Log lines that could not be written to the day's log file.", s.logLinesLost);
  e.Single("sentor_status_replies_dropped_total", "counter",
           "Status replies that could not be delivered to the asker.", s.repliesDropped);
  // Left out while unknown, because a 0 would read as a real load.
  if (s.memory.systemKnown) {
    e.Family("sentor_memory_load_ratio", "gauge", "System memory load, 0 to 1.");
    e.Sample("sentor_memory_load_ratio", Ratio(s.memory.load));
  }
  if (times.lastAlive) {
    e.Family("sentor_last_alive_timestamp_seconds", "gauge",
             "Unix time of the pass that took the runtime's last alive message.");
    e.Sample("sentor_last_alive_timestamp_seconds", Seconds(*times.lastAlive));
  }
  // A newly seen pass moves this time on, so the text differs from the last one even when the
  // other figures stand still, and MetricsFile writes it again.
  if (times.lastPass) {
    e.Family("sentor_last_pass_timestamp_seconds", "gauge",
             "Unix time at which Sentor last saw its worker complete a supervision pass; "
             "written every second while Sentor runs, so its age tells a stopped Sentor.");
    e.Sample("sentor_last_pass_timestamp_seconds", Seconds(*times.lastPass));
  }
  e.Family("sentor_start_time_seconds", "gauge", "Unix time at which Sentor started.");
  e.Sample("sentor_start_time_seconds", Seconds(times.start));
  // With the feature on, the counts appear even at 0, so a missing series means off and a 0 means
  // nothing captured yet.
  if (s.evidenceOn) {
    e.Family("sentor_evidence_total", "counter",
             "Evidence captures before a kill since Sentor started, by what came of them.");
    e.PerName("sentor_evidence_total", "result", kEvidenceCountNames,
              [&](std::size_t i) { return s.evidence[i]; });
  }
  // Both backoff figures depend on the same switch and appear or vanish together.
  if (s.backoffOn) {
    e.Single("sentor_backoff_seconds", "gauge",
             "The wait in progress after a spent launch budget, in seconds; 0 while none is.",
             s.backoffSeconds);
    e.Single("sentor_backoff_rounds_total", "counter",
             "Waits begun after a spent launch budget since Sentor started.", s.backoffRounds);
  }
  e.Family("sentor_build_info", "gauge", "Always 1; the version is in the label.");
  // The version is text set from outside, so it is escaped like the installation's folder.
  e.Sample("sentor_build_info", 1, "version=\"" + LabelValue(version) + "\"");
  // text() returns a reference, so without the move the whole text would be copied; the Exposition
  // is not used after this.
  return std::move(e.text());
}

}  // namespace sentor
