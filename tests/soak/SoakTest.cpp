// A day of supervision in a few seconds: passes of the worker loop over 24 virtual hours of a
// plant whose runtime misbehaves at random (fixed seed). After every pass the journal of that pass
// is checked: each launch and each termination stands next to exactly the one line that announces
// it, the vanish line comes exactly on the passes where the runtime has gone, every other line has
// the cause its rule names, and no line is left over. At the end the log files hold exactly the
// lines written, and the heap and the descriptors are where they were after the first hour.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "tests/soak/SoakWorld.h"
#include "tests/unit/WatchLoopFixture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SENTOR_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SENTOR_SOAK_SANITIZED 1
#endif
#endif
#ifdef SENTOR_SOAK_SANITIZED
// The sanitizers' allocator counts the bytes in use; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace sentor::soak {
namespace {

namespace fs = std::filesystem;
using namespace sentor::test;

constexpr Time64 kDaySeconds = 24 * 3600;
constexpr Time64 kWarmUpSeconds = 3600;

std::size_t HeapInUse() {
#ifdef SENTOR_SOAK_SANITIZED
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

const std::string kDumpInProject = Rep("VORAN 프로젝트 경로에서 DUMP 파일 검출됨(");
const std::string kDumpInInstall = Rep("VORAN 설치 경로에서 DUMP 파일 검출됨(");
const std::string kAnnouncement = Rep("VORAN 실행 감지 됨(프로젝트 경로 = ");

bool IsMemoryLine(const std::string& text) { return text == Msg8(95, 90); }
bool IsDumpLine(const std::string& text) {
  return text.starts_with(kDumpInProject) || text.starts_with(kDumpInInstall);
}

// The checker of one pass's journal against the facts the pass started from. It carries what a
// rule needs from earlier passes: whether the runtime was there, the pop-up latch, and whether the
// unjudgeable window has been told.
class JournalCheck {
 public:
  explicit JournalCheck(SoakWorld& world) : world_(world) {}

  void BetweenPasses(const std::vector<Entry>& journal, std::uint64_t announcements) {
    std::uint64_t said = 0;
    for (const Entry& e : journal) {
      const auto* line = std::get_if<LogLine>(&e);
      if (line != nullptr && line->text.starts_with(kAnnouncement)) {
        ++said;
      } else {
        Fail("between passes", e);
      }
    }
    if (said != announcements) Fail("announcements " + std::to_string(announcements) + ", lines " +
                                    std::to_string(said));
  }

  void Pass(const PassFacts& facts, const std::vector<Entry>& journal) {
    ++passes_;
    UnresponsiveRuntimesAreStopped(facts, journal);
    const std::size_t n = journal.size();
    std::vector<bool> paired(n, false);
    int vanishLines = 0, lowMemoryLines = 0, firstAlive = 0, firstWebAlive = 0, unchecked = 0,
        webSilent = 0;
    int runtimeKills = 0, launches = 0, popupKills = 0, refusals = 0, memoryLines = 0;
    int refusedLaunches = 0;
    std::vector<std::string> popupReports;
    const auto entryAt = [&](std::size_t i) -> const Entry* { return i < n ? &journal[i] : nullptr; };
    const auto killAt = [&](std::size_t i, Kind kind) -> const Kill* {
      const Entry* e = entryAt(i);
      const Kill* k = e != nullptr ? std::get_if<Kill>(e) : nullptr;
      return k != nullptr && k->kind == kind && !paired[i] ? k : nullptr;
    };

    for (std::size_t i = 0; i < n; ++i) {
      const auto* line = std::get_if<LogLine>(&journal[i]);
      if (line == nullptr) continue;
      const std::string& t = line->text;
      if (t == kMsg5 || t == kMsg6 || t == kMsg7 || IsMemoryLine(t)) {
        // The line comes first, then the termination it announces.
        if (killAt(i + 1, Kind::Runtime) != nullptr) {
          paired[i + 1] = true;
          ++runtimeKills;
        } else {
          Fail("no termination after", journal[i]);
        }
        if (IsMemoryLine(t)) ++memoryLines;
        if (t == kMsg7 && (i == 0 || !IsDumpLine(LineText(journal[i - 1]))))
          Fail("no dump file before", journal[i]);
      } else if (t == kMsg10 || t == kMsg11) {
        if (i > 0 && killAt(i - 1, Kind::Runtime) != nullptr) {
          paired[i - 1] = true;
          ++runtimeKills;
        } else {
          Fail("no termination before", journal[i]);
        }
      } else if (t == kMsg13) {
        ++webSilent;
        if (i > 0 && killAt(i - 1, Kind::WebServer) != nullptr) paired[i - 1] = true;
        else if (facts.webServerPresent) Fail("web server left running", journal[i]);
      } else if (t == kMsg15 || t == kMsg16) {
        const Kill* k = i > 0 ? killAt(i - 1, Kind::Popup) : nullptr;
        if (k != nullptr && (k->result != 0) == (t == kMsg15)) {
          paired[i - 1] = true;
          ++popupKills;
        } else {
          Fail("pop-up removal", journal[i]);
        }
        if (t == kMsg16) popupReports.push_back(t);
      } else if (t == kMsg4 || t.starts_with(Msg3(0).substr(0, Msg3(0).find('(') + 1))) {
        const Entry* next = entryAt(i + 1);
        const Launch* l = next != nullptr ? std::get_if<Launch>(next) : nullptr;
        if (l == nullptr) {
          Fail("no launch after", journal[i]);
          continue;
        }
        paired[i + 1] = true;
        ++launches;
        if (l->result == 0) ++refusedLaunches;
        const std::string expected = l->restartCountBefore == 4 ? kMsg4 : Msg3(l->restartCountBefore + 1);
        if (t != expected || l->restartCountBefore >= 5) Fail("launch number", journal[i]);
      } else if (IsDumpLine(t)) {
        CheckDumpLine(t);
        const std::string next = i + 1 < n ? LineText(journal[i + 1]) : std::string();
        if (next != kMsg7 && !IsDumpLine(next)) Fail("dump file without its rule", journal[i]);
      } else if (t == kMsg2) {
        ++vanishLines;
      } else if (t == kMsg1) {
        ++lowMemoryLines;
      } else if (t == kMsg9) {
        ++firstAlive;
      } else if (t == kMsg12) {
        ++firstWebAlive;
      } else if (t == kMsg14 || t == kMsg18 || t == kMsg19 ||
                 (facts.popup && t == Msg17(facts.popupTitle))) {
        popupReports.push_back(t);
      } else if (t == LaunchRefused(kRefusal)) {
        // Right behind the refused launch it explains.
        const Entry* before = i > 0 ? entryAt(i - 1) : nullptr;
        const Launch* l = before != nullptr ? std::get_if<Launch>(before) : nullptr;
        if (l == nullptr || l->result != 0) Fail("refusal without a refused launch", journal[i]);
        ++refusals;
      } else if (t == Unchecked("_NET_WM_PING 미지원")) {
        ++unchecked;
      } else {
        Fail("line no rule calls for", journal[i]);
      }
    }
    for (std::size_t i = 0; i < n; ++i)
      if (!std::holds_alternative<LogLine>(journal[i]) && !paired[i]) Fail("unannounced", journal[i]);

    if (facts.enumerationFails) {
      // Nothing of the pass can be judged: one line, no action, the carried values stay.
      if (n != 1 || lowMemoryLines != 1) Fail("unreadable process list: " + std::to_string(n) + " entries");
      return;
    }
    if (lowMemoryLines != 0) Fail("process-list line on a readable pass");
    const bool active = facts.runtimePresent && !facts.paused;
    Expect(vanishLines == (lastFound_ && !facts.runtimePresent ? 1 : 0), "vanish line");
    Expect(launches == 0 || (!facts.runtimePresent && !facts.paused), "launch while present or paused");
    // Said for the first refused launch of a run; a launch that succeeds ends the run.
    Expect(refusals == (refusedLaunches == 1 && !refusalSaid_ ? 1 : 0), "refused launch line");
    if (launches == 1) refusalSaid_ = refusedLaunches == 1;
    Expect(runtimeKills == 0 || active, "termination while absent or paused");
    // Every watched pass after the first sight judges the memory load: a spike is answered.
    Expect(memoryLines == (active && lastFound_ && facts.memoryHigh ? 1 : 0), "memory line");
    Expect(firstAlive == 0 || (firstAlive == 1 && active && lastFound_ && facts.pendingAlive == 1 &&
                               !facts.aliveWatchRunning),
           "first alive line");
    Expect(firstWebAlive == 0 || (firstWebAlive == 1 && active && lastFound_ &&
                                  facts.pendingWebAlive && !facts.webWatchRunning),
           "first web alive line");
    Expect(webSilent == 0 || (webSilent == 1 && active && facts.webWatchRunning), "web silence line");
    Expect(unchecked == 0 || (unchecked == 1 && active && facts.runtimeCannotBeJudged && !uncheckedSaid_),
           "unjudgeable window line");
    if (unchecked == 1) uncheckedSaid_ = true;
    if (!facts.runtimePresent) uncheckedSaid_ = false;
    CheckPopup(facts, popupReports, popupKills);
    lastFound_ = facts.runtimePresent;
  }

  std::uint64_t failures() const { return failures_; }
  std::uint64_t passes() const { return passes_; }

 private:
  // The other way round: a runtime that stopped answering or lost its window, watched for longer
  // than the time-out, has been terminated (or at least tried) by then. Any termination of it
  // answers the fault; so does its own end. Passes that judge nothing of it (paused, unreadable
  // list, a window that cannot be judged, another runtime watched) start the count again, as
  // they restart the time-out.
  void UnresponsiveRuntimesAreStopped(const PassFacts& facts, const std::vector<Entry>& journal) {
    for (const ProcessId pid : world_.newlyUnresponsive) unanswered_.try_emplace(pid, 0);
    for (const Entry& e : journal) {
      const auto* kill = std::get_if<Kill>(&e);
      if (kill != nullptr && kill->kind == Kind::Runtime) unanswered_.erase(kill->pid);
    }
    // Each watching pass takes at least a second; two passes to spare.
    const int due = world_.sup.state.m_nTimeout + 2;
    const bool judged = !facts.enumerationFails && !facts.paused && !facts.runtimeCannotBeJudged;
    for (auto it = unanswered_.begin(); it != unanswered_.end();) {
      if (world_.sim.processes.Find(it->first) == nullptr) {
        it = unanswered_.erase(it);
        continue;
      }
      it->second = judged && it->first == facts.runtime ? it->second + 1 : 0;
      if (it->second > due) {
        Fail("runtime " + std::to_string(it->first) + " unanswering for " +
             std::to_string(it->second) + " watched passes, never terminated");
        it = unanswered_.erase(it);
        continue;
      }
      ++it;
    }
  }

  static std::string LineText(const Entry& e) {
    const auto* line = std::get_if<LogLine>(&e);
    return line != nullptr ? line->text : std::string();
  }

  void CheckDumpLine(const std::string& t) {
    const std::string& prefix = t.starts_with(kDumpInProject) ? kDumpInProject : kDumpInInstall;
    if (!t.ends_with(").")) return Fail("dump line " + t);
    const std::string name = t.substr(prefix.size(), t.size() - prefix.size() - 2);
    // Reported once, and only while it is fresh.
    if (world_.freshDumps.erase(name) != 1) Fail("dump reported that is not fresh or twice: " + t);
  }

  void CheckPopup(const PassFacts& facts, const std::vector<std::string>& reports, int kills) {
    if (!facts.popup) {
      Expect(reports.empty() && kills == 0, "pop-up line without a pop-up");
      popupLatch_ = false;
      return;
    }
    if (*facts.popup == PopupKind::AboutRuntime && !facts.paused) {
      // Each pass removes it, or says that it could not.
      Expect(kills == 1, "pop-up about the runtime not dealt with");
      if (!reports.empty()) popupLatch_ = true;  // a failed removal latches
      return;
    }
    Expect(kills == 0, "pop-up removed while it should stay");
    const std::string expected = *facts.popup == PopupKind::AboutRuntime ? kMsg14
                                 : *facts.popup == PopupKind::AboutOther ? Msg17(facts.popupTitle)
                                 : *facts.popup == PopupKind::NoTitle    ? kMsg18
                                                                         : kMsg19;
    if (popupLatch_) {
      Expect(reports.empty(), "pop-up told twice in one episode");
    } else {
      Expect(reports.size() == 1 && reports[0] == expected, "pop-up report");
      popupLatch_ = true;
    }
  }

  void Expect(bool ok, const std::string& what) {
    if (!ok) Fail(what);
  }
  void Fail(const std::string& what, const Entry& e) {
    std::string detail;
    if (const auto* l = std::get_if<LogLine>(&e)) detail = l->text;
    if (const auto* k = std::get_if<Kill>(&e))
      detail = "kill " + std::to_string(k->pid) + " result " + std::to_string(k->result);
    if (std::holds_alternative<Launch>(e)) detail = "launch";
    Fail(what + ": " + detail);
  }
  void Fail(const std::string& what) {
    // A few are enough to see the fault; the count tells how often.
    if (++failures_ <= 10) ADD_FAILURE() << "pass " << passes_ << ": " << what;
  }

  SoakWorld& world_;
  bool lastFound_ = false;
  bool popupLatch_ = false;
  bool uncheckedSaid_ = false;
  bool refusalSaid_ = false;
  std::uint64_t failures_ = 0;
  std::uint64_t passes_ = 0;
  std::map<ProcessId, int> unanswered_;  // runtime -> watched passes since its fault
};

// Every line of the day's files, in order, as the journal's form "YYYY/MM/DD ..." without CR LF.
std::vector<std::string> LogFileLines(const fs::path& logDir) {
  std::set<fs::path> files;
  for (const auto& entry : fs::directory_iterator(logDir)) files.insert(entry.path());
  std::vector<std::string> lines;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", at);
      if (end == std::string::npos) {
        lines.push_back("unterminated: " + bytes.substr(at));
        break;
      }
      lines.push_back(bytes.substr(at, end - at));
      at = end + 2;
    }
  }
  return lines;
}

TEST(Soak, ADayOfRandomFaultsIsLoggedExactlyAndLeavesMemoryFlat) {
  // Another day can be tried by hand: SENTOR_SOAK_SEED=N.
  const char* seedText = std::getenv("SENTOR_SOAK_SEED");
  const std::uint32_t seed =
      seedText != nullptr ? static_cast<std::uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20261216;
  SoakWorld world(seed);
  JournalCheck check(world);
  std::uint64_t logLines = 0;
  std::size_t heapAfterWarmUp = 0, descriptorsAfterWarmUp = 0;
  std::size_t heapPeak = 0;
  const Time64 start = world.sim.clock.now;

  while (world.sim.clock.now - start < kDaySeconds) {
    const PassFacts facts = world.BetweenPasses();
    check.BetweenPasses(world.journal, world.announcements);
    logLines += world.journal.size();
    world.journal.clear();

    world.RunPass();
    check.Pass(facts, world.journal);
    for (const Entry& e : world.journal) logLines += std::holds_alternative<LogLine>(e) ? 1 : 0;
    world.journal.clear();
    world.EndPass();

    if (heapAfterWarmUp == 0 && world.sim.clock.now - start >= kWarmUpSeconds) {
      heapAfterWarmUp = HeapInUse();
      descriptorsAfterWarmUp = OpenDescriptors();
    }
    if (heapAfterWarmUp != 0) heapPeak = std::max(heapPeak, HeapInUse());
  }
  const std::size_t heapAtEnd = HeapInUse();

  EXPECT_EQ(check.failures(), 0u);
  // The files hold every line written, once, in order.
  EXPECT_EQ(LogFileLines(world.installDir / "Log").size(), logLines);
  EXPECT_EQ(OpenDescriptors(), descriptorsAfterWarmUp);
  // A leak of even a few bytes per pass would add up to more than this over 23 hours.
  EXPECT_LT(heapPeak - heapAfterWarmUp, 32u * 1024u)
      << "heap after the first hour " << heapAfterWarmUp << ", peak " << heapPeak;

  // The mix of the day, so that a change of the world that starves a rule of events shows.
  std::ostringstream mix;
  for (const auto& [event, count] : world.counts) mix << event << " " << count << ", ";
  std::cout << "soak (seed " << seed << "): " << check.passes() << " passes, " << logLines << " log lines, heap "
            << heapAfterWarmUp << " -> " << heapAtEnd << " bytes (peak " << heapPeak << "), "
            << descriptorsAfterWarmUp << " descriptors; " << mix.str() << "\n";
  for (const char* event : {"launch", "crash", "hang", "window lost", "falls silent", "dump notice",
                            "dump file", "crash loop", "launch failed", "late start", "pop-up",
                            "pause", "memory spike", "announcement", "process list unreadable"})
    EXPECT_GE(world.counts[event], 3) << event;
}

}  // namespace
}  // namespace sentor::soak
