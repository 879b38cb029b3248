// The Linux evidence report of a real process: a runtime deadlocked in a known function, a
// capture cut off at its deadline, a folder that is a link, and an attach the system refuses.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/linux/LinuxEvidence.h"
#include "platform/linux/ProcessReport.h"
#include "tests/linux/RealProcess.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

EvidenceRequest Request(pid_t pid, std::uint32_t deadlineMs) {
  EvidenceRequest r;
  r.pid = static_cast<ProcessId>(pid);
  r.rule = "hang";
  r.timeText = "2026-12-17 04:15:00";
  r.baseName = "20261217-041500-hang-VoranX-" + std::to_string(pid);
  r.deadlineMs = deadlineMs;
  return r;
}

// The stand-in, started and waited for until its main thread is blocked in the deadlock.
class Deadlocked {
 public:
  explicit Deadlocked(int idleThreads = 0)
      : child_(SENTOR_FIXTURE_DEADLOCK, {std::to_string(idleThreads)}) {
    const std::string futex = std::to_string(SYS_futex) + ' ';
    blocked_ = linuxtest::WaitUntil(
        [&] {
          return linuxtest::ReadProcFile(pid(), "syscall").starts_with(futex) &&
                 linuxtest::ReadProcFile(pid(), "task/" + std::to_string(pid()) + "/stat").size() >
                     0 &&
                 // At least: a sanitizer's runtime may add a thread of its own.
                 ThreadCount() >= idleThreads + 2;
        },
        5000);
  }
  pid_t pid() const { return child_.pid(); }
  bool blocked() const { return blocked_; }
  int ThreadCount() const {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid()) + "/task", ec)) {
      (void)e;
      ++n;
    }
    return n;
  }

 private:
  linuxtest::Child child_;
  bool blocked_ = false;
};

TEST(EvidenceCapture, ReportOfADeadlockedRuntimeNamesTheFunctionItHangsIn) {
  Deadlocked runtime;
  ASSERT_TRUE(runtime.blocked());
  sim::TempDir dir;
  LinuxEvidence service;
  std::string why;
  const auto folder = service.OpenFolder(dir.str(), why);
  ASSERT_TRUE(folder) << why;
  const EvidenceResult result = folder->Capture(Request(runtime.pid(), 10000));
  ASSERT_EQ(result.outcome, EvidenceOutcome::Saved) << result.reason;
  const std::string pid = std::to_string(runtime.pid());
  EXPECT_EQ(result.name, "20261217-041500-hang-VoranX-" + pid + ".txt");
  const std::string report = sim::ReadAll(dir / result.name);
  for (const std::string& part :
       {std::string("time: 2026-12-17 04:15:00\n"), std::string("rule: hang\n"),
        "pid: " + pid + "\n", std::string("executable: ") + SENTOR_FIXTURE_DEADLOCK + "\n",
        "threads: " + std::to_string(runtime.ThreadCount()) + "\n", "  " + pid + "  sentor-fixture-  state S",
        std::string("syscall futex"), "\nthread " + pid, std::string("sentor-fixture-deadlock+0x"),
        std::string("HoldTheLineForever\n")}) {
    EXPECT_THAT(report, HasSubstr(part));
  }
  EXPECT_THAT(report, Not(HasSubstr("PARTIAL")));
  EXPECT_THAT(report, Not(HasSubstr("stacks missing")));
  // Nothing else is left in the folder, and the runtime runs on, still deadlocked, once the
  // capture has let it go.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.str()), fs::directory_iterator()), 1);
  EXPECT_TRUE(
      linuxtest::WaitUntil([&] { return linuxtest::ProcState(runtime.pid()) == 'S'; }, 2000));
}

TEST(EvidenceCapture, CaptureThatOverrunsItsDeadlineIsEndedAndKeepsWhatItWrote) {
  sim::TempDir dir;
  LinuxEvidence service([](int fd, const EvidenceRequest&) {
    const std::string first = "pid " + std::to_string(::getpid()) + "\n";
    (void)!::write(fd, first.data(), first.size());
    ::pause();
  });
  std::string why;
  const auto folder = service.OpenFolder(dir.str(), why);
  ASSERT_TRUE(folder) << why;
  const EvidenceResult result = folder->Capture(Request(::getpid(), 200));
  ASSERT_EQ(result.outcome, EvidenceOutcome::Partial);
  EXPECT_EQ(result.name,
            "20261217-041500-hang-VoranX-" + std::to_string(::getpid()) + "-partial.txt");
  EXPECT_EQ(result.reason, "the capture did not finish within 200 ms");
  const std::string report = sim::ReadAll(dir / result.name);
  EXPECT_THAT(report, HasSubstr("\nPARTIAL: the capture did not finish within 200 ms"));
  // The child that wrote it is gone, reaped.
  const pid_t writer = std::stoi(report.substr(4));
  EXPECT_EQ(::kill(writer, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A writer that dies on the way (a fault in the unwinder, say) leaves a cut report, not a whole one.
TEST(EvidenceCapture, WriterThatCrashesLeavesAPartialReport) {
  sim::TempDir dir;
  LinuxEvidence service([](int fd, const EvidenceRequest&) {
    (void)!::write(fd, "threads\n", 8);
    ::signal(SIGABRT, SIG_DFL);
    ::raise(SIGABRT);
  });
  std::string why;
  const auto folder = service.OpenFolder(dir.str(), why);
  ASSERT_TRUE(folder) << why;
  const EvidenceResult result = folder->Capture(Request(::getpid(), 5000));
  ASSERT_EQ(result.outcome, EvidenceOutcome::Partial);
  EXPECT_EQ(result.reason, "the report writer ended by signal " + std::to_string(SIGABRT));
  EXPECT_THAT(sim::ReadAll(dir / result.name),
              AllOf(HasSubstr("threads\n"), HasSubstr("\nPARTIAL: the report writer ended by")));
}

TEST(EvidenceCapture, OnlyAFolderOfThisUsersAloneIsOpened) {
  sim::TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  fs::create_directory(dir / "open");
  ::chmod((dir / "real").c_str(), 0755);
  ::chmod((dir / "open").c_str(), 0777);
  LinuxEvidence service;
  std::string why;
  EXPECT_TRUE(service.OpenFolder((dir / "real").string(), why)) << why;
  EXPECT_FALSE(service.OpenFolder((dir / "link").string(), why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(service.OpenFolder((dir / "open").string(), why));
  EXPECT_EQ(why, "not this user's alone (owner " + std::to_string(::geteuid()) + ", mode 0777)");
  if (::geteuid() == 0) {
    // Another user's, made first where anyone may make folders.
    ASSERT_EQ(::chown((dir / "real").c_str(), 4242, 4242), 0);
    EXPECT_FALSE(service.OpenFolder((dir / "real").string(), why));
    EXPECT_EQ(why, "not this user's alone (owner 4242, mode 0755)");
  }
}

TEST(EvidenceCapture, RefusedAttachKeepsWhatProcTellsAndSaysWhyStacksAreMissing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  Deadlocked runtime;
  ASSERT_TRUE(runtime.blocked());
  sim::TempDir dir;
  fs::permissions(dir.str(), fs::perms::all);
  const std::string path = (dir / "report.txt").string();
  const pid_t child = ::fork();
  if (child == 0) {
    // Another user without capabilities may neither trace nor read the root-owned runtime's maps.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    WriteProcessReport(fd, Request(runtime.pid(), 0));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string report = sim::ReadAll(path);
  EXPECT_THAT(report, HasSubstr("threads: " + std::to_string(runtime.ThreadCount()) + "\n"));
  // Blocked in its futex, the main thread still shows R for a moment whenever the scheduler
  // looks at it on a busy machine: the line is what counts here, not the letter.
  EXPECT_THAT(report, ::testing::ContainsRegex("  " + std::to_string(runtime.pid()) +
                                               "  sentor-fixture-  state [RS]\n"));
  EXPECT_THAT(report, HasSubstr("\nstacks missing: "));
  EXPECT_THAT(report, HasSubstr("the runtime runs as user 0, Sentor as 65534"));
  EXPECT_THAT(report, HasSubstr("Sentor lacks CAP_SYS_PTRACE"));
}

TEST(EvidenceCapture, SystemCallOfAThreadIsNamedWhereItIsKnown) {
  struct Case {
    std::string text, shown;
  };
  for (const Case& c :
       {Case{std::to_string(SYS_futex) + " 0x7f 0x80 0x0",
             "futex (" + std::to_string(SYS_futex) + ")"},
        Case{"running", "running"}, Case{"-1 0x7ffd 0x7f", "none (blocked in the kernel)"},
        Case{"4000 0x1", "4000"}, Case{"", ""}, Case{"x 0x1", ""}}) {
    EXPECT_EQ(SyscallText(c.text), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace sentor
