// The process and window services against real processes: stand-ins started by the test.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "platform/win32/Win32ProcessServices.h"

namespace sentor {
namespace {

using namespace std::chrono_literals;
using wintest::Child;
using wintest::StandIn;
using wintest::WaitUntil;

constexpr UINT kMsgHang = WM_APP + 1;

// Each test has its own services object, so an installation named through OwnInstallation in one
// test does not narrow the searches of the next.
class Win32ProcessServicesTest : public ::testing::Test {
 protected:
  // A stand-in whose windows are up.
  Child StartWithWindows(const std::wstring& stem, const std::wstring& args, std::size_t windows) {
    Child child = Child::Start(StandIn(stem), args);
    EXPECT_TRUE(WaitUntil([&] { return wintest::WindowsOf(child.pid()).size() >= windows; }, 10s));
    return child;
  }
  Win32ProcessServices services;
};

TEST_F(Win32ProcessServicesTest, BothSearchesFindTheWholeNameInAnyCase) {
  Child runtime = StartWithWindows(L"VoranX", L"", 1);
  for (const char* name : {"VoranX.exe", "voranx.EXE"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(services.FindProcessByName(name), static_cast<int>(runtime.pid()));
    EXPECT_EQ(services.FindProcessBySnapshot(name), runtime.pid());
  }
  // Near misses: the name without its extension, the name without its first letter, and one with a
  // trailing space. A prefix or suffix comparison would accept some of them.
  for (const char* name : {"VoranX", "oranX.exe", "VoranX.exe ", "NoSuchProgram.exe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(services.FindProcessByName(name), 0);
    EXPECT_EQ(services.FindProcessBySnapshot(name), 0u);
  }
  // A null name is answered like an unknown one, with 0.
  EXPECT_EQ(services.FindProcessByName(nullptr), 0);
  EXPECT_EQ(services.FindProcessBySnapshot(nullptr), 0u);
}

TEST_F(Win32ProcessServicesTest, EveryProcessOfTheNameIsFoundOnce) {
  Child first = StartWithWindows(L"WerFault", L"", 1);
  Child second = StartWithWindows(L"WerFault", L"", 1);
  std::vector<ProcessId> found = services.FindEveryProcess("werfault.exe");
  // The order of the search is not part of the contract, so both lists are sorted. Exact equality
  // also catches a process listed twice, and needs a machine where no other WerFault.exe is
  // running.
  std::sort(found.begin(), found.end());
  std::vector<ProcessId> started{first.pid(), second.pid()};
  std::sort(started.begin(), started.end());
  EXPECT_EQ(found, started);
  EXPECT_TRUE(services.FindEveryProcess("NoSuchProgram.exe").empty());
  EXPECT_TRUE(services.FindEveryProcess(nullptr).empty());
}

TEST_F(Win32ProcessServicesTest, TopWindowIsTheLastOneEnumerated) {
  Child two = StartWithWindows(L"WebServer", L"--windows 2", 2);
  const std::vector<HWND> windows = wintest::WindowsOf(two.pid());
  ASSERT_EQ(windows.size(), 2u);
  const TopWindow found = services.FindTopWindow(two.pid());
  // WindowsOf keeps the order of EnumWindows, so back() is the last window reported and not the
  // first.
  EXPECT_EQ(found.window, reinterpret_cast<WindowId>(windows.back()));
  EXPECT_TRUE(found.cannotJudge.empty());

  Child none = Child::Start(StandIn(L"WebServer"), L"--windows 0");
  ASSERT_TRUE(WaitUntil([&] { return services.FindProcessBySnapshot("WebServer.exe") != 0; }, 10s));
  EXPECT_EQ(services.FindTopWindow(none.pid()).window, 0u);
}

// Hidden windows still count when the process shows none: it has a window that can answer.
TEST_F(Win32ProcessServicesTest, HiddenWindowStandsInWhenNoneIsVisible) {
  // StartWithWindows would wait in vain for a hidden window, so the test polls FindTopWindow
  // itself and keeps the last answer in found.
  Child hidden = Child::Start(StandIn(L"WebServer"), L"--hidden 1");
  WindowId found = 0;
  ASSERT_TRUE(WaitUntil([&] { return (found = services.FindTopWindow(hidden.pid()).window) != 0; }, 10s));
  EXPECT_FALSE(::IsWindowVisible(reinterpret_cast<HWND>(found)));
  EXPECT_EQ(services.PingWindow(found, 500).result, PingResult::Answered);
}

TEST_F(Win32ProcessServicesTest, PingAnswersUntilTheWindowHangs) {
  Child runtime = StartWithWindows(L"VoranX", L"", 1);
  const WindowId window = services.FindTopWindow(runtime.pid()).window;
  ASSERT_NE(window, 0u);
  EXPECT_EQ(services.PingWindow(window, 500).result, PingResult::Answered);

  ::PostMessageW(reinterpret_cast<HWND>(window), kMsgHang, 0, 0);
  ::Sleep(100);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(services.PingWindow(window, 500).result, PingResult::NotAnswered);
  const auto took = std::chrono::steady_clock::now() - start;
  // The limit is 500 ms. At least 400 ms shows that the ping really waited, with room for timer
  // steps; under 3 s shows that the hung window did not hold the caller.
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 3s);
}

TEST_F(Win32ProcessServicesTest, TitleComesBackAsUtf8AndIsCutAt255Units) {
  const std::string korean = "VoranX.exe - 응용 프로그램 오류";
  Child popup = StartWithWindows(L"WerFault", L"--title \"" + wintest::Wide(korean) + L"\"", 1);
  EXPECT_EQ(services.GetWindowTitle(services.FindTopWindow(popup.pid()).window), korean);

  Child longTitle = StartWithWindows(L"WebServer", L"--title " + std::wstring(300, L'x'), 1);
  // 300 letters go in and 255 come back. The limit counts UTF-16 units, not the bytes of the UTF-8
  // result.
  EXPECT_EQ(services.GetWindowTitle(services.FindTopWindow(longTitle.pid()).window),
            std::string(255, 'x'));
  EXPECT_EQ(services.GetWindowTitle(0), "");
}

TEST_F(Win32ProcessServicesTest, LaunchStartsTheProgramAndReportsAMissingOne) {
  wintest::TempFolder folder;
  std::string refusal;
  EXPECT_EQ(services.LaunchProgram(folder.utf8() + "\\VoranX.exe", refusal), 0);
  // Error 2 is the system's "file not found". rfind from position 0 tests the beginning only, as
  // the text after the number may vary.
  EXPECT_EQ(refusal.rfind("ShellExecuteExW: error 2 ", 0), 0u) << refusal;

  const std::wstring exe = folder / L"VoranX.exe";
  // A copy in a fresh folder has a path that no other process runs from, so ProcessesAt finds
  // exactly the launched one.
  ASSERT_TRUE(::CopyFileW(StandIn(L"VoranX").c_str(), exe.c_str(), FALSE));
  EXPECT_NE(services.LaunchProgram(wintest::Utf8(exe), refusal), 0);
  std::vector<DWORD> launched;
  EXPECT_TRUE(WaitUntil([&] { return !(launched = wintest::ProcessesAt(exe)).empty(); }, 10s));
  // No Child owns this process. It has to end before the folder goes, since Windows does not
  // delete the file of a running program.
  wintest::TerminateAll(launched);
}

// Two installations' runtimes side by side: once the services know their installation, every
// search passes over the other folder's, also when its folder is named in other letter case.
TEST_F(Win32ProcessServicesTest, AnotherInstallationsRuntimeIsNeverFound) {
  wintest::TempFolder own, other;
  const std::wstring ownExe = own / L"VoranX.exe", otherExe = other / L"VoranX.exe";
  ASSERT_TRUE(::CopyFileW(StandIn(L"VoranX").c_str(), ownExe.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW(StandIn(L"VoranX").c_str(), otherExe.c_str(), FALSE));
  Child theirs = Child::Start(otherExe);
  // Before OwnInstallation is called any folder's runtime counts, so these two waits prove that
  // both processes can be found at all.
  ASSERT_TRUE(WaitUntil([&] { return services.FindProcessByName("VoranX.exe") != 0; }, 10s));
  Child ours = Child::Start(ownExe);
  ASSERT_TRUE(WaitUntil([&] { return services.FindEveryProcess("VoranX.exe").size() == 2; }, 10s));

  std::string folder = own.utf8();
  // toupper needs a value in the range of unsigned char; a negative char from a non-ASCII path
  // would be undefined.
  for (char& c : folder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  services.OwnInstallation(folder, "VoranX.exe");
  EXPECT_EQ(services.FindProcessByName("voranx.exe"), static_cast<int>(ours.pid()));
  EXPECT_EQ(services.FindProcessBySnapshot("VoranX.exe"), ours.pid());
  EXPECT_EQ(services.FindEveryProcess("VoranX.exe"), std::vector<ProcessId>{ours.pid()});
  // Assigning an empty Child terminates our runtime and leaves theirs running, so the searches
  // must now come back empty.
  ours = Child();
  EXPECT_TRUE(WaitUntil([&] { return services.FindProcessByName("VoranX.exe") == 0; }, 10s))
      << "the other installation's runtime is not ours";
  EXPECT_EQ(services.FindProcessBySnapshot("VoranX.exe"), 0u);
}

// The runtime Sentor launched is the installation's whatever file it runs; one started by
// another hand only when it runs the installation's own file.
TEST_F(Win32ProcessServicesTest, TheLaunchedRuntimeIsOursWhateverFileItRuns) {
  wintest::TempFolder own, elsewhere;
  const std::wstring exe = elsewhere / L"VoranX.exe";
  ASSERT_TRUE(::CopyFileW(StandIn(L"VoranX").c_str(), (own / L"VoranX.exe").c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW(StandIn(L"VoranX").c_str(), exe.c_str(), FALSE));
  services.OwnInstallation(own.utf8(), "VoranX.exe");
  std::string refusal;
  ASSERT_NE(services.LaunchProgram(wintest::Utf8(exe), refusal), 0) << refusal;
  std::vector<DWORD> launched;
  ASSERT_TRUE(WaitUntil([&] { return !(launched = wintest::ProcessesAt(exe)).empty(); }, 10s));
  // Same file, different starter: only the launch through the services sets the two processes
  // apart.
  Child stranger = Child::Start(exe);
  ASSERT_TRUE(WaitUntil([&] { return wintest::ProcessesAt(exe).size() == 2; }, 10s));
  // launched was filled before the stranger started, so front() is the process that LaunchProgram
  // began.
  EXPECT_EQ(services.FindEveryProcess("VoranX.exe"), std::vector<ProcessId>{launched.front()});
  EXPECT_FALSE(services.FoundRunning(launched.front()));
  wintest::TerminateAll(launched);
}

TEST_F(Win32ProcessServicesTest, KillPausesHalfASecondOnlyWhenItCouldOpenTheProcess) {
  // The lambda returns the time taken and hands the result of KillProcess out through its
  // reference parameter.
  auto timed = [&](ProcessId pid, int& result) {
    const auto start = std::chrono::steady_clock::now();
    result = services.KillProcess(pid);
    return std::chrono::steady_clock::now() - start;
  };
  int result = -1;
  // Process 0 cannot be opened, so the call comes back without the pause. The starting value -1
  // shows that the 0 was really returned.
  EXPECT_LT(timed(0, result), 200ms);
  EXPECT_EQ(result, 0);

  Child runtime = StartWithWindows(L"VoranX", L"", 1);
  // 490 rather than 500 ms leaves room for timer rounding. WaitExit then confirms the end through
  // the test's own handle.
  EXPECT_GE(timed(runtime.pid(), result), 490ms);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(runtime.WaitExit(5000));
}

}  // namespace
}  // namespace sentor
