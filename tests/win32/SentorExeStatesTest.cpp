// Sentor.exe where the easy paths end: installations whose folders have no identity of their
// own, a folder reached by paths the volume identity does not follow, a close while a modal loop
// runs or after its asker gave up, and status askers that flood or dawdle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "SentorExeFixture.h"
#include "Win32TestSupport.h"
#include "platform/win32/Win32FileSystem.h"
#include "watch/EvidenceKeeper.h"
#include "watch/MessageWire.h"

namespace sentor {
namespace {

constexpr char kEndLine[] = "[보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.\r\n";

// Stops or resumes every thread of a process, as a debugger or an overloaded machine would.
bool SetSuspended(HANDLE process, bool suspended) {
  using Call = LONG(NTAPI*)(HANDLE);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll");
  const auto call = reinterpret_cast<Call>(reinterpret_cast<void*>(
      ::GetProcAddress(ntdll, suspended ? "NtSuspendProcess" : "NtResumeProcess")));
  return call != nullptr && call(process) == 0;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A status request answered as sentor-notify asks; how long the reply took, none without one,
// and in `taken` how long Sentor's window took to take the request.
std::optional<std::chrono::milliseconds> AskStatus(HWND sentor, std::chrono::milliseconds wait,
                                                   std::chrono::milliseconds& taken) {
  struct Reply {
    bool arrived = false;
  } reply;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = [](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_COPYDATA) {
      auto* r = reinterpret_cast<Reply*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
      if (r != nullptr) r->arrived = true;
      return TRUE;
    }
    return ::DefWindowProcW(w, message, wParam, lParam);
  };
  windowClass.lpszClassName = L"SentorTestAsker";
  ::RegisterClassW(&windowClass);
  const HWND self = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, nullptr, nullptr, nullptr);
  ::SetWindowLongPtrW(self, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&reply));
  // A thread that has not read its messages for 5 s counts as hung, and gets no reply: this one
  // has been starting askers meanwhile.
  MSG pending;
  while (::PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&pending);
  const auto start = std::chrono::steady_clock::now();
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(sentor, WM_WATCHDOG_STATUS, reinterpret_cast<WPARAM>(self), 0, SMTO_NORMAL,
                        static_cast<UINT>(wait.count()), &result);
  taken = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                start);
  while (!reply.arrived && std::chrono::steady_clock::now() - start < wait) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  ::DestroyWindow(self);
  if (!reply.arrived) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// Evidence never goes into the runtime's Log or Dumps folder, however the folder is written:
// through another drive letter, Wine's Z:, or with a trailing dot the system drops.
TEST(EvidenceFolderRefusal, KnowsTheLogAndDumpsFoldersByAnyPath) {
  wintest::TempFolder install;
  ASSERT_TRUE(::CreateDirectoryW((install / L"Log").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((install / L"Dumps").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((install / L"Evidence").c_str(), nullptr));
  const wintest::WineDrive mapped(install.path());
  ASSERT_FALSE(mapped.root().empty());
  const std::wstring z = wintest::ThroughDriveZ(install.path());
  Win32FileSystem files;
  struct Case {
    std::wstring folder;
    bool refused;
  };
  for (const Case& c :
       {Case{mapped.root() + L"\\Log", true}, Case{install / L"Log.", true},
        Case{mapped.root() + L"\\Dumps\\new", true}, Case{z + L"\\log", true},
        Case{install / L"Evidence\\..\\Log. ", true}, Case{mapped.root() + L"\\Evidence", false},
        Case{z + L"\\Evidence", false}, Case{install / L"Logs", false}}) {
    const std::string refusal =
        EvidenceFolderRefusal(files, wintest::Utf8(c.folder), install.utf8(), "");
    EXPECT_EQ(!refusal.empty(), c.refused) << wintest::Utf8(c.folder) << ": " << refusal;
  }
}

// A drive letter mapped to the folder while Sentor runs: a Sentor started through it finds the
// running one all the same, although Wine now reports another volume for the folder.
class SentorExeLock : public SentorExe {};

TEST_F(SentorExeLock, ASentorStartedThroughADriveLetterMappedLaterEndsAtOnce) {
  wintest::WriteBytes(dir / L"VoranX.ini", "[WATCHDOG]\r\nTimeout=1\r\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Runtimes().size() == 1; }, 15s));
  const wintest::WineDrive mapped(dir.path());
  ASSERT_FALSE(mapped.root().empty());
  Child second = Child::Start(mapped.root() + L"\\Sentor.exe", L"", mapped.root() + L"\\");
  ASSERT_NE(second.pid(), 0u);
  EXPECT_TRUE(second.WaitExit(15000))
      << "a second Sentor runs, started through " << wintest::Utf8(mapped.root());
  DWORD status = 0;
  ::GetExitCodeProcess(second.handle(), &status);
  EXPECT_EQ(status, 1u);
  ::Sleep(2500);  // a second supervisor would have launched its own runtime by now
  EXPECT_EQ(Runtimes().size() + wintest::ProcessesAt(mapped.root() + L"\\VoranX.exe").size(), 1u);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(Count(EndAndReadLog(), "모듈 실행  됨."), 1u);
}

// A close request while the window's thread runs a modal loop of its own ends that loop and
// Sentor with its end line; meanwhile the status no longer says it supervises.
struct ModalLoop {
  const char* name;
  std::function<void(SentorExe&)> enter;
  std::function<bool(SentorExe&)> running;
};

std::size_t OwnedWindows(SentorExe& t) {
  std::size_t n = 0;
  for (HWND w : wintest::WindowsOf(t.sentor.pid()))
    if (w != t.window && ::GetWindow(w, GW_OWNER) == t.window) ++n;
  return n;
}

DWORD GuiFlags(SentorExe& t) {
  GUITHREADINFO info{sizeof info};
  return ::GetGUIThreadInfo(t.thread, &info) ? info.flags : 0;
}

void Save(SentorExe& t) {
  ::PostMessageW(t.window, WM_COMMAND, MAKEWPARAM(IDC_SAVE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(t.window, IDC_SAVE)));
}

const ModalLoop kModalLoops[] = {
    {"system menu", [](SentorExe& t) { ::PostMessageW(t.window, WM_SYSCOMMAND, SC_KEYMENU, L' '); },
     [](SentorExe& t) { return (GuiFlags(t) & (GUI_INMENUMODE | GUI_SYSTEMMENUMODE)) != 0; }},
    {"move loop", [](SentorExe& t) { ::PostMessageW(t.window, WM_SYSCOMMAND, SC_MOVE, 0); },
     [](SentorExe& t) { return (GuiFlags(t) & GUI_INMOVESIZE) != 0; }},
    {"message box", [](SentorExe& t) { Save(t); },
     [](SentorExe& t) { return OwnedWindows(t) == 1; }},
    {"a second box stacked by a posted Save",
     [](SentorExe& t) {
       Save(t);
       if (WaitUntil([&] { return OwnedWindows(t) == 1; }, 10s)) Save(t);
     },
     [](SentorExe& t) { return OwnedWindows(t) == 2; }},
};

class SentorExeClose : public SentorExe, public ::testing::WithParamInterface<int> {};

TEST_P(SentorExeClose, ACloseDuringAModalLoopEndsItAndSentor) {
  const ModalLoop& loop = kModalLoops[GetParam()];
  const std::wstring ini = dir / L"VoranX.ini";
  wintest::WriteBytes(ini, "[WATCHDOG]\r\nTimeout=1\r\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).find("감시중") != std::string::npos; }, 15s))
      << Text(IDC_STATUS);
  // Save fails while another program holds the settings file: its box opens.
  win32::UniqueHandle held(::CreateFileW(ini.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  loop.enter(*this);
  ASSERT_TRUE(WaitUntil([&] { return loop.running(*this); }, 10s)) << loop.name << " did not start";

  EXPECT_EQ(Notify(L"close"), 0u) << loop.name;
  DWORD status = 99;
  const std::string text = NotifyOutput(L"status", status);
  if (status == 0) {
    EXPECT_EQ(text.find("감시중"), std::string::npos) << loop.name << "\n" << text;
  }
  const std::string log = EndAndReadLog();
  EXPECT_EQ(Count(log, kEndLine), 1u) << loop.name << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Loops, SentorExeClose,
                         ::testing::Range(0, static_cast<int>(std::size(kModalLoops))),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name;
                           for (const char c : std::string(kModalLoops[info.param].name))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// The removal's close gives up on a Sentor that does not answer (stopped here): its request,
// still queued, must not end that Sentor once it goes on.
TEST_F(SentorExeLock, ACloseThatItsAskerGaveUpOnDoesNotEndSentorLater) {
  wintest::WriteBytes(dir / L"VoranX.ini", "[WATCHDOG]\r\nTimeout=1\r\n");
  const std::wstring notify = dir / L"sentor-notify.exe";
  ASSERT_TRUE(::CopyFileW(wintest::StandIn(L"sentor-notify").c_str(), notify.c_str(), FALSE));
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).find("감시중") != std::string::npos; }, 15s));
  ASSERT_TRUE(SetSuspended(sentor.handle(), true));
  Child removal = Child::Start(notify, L"close-installation 2");
  const bool gaveUp = removal.WaitExit(60000);
  DWORD status = 99;
  ::GetExitCodeProcess(removal.handle(), &status);
  ASSERT_TRUE(SetSuspended(sentor.handle(), false));
  ASSERT_TRUE(gaveUp);
  EXPECT_EQ(status, 1u) << "the removal went on with Sentor stopped";

  EXPECT_FALSE(sentor.WaitExit(3000)) << "Sentor ended on the stale close";
  DWORD asked = 99;
  EXPECT_NE(NotifyOutput(L"status", asked).find("감시중"), std::string::npos);
  // A removal that does not give up still closes it.
  EXPECT_EQ(Notify(L"close"), 0u);
  EXPECT_EQ(Count(EndAndReadLog(), kEndLine), 1u);
}

// Fifty askers that flood Sentor with requests and read their replies only now and then, or
// that take every reply slowly: a well-behaved asker still gets each of its replies at once.
class SentorExeFlood : public SentorExe {};

TEST_F(SentorExeFlood, AWellBehavedAskerIsAnsweredUnderAFloodOfFiftyAskers) {
  Start();
  const std::wstring askerExe = dir / L"Asker.exe";
  ASSERT_TRUE(::CopyFileW(wintest::StandIn(L"VoranX").c_str(), askerExe.c_str(), FALSE));
  for (const wchar_t* mode : {L"flood", L"slow"}) {
    std::vector<Child> askers;
    for (int i = 0; i < 50; ++i)
      askers.push_back(Child::Start(askerExe, std::wstring(L"--ask-status ") + mode));
    ::Sleep(3000);  // every asker is at it
    std::string latencies;
    std::vector<std::chrono::milliseconds> took;
    for (int i = 0; i < 5; ++i) {
      std::chrono::milliseconds taken{};
      const std::optional<std::chrono::milliseconds> reply = AskStatus(window, 5s, taken);
      latencies += (reply ? std::to_string(reply->count()) + " ms" : "none") + " (taken after " +
                   std::to_string(taken.count()) + " ms) ";
      if (reply) took.push_back(*reply);
    }
    std::cout << wintest::Utf8(mode) << ": " << latencies << "\n";
    // Every request answered; as a rule within a second, with room for a machine busy with fifty
    // more processes besides.
    ASSERT_EQ(took.size(), 5u) << wintest::Utf8(mode) << ": " << latencies;
    std::sort(took.begin(), took.end());
    EXPECT_LE(took[2], 1s) << wintest::Utf8(mode) << ": " << latencies;
    EXPECT_LE(took[4], 3s) << wintest::Utf8(mode) << ": " << latencies;
    askers.clear();
    wintest::TerminateAll(wintest::ProcessesAt(askerExe));
  }
  EXPECT_EQ(Notify(L"close"), 0u);
  EXPECT_TRUE(sentor.WaitExit(20000));
}

// Two installations on file systems without volume serial numbers, each folder the root of its
// own (inode 2 both), and one folder bind-mounted at a second place. Needs the folders that
// tests/win32/mounts-test.sh mounts in a mount namespace of its own.
std::wstring FromUnix(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return {};
  std::wstring path = L"Z:" + wintest::Wide(value);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

void Install(const std::wstring& folder) {
  ::CreateDirectoryW((folder + L"\\Log").c_str(), nullptr);
  ::CopyFileW((wintest::TestDir() + L"\\Sentor.exe").c_str(), (folder + L"\\Sentor.exe").c_str(),
              FALSE);
  ::CopyFileW(wintest::StandIn(L"VoranX").c_str(), (folder + L"\\VoranX.exe").c_str(), FALSE);
  ::CopyFileW(wintest::StandIn(L"sentor-notify").c_str(), (folder + L"\\sentor-notify.exe").c_str(),
              FALSE);
  wintest::WriteBytes(folder + L"\\VoranX.ini", "[WATCHDOG]\r\nTimeout=1\r\n");
}

bool HasSentorWindow(DWORD pid) {
  const std::vector<HWND> windows = wintest::WindowsOf(pid);
  return std::any_of(windows.begin(), windows.end(),
                     [](HWND w) { return wintest::TitleOf(w) == L"Sentor"; });
}

DWORD RunToEnd(const std::wstring& exe, const std::wstring& args) {
  Child child = Child::Start(exe, args);
  DWORD status = 99;
  if (child.WaitExit(60000)) ::GetExitCodeProcess(child.handle(), &status);
  return status;
}

TEST(SentorExeMounts, FoldersWithoutIdentityEachHaveTheirOwnSentor) {
  const std::wstring a = FromUnix("SENTOR_TEST_TMPFS_A"), b = FromUnix("SENTOR_TEST_TMPFS_B");
  if (a.empty() || b.empty()) GTEST_SKIP() << "no tmpfs folders (tests/win32/mounts-test.sh)";
  Install(a);
  Install(b);
  Child first = Child::Start(a + L"\\Sentor.exe", L"", a);
  ASSERT_TRUE(WaitUntil([&] { return HasSentorWindow(first.pid()); }, 20s));
  Child second = Child::Start(b + L"\\Sentor.exe", L"", b);
  ASSERT_TRUE(WaitUntil([&] { return HasSentorWindow(second.pid()) || !second.running(); }, 20s));
  EXPECT_TRUE(second.running()) << "the second installation's Sentor ended at once";
  EXPECT_TRUE(
      WaitUntil([&] { return wintest::ProcessesAt(b + L"\\VoranX.exe").size() == 1; }, 15s));

  // Each removal closes its own installation's Sentor, and only that.
  EXPECT_EQ(RunToEnd(b + L"\\sentor-notify.exe", L"close-installation"), 0u);
  EXPECT_TRUE(second.WaitExit(5000));
  EXPECT_TRUE(first.running()) << "the removal of one installation closed the other's Sentor";
  EXPECT_EQ(RunToEnd(a + L"\\sentor-notify.exe", L"close-installation"), 0u);
  EXPECT_TRUE(first.WaitExit(5000));
  wintest::TerminateAll(wintest::ProcessesAt(a + L"\\VoranX.exe"));
  wintest::TerminateAll(wintest::ProcessesAt(b + L"\\VoranX.exe"));
}

TEST(SentorExeMounts, ABindMountLeadsToTheSameSentor) {
  const std::wstring source = FromUnix("SENTOR_TEST_BIND_SOURCE"),
                     bound = FromUnix("SENTOR_TEST_BIND_TARGET");
  if (source.empty() || bound.empty()) GTEST_SKIP() << "no bind mount (tests/win32/mounts-test.sh)";
  Install(source);
  Child first = Child::Start(source + L"\\Sentor.exe", L"", source);
  ASSERT_TRUE(WaitUntil([&] { return HasSentorWindow(first.pid()); }, 20s));
  Child second = Child::Start(bound + L"\\Sentor.exe", L"", bound);
  EXPECT_TRUE(second.WaitExit(15000)) << "a second Sentor runs through the bind mount";
  ::Sleep(2500);
  EXPECT_EQ(wintest::ProcessesAt(source + L"\\VoranX.exe").size() +
                wintest::ProcessesAt(bound + L"\\VoranX.exe").size(),
            1u);
  EXPECT_EQ(RunToEnd(bound + L"\\sentor-notify.exe", L"close-installation"), 0u);
  EXPECT_TRUE(first.WaitExit(5000));
  wintest::TerminateAll(wintest::ProcessesAt(source + L"\\VoranX.exe"));
  wintest::TerminateAll(wintest::ProcessesAt(bound + L"\\VoranX.exe"));
}

}  // namespace
}  // namespace sentor
