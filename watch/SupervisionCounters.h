#pragma once
// What a station's monitoring wants to know beyond the status panel: how often the supervision
// acted since Sentor started. Plain atomic words, written by whichever thread acted and read by
// the status reply and the metrics file.
#include <array>
#include <atomic>
#include <cstdint>

namespace sentor {

// The rules under which the worker terminates a program; the names are the metrics' labels.
enum class KillRule : int { Hang, NoWindow, Dump, DumpNotice, Alive, Memory, Web };
inline constexpr std::size_t kKillRuleCount = 7;
inline constexpr const char* kKillRuleNames[kKillRuleCount] = {
    "hang", "no_window", "dump", "dump_notice", "alive", "memory", "web"};

// What came of the evidence taken before a kill; the names are the metrics' labels.
enum class EvidenceCount : int { Saved, Partial, Failed, Skipped };
inline constexpr std::size_t kEvidenceCountCount = 4;
inline constexpr const char* kEvidenceCountNames[kEvidenceCountCount] = {"saved", "partial", "failed",
                                                                         "skipped"};

struct SupervisionCounters {
  using Count = std::atomic<std::uint64_t>;

  std::atomic<int> runtimeUp{0};  // the last pass found the runtime
  Count launches{0};              // launches the system accepted
  std::array<Count, kKillRuleCount> kills{};
  Count popupsRemoved{0};
  Count messagesRefused{0};       // inbound datagrams dropped or announcements refused
  Count logLinesLost{0};          // lines that did not reach the day's log file
  Count repliesDropped{0};        // status replies that could not be delivered
  std::array<Count, kEvidenceCountCount> evidence{};
  std::atomic<int> inboundSocketUp{1};  // the inbound messages have a socket to arrive at
  Count backoffRounds{0};         // waits begun after a spent launch budget

  void Kill(KillRule rule) { kills[static_cast<std::size_t>(rule)].fetch_add(1); }
  void Evidence(EvidenceCount result) { evidence[static_cast<std::size_t>(result)].fetch_add(1); }
};

}  // namespace sentor
