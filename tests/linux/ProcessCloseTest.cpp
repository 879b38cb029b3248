// The close request on Linux: SIGTERM through a pidfd that then carries the look at whether the
// program ended and the kill after the grace.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/LinuxClock.h"
#include "platform/linux/ProcessClose.h"
#include "tests/linux/RealProcess.h"

namespace sentor::linuxtest {
namespace {

// Each test here lays out a real program, starts it, waits in Up for its ready file and then sends
// the close request to its pid.
class ProcessCloseTest : public ::testing::Test {
 protected:
  // A stand-in with `args`, once it is up (its SIGTERM handling set).
  pid_t Up(Child& child) {
    // A SIGTERM that came before the program had set its handling would end it by default, and the
    // tests would fail for the wrong reason. EXPECT is used because ASSERT cannot return from a
    // function that gives back a value.
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir / "ready"); }, 5000));
    std::filesystem::remove(dir / "ready");
    return child.pid();
  }
  std::vector<std::string> Args(std::initializer_list<std::string> more) {
    std::vector<std::string> args{"--no-window", "--ready", (dir / "ready").string()};
    args.insert(args.end(), more);
    return args;
  }

  sim::TempDir dir;
  LinuxClock clock;
};

// The program's own handler writes the pid, so the file proves that the signal arrived, and exit
// code 0 proves that the signal did not kill it. Ended has to turn true before Wait has reaped the
// child.
TEST_F(ProcessCloseTest, AProgramThatHeedsTheRequestEndsByItself) {
  const std::string termed = (dir / "termed").string();
  Child child(LayOut(SENTOR_FIXTURE_RUNTIME, dir, UniqueName("VxHeeds")), Args({"--on-term", termed}));
  const pid_t pid = Up(child);
  std::string why;
  const auto closing = AskProcessToClose(static_cast<ProcessId>(pid), clock, why);
  ASSERT_TRUE(closing) << why;
  EXPECT_TRUE(WaitUntil([&] { return closing->Ended(); }, 5000));
  EXPECT_EQ(sim::ReadAll(termed), std::to_string(pid) + "\n");
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ProcessCloseTest, AProgramThatIgnoresItRunsOnUntilTheKill) {
  Child child(LayOut(SENTOR_FIXTURE_RUNTIME, dir, UniqueName("VxIgnores")), Args({"--ignore-term"}));
  const pid_t pid = Up(child);
  std::string why;
  const auto closing = AskProcessToClose(static_cast<ProcessId>(pid), clock, why);
  ASSERT_TRUE(closing) << why;
  // Time for the signal to act: asked at once, Ended could be false even for a program about to
  // end.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(closing->Ended());
  EXPECT_EQ(closing->Kill(), 1);
  EXPECT_TRUE(closing->Ended());
  const int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Wait reaps the child, so its pid names no process when the request is made. That must give a
// closing that has already ended, not a refusal.
TEST_F(ProcessCloseTest, AProgramGoneBeforeTheRequestHasEnded) {
  Child child(LayOut(SENTOR_FIXTURE_RUNTIME, dir, UniqueName("VxGone")), Args({}));
  const pid_t pid = Up(child);
  ::kill(pid, SIGKILL);
  child.Wait();
  std::string why;
  const auto closing = AskProcessToClose(static_cast<ProcessId>(pid), clock, why);
  ASSERT_TRUE(closing) << why;
  EXPECT_TRUE(closing->Ended());
  EXPECT_FALSE(AskProcessToClose(0, clock, why));  // never a process group
}

}  // namespace
}  // namespace sentor::linuxtest
