#include "ui/StatusFormats.h"

#include <cstdio>

#include "text/Utf.h"
#include "ui/DialogTemplate.h"
#include "ui/resource.h"

namespace sentor {
namespace {

std::string Caption(int id) { return FindDialogControl(id)->caption; }

// Before the first memory query the window still shows the template's captions.
std::string OwnMemoryText(const StatusSnapshot& s) {
  return s.memory.ownKnown ? FormatOwnMemoryCaption(s.memory.own) : Caption(IDC_PROCESS_MEMORY);
}

std::string MemoryText(const StatusSnapshot& s) {
  if (!s.memory.systemKnown) return Caption(IDC_MEMORY_STATUS);
  return FormatMemoryLine(s.memoryCheck, s.memory.load, s.aliveStarted, s.initialLoad,
                          s.memory.used, s.memory.total);
}

std::string StatusText(const StatusSnapshot& s) {
  return FormatStatusLine(s.paused, s.aliveStarted, s.runState, s.faultCode, s.maxDelayMs,
                          s.restartCount);
}

std::string RunHistoryText(const StatusSnapshot& s) {
  return FormatRunHistory(s.lastStart, s.lastStop, s.lastStartText, s.lastStopText);
}

// The mode word without its brackets.
std::string Mode(const StatusSnapshot& s) {
  const std::string word = ModeWord(s.paused, s.aliveStarted);
  return word.substr(1, word.size() - 2);
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = DecodeUtf8(text, i);
    i += c.size;
    if (c.codePoint == '"' || c.codePoint == '\\') {
      out += '\\';
      out += static_cast<char>(c.codePoint);
    } else if (c.codePoint < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c.codePoint));
      out += escaped;
    } else {
      AppendUtf8(out, c.codePoint);
    }
  }
  out += '"';
}

class JsonObject {
 public:
  JsonObject& Text(const char* name, std::string_view value) {
    Name(name);
    AppendJsonString(out_, value);
    return *this;
  }
  JsonObject& Number(const char* name, std::uint64_t value) { return Raw(name, std::to_string(value)); }
  JsonObject& Bool(const char* name, bool value) { return Raw(name, value ? "true" : "false"); }
  JsonObject& Raw(const char* name, const std::string& json) {
    Name(name);
    out_ += json;
    return *this;
  }
  std::string Close() { return out_ + '}'; }

 private:
  void Name(const char* name) {
    out_ += out_.size() == 1 ? "\"" : ",\"";
    out_ += name;
    out_ += "\":";
  }
  std::string out_ = "{";
};

// "up", or "down (why)".
std::string InboundSocketText(const StatusSnapshot& s) {
  return s.inboundSocketUp ? "up" : "down (" + s.inboundSocketDown + ")";
}

std::string Optional(bool known, std::uint64_t value) {
  return known ? std::to_string(value) : "null";
}

}  // namespace

std::string FormatStatusText(const StatusSnapshot& s) {
  std::string out = StatusText(s) + '\n';
  out += OwnMemoryText(s) + '\n';
  out += MemoryText(s) + '\n';
  out += RunHistoryText(s) + '\n';
  // The captions beside the two directories in the window.
  out += "감시 위치: " + s.installPath + '\n';
  out += "프로젝트 경로: " + s.projectPath + '\n';
  out += "inbound socket: " + InboundSocketText(s) + '\n';
  out += "launches: " + std::to_string(s.launches) + '\n';
  out += "kills:";
  for (std::size_t i = 0; i < kKillRuleCount; ++i) {
    out += ' ';
    out += kKillRuleNames[i];
    out += '=' + std::to_string(s.kills[i]);
  }
  out += '\n';
  out += "popups removed: " + std::to_string(s.popupsRemoved) + '\n';
  out += "messages refused: " + std::to_string(s.messagesRefused) + '\n';
  out += "log lines lost: " + std::to_string(s.logLinesLost) + '\n';
  out += "status replies dropped: " + std::to_string(s.repliesDropped) + '\n';
  return out;
}

std::string FormatStatusJson(const StatusSnapshot& s) {
  JsonObject kills;
  for (std::size_t i = 0; i < kKillRuleCount; ++i) kills.Number(kKillRuleNames[i], s.kills[i]);
  JsonObject counters;
  counters.Number("launches", s.launches)
      .Raw("kills", kills.Close())
      .Number("popups_removed", s.popupsRemoved)
      .Number("messages_refused", s.messagesRefused)
      .Number("log_lines_lost", s.logLinesLost)
      .Number("status_replies_dropped", s.repliesDropped);
  JsonObject o;
  o.Text("status", StatusText(s))
      .Text("mode", Mode(s))
      .Bool("paused", s.paused)
      .Bool("runtime_up", s.runtimeUp)
      .Number("run_state", static_cast<std::uint64_t>(s.runState))
      .Text("run_state_text", g_pszRunStateNames[s.runState])
      .Number("fault", static_cast<std::uint64_t>(s.faultCode))
      .Text("fault_text", g_pszFaultCodeNames[s.faultCode])
      .Number("max_response_ms", s.maxDelayMs)
      .Number("restart_count", static_cast<std::uint64_t>(s.restartCount))
      .Text("own_memory", OwnMemoryText(s))
      .Text("memory", MemoryText(s))
      .Raw("memory_load_percent", Optional(s.memory.systemKnown, s.memory.load))
      .Bool("memory_check", s.memoryCheck)
      .Raw("alive_age_seconds", Optional(s.aliveAgeSeconds.has_value(), s.aliveAgeSeconds.value_or(0)))
      .Text("run_history", RunHistoryText(s))
      .Raw("last_start", std::to_string(s.lastStart))
      .Raw("last_stop", std::to_string(s.lastStop))
      .Text("install_dir", s.installPath)
      .Text("project_dir", s.projectPath)
      .Text("inbound_socket", s.inboundSocketUp ? "up" : "down")
      .Text("inbound_socket_error", s.inboundSocketDown)
      .Raw("counters", counters.Close());
  return o.Close() + '\n';
}

}  // namespace sentor
