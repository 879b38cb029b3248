#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxProcessServices.h"
#include "platform/linux/Pidfd.h"
#include "platform/linux/ProcessKill.h"
#include "tests/linux/RealProcess.h"

namespace sentor::linuxtest {
namespace {

class ProcessControlTest : public ::testing::Test {
 protected:
  sim::TempDir dir;
  LinuxClock clock;
  LinuxProcessServices services{clock};
};

TEST_F(ProcessControlTest, KillOfARunningChildKillsItAndPauses) {
  Child child(LayOut(SENTOR_FIXTURE_RUNTIME, dir, UniqueName("VxKill")), {"--no-window"});
  ASSERT_GT(child.pid(), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(services.KillProcess(static_cast<ProcessId>(child.pid())), 1);
  EXPECT_GE(ElapsedMs(start), 500);
  const int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Reaped between pidfd_open and the signal: ended all the same.
TEST_F(ProcessControlTest, KillOfAProcessReapedAfterItWasPinnedPausesAndReturnsOne) {
  Child child(LayOut(SENTOR_FIXTURE_RUNTIME, dir, UniqueName("VxReaped")), {"--no-window"});
  ASSERT_GT(child.pid(), 0);
  const UniqueFd pinned = PidfdOpen(child.pid());
  ASSERT_TRUE(pinned);
  ::kill(child.pid(), SIGKILL);
  child.Wait();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(KillPinnedProcess(pinned.get(), clock), 1);
  EXPECT_GE(ElapsedMs(start), 500);
}

TEST_F(ProcessControlTest, KillThatCannotBeSentReturnsAtOnce) {
  Child gone(LayOut(SENTOR_FIXTURE_RUNTIME, dir, UniqueName("VxGone")), {"--no-window"});
  const pid_t vanished = gone.pid();
  ::kill(vanished, SIGKILL);
  gone.Wait();
  // 0 would be our own process group and values above INT_MAX whole groups to kill().
  for (const ProcessId pid : {ProcessId{0}, static_cast<ProcessId>(vanished), ProcessId{0xFFFFFFFF},
                              ProcessId{0x80000001}}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(services.KillProcess(pid), 0) << pid;
    EXPECT_LT(ElapsedMs(start), 100) << pid;
  }
}

// What a launched process got from us, read from /proc from the outside.
struct Inherited {
  bool ownSession = false;
  std::set<std::string> descriptors;  // "fd -> target"
  std::string blocked, ignored;       // SigBlk and SigIgn masks
  std::string cwd;
  std::string environment;
};

std::string StatusField(const std::string& status, const std::string& key) {
  const auto at = status.find("\n" + key + ":\t");
  return at == std::string::npos ? "" : status.substr(at + key.size() + 3, 16);
}

Inherited Inspect(pid_t pid) {
  Inherited got;
  const std::string stat = ReadProcFile(pid, "stat");
  // Fields after the name: state ppid pgrp session.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long ppid = 0, pgrp = 0, session = 0;
  fields >> state >> ppid >> pgrp >> session;
  got.ownSession = session == pid && pgrp == pid;
  const std::string base = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(base + "/fd")) {
    // One the loader closed since the listing is simply no longer there.
    const auto target = std::filesystem::read_symlink(fd.path(), error);
    if (!error) got.descriptors.insert(fd.path().filename().string() + " -> " + target.string());
  }
  const std::string status = ReadProcFile(pid, "status");
  got.blocked = StatusField(status, "SigBlk");
  got.ignored = StatusField(status, "SigIgn");
  got.cwd = std::filesystem::read_symlink(base + "/cwd").string();
  got.environment = ReadProcFile(pid, "environ");
  return got;
}

TEST_F(ProcessControlTest, LaunchedProgramIsDetachedAndLeavesNoZombie) {
  const std::string name = UniqueName("VxLaunch");
  const std::string path = LayOut(SENTOR_FIXTURE_RUNTIME, dir, name);
  // What a launched program must not inherit: a descriptor without close-on-exec, an ignored
  // signal and a blocked one.
  const int leaked = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(leaked, 3);
  struct sigaction ignore {}, oldHup {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &oldHup);
  sigset_t usr1, oldMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);
  ::setenv("SENTOR_FIXTURE_ARGS", "--no-window --exit-after 1500", 1);
  // What systemd gives Sentor's service, which the runtime is no part of.
  const char* const serviceOnly[] = {"NOTIFY_SOCKET", "WATCHDOG_PID", "WATCHDOG_USEC",
                                     "INVOCATION_ID"};
  for (const char* variable : serviceOnly) ::setenv(variable, "from-the-service", 1);

  std::string refusal;
  EXPECT_EQ(services.LaunchProgram(path, refusal), 1);

  for (const char* variable : serviceOnly) ::unsetenv(variable);
  ::unsetenv("SENTOR_FIXTURE_ARGS");
  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  ::sigaction(SIGHUP, &oldHup, nullptr);
  ::close(leaked);

  // The kernel renames the process a moment after the launch returns.
  pid_t pid = 0;
  ASSERT_TRUE(WaitUntil([&] {
    return (pid = static_cast<pid_t>(services.FindProcessBySnapshot(name.c_str()))) > 0;
  }, 2000));
  // The name changes at exec, while the loader may still hold a library open for a moment; a
  // descriptor we handed down stays for good.
  const std::set<std::string> standardOnly{"0 -> /dev/null", "1 -> /dev/null", "2 -> /dev/null"};
  Inherited got;
  WaitUntil([&] { return (got = Inspect(pid)).descriptors == standardOnly; }, 1000);
  EXPECT_TRUE(got.ownSession);
  EXPECT_EQ(got.descriptors, standardOnly);
  EXPECT_EQ(got.blocked, "0000000000000000");
  EXPECT_EQ(got.ignored, "0000000000000000");
  EXPECT_EQ(got.cwd, dir.str()) << "the runtime runs in its own folder";
  EXPECT_NE(got.environment.find(std::string("SENTOR_FIXTURE_ARGS=--no-window") + ""),
            std::string::npos);
  EXPECT_EQ(got.environment.find("from-the-service"), std::string::npos) << got.environment;

  // It ends by itself after 1.5 s; then nothing of it may stay in the process table.
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); },
                        5000))
      << "state " << ProcState(pid);
}

// PATH set for one scope.
class PathSetTo {
 public:
  explicit PathSetTo(const std::string& path) : saved_(std::getenv("PATH")) {
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathSetTo() { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST_F(ProcessControlTest, LaunchOfWhatCannotRunIsZeroAndSaysWhy) {
  const auto text = dir / "notes.txt";
  sim::WriteAll(text, "not a program\n");
  const auto noFormat = dir / "garbage.exe";
  sim::WriteAll(noFormat, "\x01\x02\x03 no format the kernel knows");
  std::filesystem::permissions(noFormat, std::filesystem::perms::owner_all);
  const auto windows = dir / "Windows.exe";
  sim::WriteAll(windows, std::string("MZ\x90\0\x03\0\0\0", 8));
  std::filesystem::permissions(windows, std::filesystem::perms::owner_all);
  std::filesystem::create_directory(dir / "no-wine");
  const PathSetTo noWine((dir / "no-wine").string());

  const struct {
    std::string path;
    std::string refusal;
  } cases[] = {
      {(dir / "missing.exe").string(), "execve: ENOENT (No such file or directory)"},
      {text.string(), "execve: EACCES (Permission denied)"},
      {noFormat.string(), "execve: ENOEXEC (Exec format error)"},
      {dir.str(), "execve: EACCES (Permission denied)"},
      {std::string(), "execve: ENOENT (No such file or directory)"},
      {windows.string(), "execve: ENOEXEC (Exec format error); Windows 프로그램, PATH에 wine 없음"},
  };
  for (const auto& c : cases) {
    std::string refusal;
    EXPECT_EQ(services.LaunchProgram(c.path, refusal), 0) << c.path;
    EXPECT_EQ(refusal, c.refusal) << c.path;
  }
}

// A desktop hands a Windows program to Wine; a `wine` of our own on PATH shows what it was given.
TEST_F(ProcessControlTest, WindowsProgramIsStartedThroughWineInItsFolder) {
  const auto bin = dir / "bin";
  const auto folder = dir / "Voran Runtime";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(folder);
  const auto runtime = folder / "VoranX.exe";
  sim::WriteAll(runtime, std::string("MZ\x90\0\x03\0\0\0", 8));
  const auto seen = dir / "seen";
  sim::WriteAll(bin / "wine", "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" + seen.string() +
                                  ".part' && mv '" + seen.string() + ".part' '" + seen.string() +
                                  "'\n");
  std::filesystem::permissions(bin / "wine", std::filesystem::perms::owner_all);
  const PathSetTo withWine("/nowhere:" + bin.string() + ":/usr/bin:/bin");

  std::string refusal;
  EXPECT_EQ(services.LaunchProgram(runtime.string(), refusal), 1) << refusal;
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(seen); }, 5000));
  EXPECT_EQ(sim::ReadAll(seen), folder.string() + "\n" + runtime.string() + "\n");
}

}  // namespace
}  // namespace sentor::linuxtest
