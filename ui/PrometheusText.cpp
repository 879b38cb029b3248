#include "ui/PrometheusText.h"

#include <cstdint>

namespace sentor {
namespace {

void Metric(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

void Sample(std::string& out, const char* name, std::uint64_t value, std::string_view labels = {}) {
  out += name;
  out += labels;
  out += ' ';
  out += std::to_string(value);
  out += '\n';
}

// A label value with backslash, double quote and line feed escaped.
std::string LabelValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string FormatPrometheus(const StatusSnapshot& s, std::string_view version) {
  struct Figure {
    const char* name;
    const char* type;
    const char* help;
    std::uint64_t value;
  };
  std::string out;
  for (const Figure& f : {
           Figure{"sentor_runtime_up", "gauge",
                  "1 when the last supervision pass found the runtime.", s.runtimeUp ? 1u : 0u},
           Figure{"sentor_inbound_socket_up", "gauge",
                  "1 while the inbound messages (alive, dump notices, status) have a socket.",
                  s.inboundSocketUp ? 1u : 0u},
           Figure{"sentor_paused", "gauge", "1 while the operator has paused supervision.",
                  s.paused ? 1u : 0u},
           Figure{"sentor_run_state", "gauge",
                  "Run state: 0 waiting for the runtime, 1 watching it, 2 stopped (paused).",
                  static_cast<std::uint64_t>(s.runState)},
           Figure{"sentor_launches_total", "counter",
                  "Launches of the runtime since Sentor started.", s.launches},
           Figure{"sentor_popups_removed_total", "counter",
                  "Error-report pop-ups about the runtime removed since Sentor started.",
                  s.popupsRemoved},
           Figure{"sentor_messages_refused_total", "counter",
                  "Inbound messages dropped or refused since Sentor started.", s.messagesRefused},
           Figure{"sentor_log_write_failures_total", "counter",
                  "Log lines that could not be written to the day's log file.", s.logLinesLost},
           Figure{"sentor_status_replies_dropped_total", "counter",
                  "Status replies that could not be delivered to the asker.", s.repliesDropped},
       }) {
    Metric(out, f.name, f.type, f.help);
    Sample(out, f.name, f.value);
  }
  if (s.memory.systemKnown) {
    Metric(out, "sentor_memory_load_percent", "gauge", "System memory load in percent.");
    Sample(out, "sentor_memory_load_percent", s.memory.load);
  }
  if (s.aliveAgeSeconds) {
    Metric(out, "sentor_alive_age_seconds", "gauge",
           "Seconds since the pass that took the runtime's last alive message.");
    Sample(out, "sentor_alive_age_seconds", *s.aliveAgeSeconds);
  }
  Metric(out, "sentor_kills_total", "counter",
         "Programs Sentor terminated since it started, by the rule that fired.");
  for (std::size_t i = 0; i < kKillRuleCount; ++i) {
    Sample(out, "sentor_kills_total", s.kills[i], std::string("{rule=\"") + kKillRuleNames[i] + "\"}");
  }
  Metric(out, "sentor_build_info", "gauge", "Always 1; the version is in the label.");
  Sample(out, "sentor_build_info", 1, "{version=\"" + LabelValue(version) + "\"}");
  return out;
}

}  // namespace sentor
