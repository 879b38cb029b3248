#include "ui/StatusFormats.h"

#include <cstdio>

#include "text/OneLine.h"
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

// What stands in place of the end of a field that was cut: the field's whole size, so that a
// reader knows how much is missing.
std::string CutMark(std::size_t wholeBytes) {
  return "…(cut: " + std::to_string(wholeBytes) + " bytes)";
}

// `text` written character by character as `piece` renders each one (a piece never splits a
// character or an escape), at most kStatusFieldMaxBytes in all: a longer field ends in a cut mark.
template <typename Piece>
void AppendFitted(std::string& out, std::string_view text, Piece piece) {
  const std::string mark = CutMark(text.size());
  const std::size_t start = out.size();
  std::size_t lastFit = start;  // the end of the last piece that leaves room for the mark
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = DecodeUtf8(text, i);
    const std::string next = piece(c, text.substr(i, c.size));
    i += c.size;
    if (out.size() + next.size() - start > kStatusFieldMaxBytes) {
      out.resize(lastFit);
      out += mark;
      return;
    }
    out += next;
    if (out.size() - start + mark.size() <= kStatusFieldMaxBytes) lastFit = out.size();
  }
}

// The one-line form the log gives names: the text reply's lines cannot be split or forged.
std::string CleanPiece(const DecodedChar&, std::string_view bytes) { return OneLine(bytes); }

std::string JsonPiece(const DecodedChar& c, std::string_view) {
  if (c.codePoint == '"' || c.codePoint == '\\') return {'\\', static_cast<char>(c.codePoint)};
  if (c.codePoint < 0x20) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c.codePoint));
    return escaped;
  }
  std::string utf8;
  AppendUtf8(utf8, c.codePoint);
  return utf8;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  AppendFitted(out, text, JsonPiece);
  out += '"';
}

// One line of the text reply: `caption` and `value`, cleaned and fitted.
void AppendLine(std::string& out, std::string_view caption, std::string_view value) {
  out += caption;
  AppendFitted(out, value, CleanPiece);
  out += '\n';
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

// " name=count" for each counter of a group, as one line shows them.
template <typename Names, typename Counts>
std::string NamedCounts(const Names& names, const Counts& counts) {
  std::string out;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    out += ' ';
    out += names[i];
    out += '=' + std::to_string(counts[i]);
  }
  return out;
}

// When the wait after a spent launch budget ends, its length and its number.
std::string BackoffText(const StatusSnapshot& s) {
  return s.backoffUntilText + " (wait " + std::to_string(s.backoffSeconds) + " s, round " +
         std::to_string(s.backoffRound) + ")";
}

std::string Optional(bool known, std::uint64_t value) {
  return known ? std::to_string(value) : "null";
}

}  // namespace

std::string FormatStatusText(const StatusSnapshot& s) {
  std::string out;
  AppendLine(out, "", StatusText(s));
  AppendLine(out, "", OwnMemoryText(s));
  AppendLine(out, "", MemoryText(s));
  AppendLine(out, "", RunHistoryText(s));
  // The captions beside the two directories in the window.
  AppendLine(out, "감시 위치: ", s.installPath);
  AppendLine(out, "프로젝트 경로: ", s.projectPath);
  AppendLine(out, "inbound socket: ", InboundSocketText(s));
  AppendLine(out, "launches: ", std::to_string(s.launches));
  AppendLine(out, "kills:", NamedCounts(kKillRuleNames, s.kills));
  AppendLine(out, "popups removed: ", std::to_string(s.popupsRemoved));
  AppendLine(out, "messages refused: ", std::to_string(s.messagesRefused));
  AppendLine(out, "log lines lost: ", std::to_string(s.logLinesLost));
  AppendLine(out, "status replies dropped: ", std::to_string(s.repliesDropped));
  if (s.evidenceOn) {
    AppendLine(out, "evidence:", NamedCounts(kEvidenceCountNames, s.evidence));
    AppendLine(out, "last evidence: ", s.lastEvidence);
  }
  if (s.backoffOn) {
    AppendLine(out, "launch budget waits: ", std::to_string(s.backoffRounds));
    if (s.backoffSeconds != 0) AppendLine(out, "next launch attempt: ", BackoffText(s));
  }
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
  if (s.evidenceOn) {
    JsonObject results;
    for (std::size_t i = 0; i < kEvidenceCountCount; ++i) results.Number(kEvidenceCountNames[i], s.evidence[i]);
    JsonObject evidence;
    evidence.Raw("results", results.Close()).Text("last_file", s.lastEvidence);
    o.Raw("evidence", evidence.Close());
  }
  if (s.backoffOn) {
    const bool waiting = s.backoffSeconds != 0;
    JsonObject backoff;
    backoff.Bool("waiting", waiting)
        .Number("wait_seconds", s.backoffSeconds)
        .Number("round", static_cast<std::uint64_t>(s.backoffRound))
        .Raw("next_attempt", Optional(waiting, static_cast<std::uint64_t>(s.backoffUntil)))
        .Text("next_attempt_text", s.backoffUntilText)
        .Number("rounds_total", s.backoffRounds);
    o.Raw("backoff", backoff.Close());
  }
  return o.Close() + '\n';
}

}  // namespace sentor
