/*
 * Checks how processes are found by name, held to one listing and told apart by installation,
 * first against real children and then against hand-made /proc trees. Real children show what the
 * kernel reports: truncated names, zombies, other users and a crowded process table. The hand-made
 * trees let a process end, change or appear between two searches, which real ones cannot do on
 * cue. The search by name and the search by snapshot are mostly asked the same question side by
 * side, because they answer differently for long listings and for processes of other users.
 */
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxProcessServices.h"
#include "platform/linux/ProcessList.h"
#include "tests/linux/RealProcess.h"

namespace sentor::linuxtest {
namespace {

// Lays out and starts real programs under chosen names and searches the system's own /proc for
// them.
class ProcessSearchTest : public ::testing::Test {
 protected:
  // A stand-in without a window, under `name`, running until the test ends.
  std::unique_ptr<Child> Start(const std::string& name, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "--no-window");
    auto child = std::make_unique<Child>(LayOut(SENTOR_FIXTURE_RUNTIME, dir, name), args);
    EXPECT_GT(child->pid(), 0);
    // posix_spawn may return before the child has run exec, and exec sets the kernel's name
    // before the new command line: until both are there the child is not yet what it will be.
    const pid_t pid = child->pid();
    // The kernel keeps 15 bytes of a name, so a long one is compared by its start:
    // "VoranXRuntimeWithALongName" shows as "VoranXRuntimeWi". A child that exits at once may be a
    // zombie before it is looked at, and a zombie's command line reads empty, so state Z ends the
    // wait too.
    EXPECT_TRUE(WaitUntil(
        [&] {
          return ProcState(pid) == 'Z' ||
                 (KernelName(pid) == name.substr(0, 15) && !ReadProcFile(pid, "cmdline").empty());
        },
        5000));
    return child;
  }

  sim::TempDir dir;
  LinuxClock clock;
  // Built from clock, which therefore has to be declared before it.
  LinuxProcessServices services{clock};
};

// The listing's own descriptor is counted as well, but equally in every call, so two counts can be
// compared.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator()));
}

TEST_F(ProcessSearchTest, WholeNameInAnyCaseNeverAPrefixOrPart) {
  const std::string name = UniqueName("VxCase");  // "VxCase<pid>.exe"
  auto child = Start(name);
  // Counted after the start, so that whatever the child's start keeps open is in both counts.
  const std::size_t descriptors = OpenDescriptors();

  std::string upper = name, lower = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  for (const std::string& same : {name, upper, lower}) {
    EXPECT_EQ(services.FindProcessByName(same.c_str()), child->pid()) << same;
    EXPECT_EQ(services.FindProcessBySnapshot(same.c_str()), static_cast<ProcessId>(child->pid()))
        << same;
  }
  // Cuts the four bytes of ".exe": "VxCase4711.exe" gives the stem "VxCase4711", which must not
  // match, and neither must "xCase4711.exe" or "VxCase4711.ex".
  const std::string stem = name.substr(0, name.size() - 4);
  for (const std::string& other : {stem, name.substr(1), name + "x", "x" + name, stem + ".ex"}) {
    EXPECT_EQ(services.FindProcessByName(other.c_str()), 0) << other;
    EXPECT_EQ(services.FindProcessBySnapshot(other.c_str()), 0u) << other;
  }
  // A null or empty name is answered with not found, the same 0 as for a name that nobody bears.
  EXPECT_EQ(services.FindProcessByName(nullptr), 0);
  EXPECT_EQ(services.FindProcessBySnapshot(nullptr), 0u);
  EXPECT_EQ(services.FindProcessBySnapshot(""), 0u);
  EXPECT_EQ(OpenDescriptors(), descriptors) << "a search left a descriptor open";
}

// The search by name tells a failed listing (-1) from no match (0). The other two have no value
// for failure and report nothing found.
TEST_F(ProcessSearchTest, UnreadableProcessListIsMinusOneHeldOrNot) {
  LinuxProcessServices nowhere(clock, (dir / "no-proc").string());
  for (const bool held : {false, true}) {
    std::optional<ProcessListHold> hold;
    // The optional lets one loop body run without a hold and then with one that lasts to the end
    // of the pass.
    if (held) hold.emplace(nowhere);
    EXPECT_EQ(nowhere.FindProcessByName("init"), -1);
    EXPECT_EQ(nowhere.FindProcessBySnapshot("init"), 0u);
    EXPECT_TRUE(nowhere.FindEveryProcess("init").empty());
  }
}

// The full name has to come from somewhere other than the kernel's 15 bytes. The sibling
// "VoranXRuntimeWithALoOther.exe" shares its first 20 bytes with the real name, so a search that
// trusted the short name would report it.
TEST_F(ProcessSearchTest, NameLongerThanTheKernelKeepsIsFoundByTheSnapshot) {
  const std::string name = UniqueName("VoranXRuntimeWithALongName");
  auto child = Start(name);
  EXPECT_EQ(services.FindProcessBySnapshot(name.c_str()), static_cast<ProcessId>(child->pid()));
  EXPECT_EQ(services.FindProcessByName(name.c_str()), child->pid());
  // Agreeing in the kernel's 15 bytes is not enough.
  const std::string sibling = name.substr(0, 20) + "Other.exe";
  EXPECT_EQ(services.FindProcessBySnapshot(sibling.c_str()), 0u);
  EXPECT_EQ(services.FindProcessBySnapshot(name.substr(0, 15).c_str()), 0u);
}

TEST_F(ProcessSearchTest, ZombieIsNotARunningProgram) {
  const std::string name = UniqueName("VxZombie");
  auto child = Start(name, {"--exit-after", "0"});
  // A child that has exited stays in the process table until its parent reaps it. The test holds
  // the child unreaped through both searches, so its pid is still listed and has to be rejected by
  // its state.
  ASSERT_TRUE(WaitUntil([&] { return ProcState(child->pid()) == 'Z'; }, 5000));
  EXPECT_EQ(services.FindProcessByName(name.c_str()), 0);
  EXPECT_EQ(services.FindProcessBySnapshot(name.c_str()), 0u);
}

// Results of the searches and a kill, made by a child that runs as `nobody`.
struct AsNobody {
  // The value -2 is no result these tests expect from a search or a kill, so a child that could
  // not change user or died early is not mistaken for one that found nothing (0).
  int byName = -2;
  ProcessId bySnapshot = 0;
  int kill = -2;
};

// A process that has given up root cannot take it back, so the searches run in a forked child. The
// result returns as raw bytes through a pipe; it is small enough for the pipe's buffer, so the
// child can write and exit before the parent reads.
AsNobody SearchAsNobody(const std::string& name, pid_t target) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    AsNobody result;
    // The order matters: dropping the groups and changing the gid need root, which setuid gives
    // up. Extra groups left over from root could still open files to the child.
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
      LinuxClock clock;
      LinuxProcessServices services(clock);
      result.byName = services.FindProcessByName(name.c_str());
      result.bySnapshot = services.FindProcessBySnapshot(name.c_str());
      result.kill = services.KillProcess(static_cast<ProcessId>(target));
    }
    (void)!::write(pipeFds[1], &result, sizeof result);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // Keeps its defaults when the child dies without writing: the parent has closed its own write
  // end, so the read then meets end of file instead of blocking.
  AsNobody result;
  (void)!::read(pipeFds[0], &result, sizeof result);
  ::close(pipeFds[0]);
  ::waitpid(pid, nullptr, 0);
  return result;
}

TEST_F(ProcessSearchTest, AnotherUsersProcessIsPassedOverByNameFoundBySnapshotNotKilled) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to search as another user";
  const std::string name = UniqueName("VxRoot");
  auto child = Start(name);
  const AsNobody result = SearchAsNobody(name, child->pid());
  EXPECT_EQ(result.byName, 0) << "the exe link of root's process is not nobody's to read";
  EXPECT_EQ(result.bySnapshot, static_cast<ProcessId>(child->pid()));
  // The kernel refuses the signal whatever Sentor does; what Sentor can get wrong is the outcome
  // it reports.
  EXPECT_EQ(result.kill, 0) << "a refused kill reported as done";
}

// Sleeping children that fill the process table, killed and reaped at the end.
class Fillers {
 public:
  explicit Fillers(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, even when it crashes
        // The child must not leave this loop, or it would go on forking fillers and run the rest
        // of the test a second time.
        for (;;) ::pause();
      }
      // A failed fork returns -1. Stored as a pid, it would make the destructor's kill signal
      // every process it may reach. Stopping early shows in size(), which the test checks.
      if (pid < 0) break;
      pids_.push_back(pid);
    }
  }
  ~Fillers() {
    // All are signalled before the first is waited for, so they end side by side instead of one
    // after another.
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  std::size_t size() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

std::size_t ProcessesBelow(pid_t pid) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string n = entry.path().filename().string();
    // The digit check has to come first, because stol throws on entries such as "self".
    if (std::all_of(n.begin(), n.end(), ::isdigit) && std::stol(n) < pid) ++count;
  }
  return count;
}

// The search by name looks at a limited number of processes, the snapshot at all of them. The
// fillers are forked first, so that the program searched for normally gets a pid above theirs.
TEST_F(ProcessSearchTest, BeyondTheFirst1024ProcessesOnlyTheSnapshotFinds) {
  Fillers fillers(1100);
  ASSERT_EQ(fillers.size(), 1100u);
  const std::string name = UniqueName("VxCrowd");
  auto child = Start(name);
  // /proc lists pids in ascending order, so with at least 1024 lower pids the child lies past the
  // limit. After a wrap-around it may have a low pid and be found by name, which would prove
  // nothing.
  if (ProcessesBelow(child->pid()) < kMaxEnumeratedProcesses)
    GTEST_SKIP() << "pids wrapped around: the stand-in is not beyond the first 1024";
  EXPECT_EQ(services.FindProcessByName(name.c_str()), 0);
  EXPECT_EQ(services.FindProcessBySnapshot(name.c_str()), static_cast<ProcessId>(child->pid()));
}

// A /proc tree of our own, so that processes can end and change at chosen moments.
class HeldListTest : public ::testing::Test {
 protected:
  // A process directory: its exe link (none when empty), its stat line and its name.
  void Process(ProcessId pid, const std::string& exe, const std::string& comm) {
    // Calling this again for the same pid turns it into another program, as an exec would.
    const auto folder = dir / std::to_string(pid);
    std::filesystem::create_directories(folder);
    // create_symlink fails when the link exists, so an earlier one is removed first.
    std::filesystem::remove(folder / "exe");
    // The target need not exist: the name is taken from the link's text.
    if (!exe.empty()) std::filesystem::create_symlink("/opt/voran/" + exe, folder / "exe");
    sim::WriteAll(folder / "stat", std::to_string(pid) + " (" + comm + ") S 1 1 1 0");
    sim::WriteAll(folder / "comm", comm + "\n");
  }
  void End(ProcessId pid) { std::filesystem::remove_all(dir / std::to_string(pid)); }

  sim::TempDir dir;
  LinuxClock clock;
  LinuxProcessServices services{clock, dir.str()};
};

// Within a hold one listing serves every search: a process that comes later waits for the next
// hold, while one that ends or changes is never reported, whichever search read it first.
TEST_F(HeldListTest, OneListingPerHoldNeverAStaleMatch) {
  Process(100, "VoranX.exe", "VoranX.exe");
  Process(200, "WerFault.exe", "WerFault.exe");
  Process(300, "", "WerFault.exe");  // another user's: its link cannot be read
  {
    const ProcessListHold hold(services);
    EXPECT_EQ(services.FindProcessByName("VoranX.exe"), 100);
    // Process 300 has no readable link and is matched by its kernel name alone.
    EXPECT_EQ(services.FindEveryProcess("WerFault.exe"), (std::vector<ProcessId>{200, 300}));
    Process(500, "WerFault.exe", "WerFault.exe");  // comes after the listing
    End(200);                                         // both of its files were read
    Process(100, "Other.exe", "Other.exe");           // runs another program now
    // Process 100 is still in the listing and its folder still exists, but its link now names
    // Other.exe, so a match remembered from the first search has to be checked again.
    EXPECT_EQ(services.FindProcessByName("VoranX.exe"), 0);
    EXPECT_EQ(services.FindProcessBySnapshot("VoranX.exe"), 0u);
    // 200 is gone and 500 is not in the held listing, which leaves 300.
    EXPECT_EQ(services.FindEveryProcess("WerFault.exe"), std::vector<ProcessId>{300});
  }
  // With the hold over, the search lists afresh and sees 500. It stands before 300 despite the
  // higher pid: matches by exe link come ahead of those by kernel name alone.
  EXPECT_EQ(services.FindEveryProcess("WerFault.exe"), (std::vector<ProcessId>{500, 300}));
  EXPECT_EQ(services.FindProcessByName("Other.exe"), 100);
}

// Two installations side by side, a versioned one reached through a link, a Wine prefix: a
// process is the installation's runtime only when it runs as Sentor's user and its image is the
// installation's file, natively or through the prefix's drive letters; what it shows of folders
// (its working folder, a path in its command line) decides nothing.
TEST(OwnInstallationTest, OnlyTheInstallationsFileByIdentity) {
  sim::TempDir root;
  namespace fs = std::filesystem;
  const fs::path own = root / "voran", versions = root / "voranx-2.4", other = root / "voran 2";
  for (const auto& folder : {own, versions, other, root / "prefix/dosdevices", root / "drive_c"})
    fs::create_directories(folder);
  sim::WriteAll(versions / "VoranX.exe", "runtime 2.4");
  // A relative target is resolved from the link's own folder, so this leads to the file in
  // voranx-2.4. A process running that file shows the versioned path, not the installation's, and
  // comparing path text would miss it.
  fs::create_symlink("../voranx-2.4/VoranX.exe", own / "VoranX.exe");
  sim::WriteAll(other / "VoranX.exe", "another installation's runtime");
  sim::WriteAll(root / "wine64-preloader", "wine");
  fs::create_symlink(root / "drive_c", root / "prefix/dosdevices/c:");
  fs::create_symlink("/", root / "prefix/dosdevices/z:");
  // The command line below says VORAN while this entry is voran: Windows paths ignore case, so the
  // lookup inside the prefix has to as well.
  fs::create_directory_symlink(own, root / "drive_c/voran");
  fs::create_directory_symlink(other, root / "drive_c/voran 2");
  const std::string prefix = "WINEPREFIX=" + (root / "prefix").string();
  struct Case {
    const char* what;
    fs::path exe;
    std::string cmdline;  // argv[0]
    std::string environ;
    bool ours;
  };
  const std::string ownZ = "Z:" + own.string() + "\\VoranX.exe";
  std::string ownZWindows = ownZ;
  // Wine shows paths with backslashes, so "Z:/tmp/x/voran\VoranX.exe" becomes
  // "Z:\tmp\x\voran\VoranX.exe".
  std::replace(ownZWindows.begin(), ownZWindows.end(), '/', '\\');
  // Under Wine the exe link names the loader, so the image has to be worked out from the command
  // line and the prefix's drive links. Without WINEPREFIX the letter C: leads nowhere and the
  // process is not counted as ours. The path with ".." ends in "voran 2" whether it is resolved as
  // text or through the link, so starting with the right folder must not be enough.
  const Case cases[] = {
      {"own image through the versioned link", versions / "VoranX.exe", "VoranX.exe", "", true},
      {"another folder's image", other / "VoranX.exe", "", "", false},
      {"another's image, claiming ours", other / "VoranX.exe", (own / "VoranX.exe").string(), "",
       false},
      {"under Wine, drive C: of the prefix", root / "wine64-preloader", "C:\\VORAN\\VoranX.exe",
       prefix, true},
      {"under Wine, drive Z:", root / "wine64-preloader", ownZWindows, prefix, true},
      {"under Wine, another folder", root / "wine64-preloader", "C:\\voran 2\\VoranX.exe", prefix,
       false},
      {"under Wine, climbing out", root / "wine64-preloader", "C:\\voran\\..\\voran 2\\VoranX.exe",
       prefix, false},
      {"under Wine, no prefix", root / "wine64-preloader", "C:\\VORAN\\VoranX.exe", "", false},
  };
  for (const Case& c : cases) {
    // A new tree and a new services object for each case: what was already told in one case must
    // not silence the next.
    sim::TempDir proc;
    const auto folder = proc / "4242";
    fs::create_directories(folder);
    fs::create_symlink(c.exe, folder / "exe");
    sim::WriteAll(folder / "stat", "4242 (VoranX.exe) S 1 1 1 0");
    sim::WriteAll(folder / "comm", "VoranX.exe\n");
    // The kernel ends each argument and each environment entry with a zero byte, and these files
    // copy that form.
    sim::WriteAll(folder / "cmdline", c.cmdline + std::string(1, '\0'));
    sim::WriteAll(folder / "environ", c.environ + std::string(1, '\0'));
    LinuxClock clock;
    LinuxProcessServices services(clock, proc.str());
    EXPECT_EQ(services.FindEveryProcess("VoranX.exe"), std::vector<ProcessId>{4242})
        << c.what << ": with no installation named every process of the name counts";
    services.OwnInstallation(own.string(), "VoranX.exe");
    // A second program of the same folder must not displace the first, which the searches below
    // still ask for.
    services.OwnInstallation(own.string(), "WebServer.exe");
    {
      const ProcessListHold hold(services);
      // The snapshot is asked when the search by name finds nothing, so 0 means that both passed
      // the process over. A failed listing (-1) would become 4294967295 and fail either
      // expectation.
      const int byName = services.FindProcessByName("voranx.EXE");
      const ProcessId found = byName != 0 ? static_cast<ProcessId>(byName)
                                          : services.FindProcessBySnapshot("VoranX.exe");
      EXPECT_EQ(found, c.ours ? 4242u : 0u) << c.what;
      const auto told = services.TakePassedOver();
      // Both searches passed over the same process within this hold, yet it is told once, not
      // twice.
      ASSERT_EQ(told.size(), c.ours ? 0u : 1u) << c.what;
      if (!c.ours) {
        EXPECT_EQ(told[0].pid, 4242u);
        EXPECT_FALSE(told[0].otherUser) << c.what;
        EXPECT_FALSE(told[0].image.empty()) << c.what;
      }
    }
    {
      // A new hold lists the process again, but taking the report earlier has settled it for this
      // services object.
      const ProcessListHold hold(services);
      (void)services.FindProcessByName("VoranX.exe");
      EXPECT_TRUE(services.TakePassedOver().empty()) << c.what << ": told once";
    }
    // Another user's process of the same file is not ours.
    if (::geteuid() == 0) {
      // The owner of a process's folder in /proc is the user it runs as, so changing the folder's
      // owner here stands for another user's process.
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
      EXPECT_EQ(services.FindEveryProcess("VoranX.exe"), std::vector<ProcessId>{})
          << c.what << ", another user's";
    }
  }
}

// A pop-up reports the process after "-p": only one about another folder's runtime is another's.
TEST(OwnInstallationTest, APopupAboutAnotherFoldersRuntimeIsTold) {
  // The installations and the /proc tree lie in separate folders, so that the listing contains
  // nothing but processes.
  sim::TempDir root, proc;
  const std::string own = (root / "voran").string(), other = (root / "voran 2").string();
  std::filesystem::create_directories(own);
  std::filesystem::create_directories(other);
  sim::WriteAll(std::filesystem::path(own) / "VoranX.exe", "runtime");
  sim::WriteAll(std::filesystem::path(other) / "VoranX.exe", "another runtime");
  const auto process = [&](ProcessId pid, const std::string& exe, const std::string& comm,
                           const std::string& cmdline) {
    const auto folder = proc / std::to_string(pid);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(exe, folder / "exe");
    sim::WriteAll(folder / "stat", std::to_string(pid) + " (" + comm + ") S 1 1 1 0");
    sim::WriteAll(folder / "comm", comm + "\n");
    sim::WriteAll(folder / "cmdline", cmdline);
  };
  using namespace std::string_literals;
  // The s suffix makes a std::string of the full length; a plain literal would be cut at its first
  // zero byte.
  process(10, own + "/VoranX.exe", "VoranX.exe", own + "/VoranX.exe\0"s);
  process(20, other + "/VoranX.exe", "VoranX.exe", other + "/VoranX.exe\0"s);
  process(30, "/usr/bin/Notepad.exe", "Notepad.exe", "Notepad.exe\0"s);
  // Pop-up 100 names process 20, the other folder's runtime, and is another's. 101 names our own
  // runtime, 102 a program that is no runtime, 103 a pid with no process, and 104 names none, so
  // all four stay ours to handle. The literals are split before the digits because "\020" would be
  // read as one octal character instead of a zero byte and "20".
  const struct {
    ProcessId popup;
    std::string cmdline;
    bool another;
  } cases[] = {
      {100, "WerFault.exe\0-u\0-p\0" "20\0-s\0" "120\0"s, true},
      {101, "WerFault.exe\0-u\0-p\0" "10\0-s\0" "120\0"s, false},
      {102, "WerFault.exe\0-p\0" "30\0"s, false},
      {103, "WerFault.exe\0-p\0" "99\0"s, false},
      {104, "WerFault.exe\0"s, false},
  };
  for (const auto& c : cases) process(c.popup, "/usr/bin/WerFault.exe", "WerFault.exe", c.cmdline);
  LinuxClock clock;
  LinuxProcessServices services(clock, proc.str());
  // No installation has been named yet, so even the pop-up about process 20 is not set apart.
  EXPECT_FALSE(services.AboutAnotherInstallation(100)) << "with one installation, as before";
  services.OwnInstallation(own, "VoranX.exe");
  for (const auto& c : cases) {
    // Asked without a hold and then within one, because the answer must not depend on whether the
    // listing is shared.
    EXPECT_EQ(services.AboutAnotherInstallation(c.popup), c.another) << c.popup;
    const ProcessListHold hold(services);
    EXPECT_EQ(services.AboutAnotherInstallation(c.popup), c.another) << c.popup << ", held";
  }
}

}  // namespace
}  // namespace sentor::linuxtest
