// Sentor.exe end to end: a copy in a fresh installation folder with stand-ins beside it, driven
// the way the runtime, the web server and an operator drive it.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "SentorExeFixture.h"
#include "Win32TestSupport.h"
#include "platform/win32/UniqueHandle.h"
#include "ui/DialogView.h"
#include "platform/win32/InstallationMutex.h"
#include "ui/StatusFormats.h"
#include "ui/resource.h"
#include "watch/MessageWire.h"

namespace sentor {
namespace {

TEST_F(SentorExe, LaunchesTheRuntimeReplacesAHungOneAndRemovesItsErrorPopup) {
  wintest::WriteBytes(dir / L"VoranX.ini", "[WATCHDOG]\r\nTimeout=1\r\n");
  // Sentor.exe has no options: whatever its first word looks like, it names the project.
  Start(L"--headless -- D:\\Other");
  EXPECT_EQ(Text(IDC_PROJECT_PATH), "--headless");

  std::vector<DWORD> first;
  ASSERT_TRUE(WaitUntil([&] { return (first = Runtimes()).size() == 1; }, 15s));
  std::vector<HWND> windows;
  ASSERT_TRUE(WaitUntil([&] { return !(windows = wintest::WindowsOf(first[0])).empty(); }, 10s));
  ::PostMessageW(windows[0], kMsgHang, 0, 0);
  std::vector<DWORD> second;
  ASSERT_TRUE(WaitUntil([&] { return (second = Runtimes()).size() == 1 && second != first; }, 20s));

  // A pop-up about another program, open first, does not hold up the look at the runtime's.
  // (What is said of it depends on whether a pass saw its process before its window.)
  Child other = Child::Start(wintest::StandIn(L"WerFault"), L"--title Calculator");
  ASSERT_TRUE(WaitUntil([&] { return !wintest::WindowsOf(other.pid()).empty(); }, 10s));
  ::Sleep(1500);  // a pass has looked at it
  Child popup = Child::Start(wintest::StandIn(L"WerFault"), L"--title \"VoranX.exe - 응용 프로그램 오류\"");
  EXPECT_TRUE(popup.WaitExit(15000)) << "the pop-up was not removed";
  EXPECT_FALSE(other.WaitExit(0)) << "the pop-up about another program was removed";

  EXPECT_EQ(Notify(L"--thread close"), 0u);
  const std::string log = EndAndReadLog();
  ExpectInOrder(log, {
      "[보고] [WATCHDOG] VORAN Watch-Dog 모듈 실행  됨. (Enable=0, Timeout=1, Memory Check=0, Threshold=90)\r\n",
      "[보고] [WATCHDOG] 지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 (1회 째)\r\n",
      "[오류] [WATCHDOG] VORAN 무응답 감지 : 강제 종료 시도\r\n",
      "[보고] [WATCHDOG] VORAN 종료 감지됨\r\n",
      "[보고] [WATCHDOG] 지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 (2회 째)\r\n",
      "[오류] [WATCHDOG] <Windows 문제 보고> 메시지 창이 열려 있음을 감지하여 이것을 강제 제거합니다.\r\n",
      "[보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.\r\n",
  });
}

TEST_F(SentorExe, TakesSignalsAsWindowAndAsThreadMessagesAndTheAnnouncedProject) {
  wintest::WriteBytes(dir / L"VoranX.ini", "[WATCHDOG]\r\nTimeout=1\r\n");
  wintest::WriteBytes(dir / L"VoranD.ini", "[Recent Prject List]\r\nProject1=D:\\Plant\\Line1\r\n");
  Child runtime = Child::Start(Runtime());
  ASSERT_TRUE(WaitUntil([&] { return !wintest::WindowsOf(runtime.pid()).empty(); }, 10s));
  Start();
  EXPECT_EQ(Text(IDC_PROJECT_PATH), "D:\\Plant\\Line1.PRJ");

  // Sentor's first sight of the runtime drops signals sent before it; a runtime repeats them.
  EXPECT_TRUE(WaitUntil(
      [&] {
        EXPECT_EQ(::SendMessageW(window, WM_WATCHDOG_ALIVE, 0, 0), 0);
        ::Sleep(300);
        return Text(IDC_STATUS).rfind("[MONITORING]", 0) == 0;
      },
      10s))
      << Text(IDC_STATUS);

  CopyData(122, L"C:\\Wrong");
  EXPECT_EQ(Text(IDC_PROJECT_PATH), "D:\\Plant\\Line1.PRJ");
  CopyData(COPYDATA_PROJECT_PATH, L"C:\\Projects\\라인9.PRJ");
  EXPECT_EQ(Text(IDC_PROJECT_PATH), "C:\\Projects\\라인9.PRJ");

  // The announcement restarts the watch and drops signals not yet taken: this one comes after.
  EXPECT_EQ(Notify(L"--thread web-alive"), 0u);
  ::Sleep(1500);

  ::PostThreadMessageW(thread, WM_WATCHDOG_ALIVE, 1, 0);
  EXPECT_TRUE(runtime.WaitExit(10000)) << "the dump notice did not end the runtime";

  EXPECT_EQ(::SendMessageW(window, WM_WATCHDOG_CLOSE, 0, 0), 0);
  const std::string log = EndAndReadLog();
  ExpectInOrder(log, {
      "[보고] [WATCHDOG] VoranX.exe의 첫 Alive 메시지가 수신되었습니다.",
      "[보고] [WATCHDOG] VORAN 실행 감지 됨(프로젝트 경로 = C:\\Projects\\라인9.PRJ). Watch-Dog 감시 시작\r\n",
      "[보고] [WATCHDOG] WebServer.exe로 부터 첫 Alive 메시지가 수신되었습니다.",
      "[오류] [WATCHDOG] VoranX.exe 가 dump 자료를 생성하였습니다. VoranX.exe를 강제 종료시킵니다.\r\n",
      "[보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.\r\n",
  });
}

TEST_F(SentorExe, SavesThroughTheProfileFunctionsAndIgnoresEnterAndEscape) {
  const std::wstring ini = dir / L"VoranX.ini";
  wintest::WriteBytes(ini, "[Runtime]\r\nPort=8080\r\n[WATCHDOG]\r\nEnable=7\r\nTimeout=30\r\n"
                           "Memory Check=0\r\nMemory Threshold=5\r\n");
  Start();
  EXPECT_EQ(Text(IDC_TIMEOUT), "30");
  EXPECT_EQ(Text(IDC_THRESHOLD), "5");
  EXPECT_EQ(::SendMessageW(::GetDlgItem(window, IDC_MODE), CB_GETCURSEL, 0, 0), 1);

  for (WPARAM key : {VK_RETURN, VK_ESCAPE, VK_F1}) {
    ::PostMessageW(::GetDlgItem(window, IDC_TIMEOUT), WM_KEYDOWN, key, 1);
  }
  ::Sleep(1500);
  EXPECT_TRUE(sentor.running());
  EXPECT_EQ(Text(IDC_PAUSE), "일시 정지");

  // One arrow step past three digits: the up-down writes the number without grouping.
  SetText(IDC_TIMEOUT, L"999");
  ::PostMessageW(::GetDlgItem(window, IDC_TIMEOUT), WM_KEYDOWN, VK_UP, 1);
  ::PostMessageW(::GetDlgItem(window, IDC_TIMEOUT), WM_KEYUP, VK_UP, 0xC0000001);
  EXPECT_TRUE(WaitUntil([&] { return Text(IDC_TIMEOUT) != "999"; }, 5s));
  EXPECT_EQ(Text(IDC_TIMEOUT), "1000");
  SetText(IDC_THRESHOLD, L"85");
  Click(IDC_SAVE);
  auto profileInt = [&](const wchar_t* section, const wchar_t* key) {
    return static_cast<int>(::GetPrivateProfileIntW(section, key, -1, ini.c_str()));
  };
  ASSERT_TRUE(WaitUntil([&] { return profileInt(L"WATCHDOG", L"Memory Threshold") == 85; }, 10s));
  EXPECT_EQ(profileInt(L"WATCHDOG", L"Enable"), 1);
  EXPECT_EQ(profileInt(L"WATCHDOG", L"Timeout"), 1000);
  EXPECT_EQ(profileInt(L"WATCHDOG", L"Memory Check"), 0);
  EXPECT_EQ(profileInt(L"Runtime", L"Port"), 8080);

  Click(IDC_PAUSE);
  EXPECT_TRUE(WaitUntil([&] { return Text(IDC_PAUSE) == "감시시작"; }, 5s));

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ExpectInOrder(EndAndReadLog(), {
      "VORAN Watch-Dog 모듈 실행  됨. (Enable=7, Timeout=30, Memory Check=0, Threshold=5)\r\n",
      "[보고] [WATCHDOG] VORAN Watch-Dog 모듈 설정값 변경 : Enable=1, Timeout=1000, Memory Check=0, Threshold=85\r\n",
      "[보고] [WATCHDOG] VORAN Watch-Dog 일시 정지 ('일시정지' 버튼 입력)\r\n",
      "[보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.\r\n",
  });
}

// What a plant's monitoring sees: the status through a request with a copy-data reply, and the
// metrics file, after a runtime ended from outside and a hung one killed.
TEST_F(SentorExe, AnswersStatusRequestsAndKeepsTheMetricsFile) {
  wintest::WriteBytes(dir / L"VoranX.ini", "[WATCHDOG]\r\nTimeout=1\r\n");
  const std::wstring metrics = dir / L"sentor.prom";
  // The environment names a file as a service would; the option given by hand wins.
  const std::wstring fromEnvironment = dir / L"environment.prom";
  ::SetEnvironmentVariableW(L"SENTOR_METRICS", fromEnvironment.c_str());
  Start(L"\"--metrics=" + metrics + L"\"");
  ::SetEnvironmentVariableW(L"SENTOR_METRICS", nullptr);

  std::vector<DWORD> first, second, third;
  ASSERT_TRUE(WaitUntil([&] { return (first = Runtimes()).size() == 1; }, 15s));
  wintest::TerminateAll(first);
  ASSERT_TRUE(WaitUntil([&] { return (second = Runtimes()).size() == 1 && second != first; }, 15s));
  std::vector<HWND> windows;
  ASSERT_TRUE(WaitUntil([&] { return !(windows = wintest::WindowsOf(second[0])).empty(); }, 10s));
  ::PostMessageW(windows[0], kMsgHang, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return (third = Runtimes()).size() == 1 && third != second; }, 20s));

  // The launch counts at once; the runtime is up once a pass has found it. A Windows folder's
  // backslashes are escaped in the label.
  std::string installation = "{installation=\"";
  for (const char c : dir.utf8()) {
    if (c == '\\' || c == '"') installation += '\\';
    installation += c;
  }
  installation += '"';
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::string figures = wintest::ReadBytes(metrics);
        return figures.find("\nsentor_launches_total" + installation + "} 3\n") !=
                   std::string::npos &&
               figures.find("\nsentor_runtime_up" + installation + "} 1\n") != std::string::npos;
      },
      5s))
      << wintest::ReadBytes(metrics);
  const std::string figures = wintest::ReadBytes(metrics);
  EXPECT_NE(figures.find("# TYPE sentor_kills_total counter\nsentor_kills_total" + installation +
                         ",rule=\"hang\"} 1\n"),
            std::string::npos)
      << figures;
  EXPECT_NE(figures.find("\nsentor_last_pass_timestamp_seconds" + installation + "} "),
            std::string::npos)
      << figures;
  EXPECT_FALSE(std::filesystem::exists(fromEnvironment));

  DWORD status = 0;
  const std::string text = NotifyOutput(L"status", status);
  EXPECT_EQ(status, 0u);
  EXPECT_NE(text.find("\nlaunches: 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nkills: hang=1 no_window=0 dump=0 dump_notice=0 alive=0 memory=0 web=0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("감시 위치: " + dir.utf8() + "\n"), std::string::npos) << text;
  const std::string json = NotifyOutput(L"status --json", status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(json.rfind("{\"status\":\"[Monitoring] 감시중 ", 0), 0u) << json;
  EXPECT_NE(json.find("\"counters\":{\"launches\":3,"), std::string::npos) << json;

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  const std::string log = EndAndReadLog();
  EXPECT_EQ(log.find("메트릭 파일"), std::string::npos) << log;
}

// A project path from the command line has no length limit and may hold any character: the
// status reply still comes, every line of the text whole, the path cut with a mark in both forms.
TEST_F(SentorExe, TheStatusReplyOfAHostileProjectPathIsCleanedAndCut) {
  const std::wstring project = L"C:\\P\n<0>forged\x01" + std::wstring(30000, L'p');
  Start(L"\"" + project + L"\"");
  DWORD status = 99;
  const std::string text = NotifyOutput(L"status", status);
  EXPECT_EQ(status, 0u);
  const std::string mark = "…(cut: 30015 bytes)";
  const std::string shown = "C:\\P <0>forged " + std::string(kStatusFieldMaxBytes - mark.size() - 15, 'p') + mark;
  EXPECT_NE(text.find("\n프로젝트 경로: " + shown + "\ninbound socket: up\nlaunches: "), std::string::npos) << text.substr(0, 600);
  EXPECT_EQ(text.find("\n<0>"), std::string::npos);
  const std::string json = NotifyOutput(L"status --json", status);
  EXPECT_EQ(status, 0u);
  EXPECT_NE(json.find("\"project_dir\":\"C:\\\\P\\u000a<0>forged\\u0001ppp"), std::string::npos) << json.substr(json.find("\"project_dir"), 200);
  EXPECT_NE(json.find(mark + "\",\"inbound_socket\":"), std::string::npos);
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(sentor.WaitExit(20000));
}

// A flood of status requests from an asker that never takes its replies (its thread only posts)
// costs Sentor's queue nothing: another asker still gets its answer in the middle of it, every
// request beyond one per asker is dropped and counted, and a close after the flood ends Sentor.
TEST_F(SentorExe, AFloodOfStatusRequestsHoldsOneReplyPerAsker) {
  Start();
  std::atomic<bool> flooding = true;
  std::atomic<long> posted = 0;
  std::thread flood([&] {
    const HWND asker = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         nullptr, nullptr);
    while (flooding) {
      for (int i = 0; i < 500; ++i) {
        if (::PostMessageW(window, WM_WATCHDOG_STATUS, reinterpret_cast<WPARAM>(asker), 0)) ++posted;
      }
      ::Sleep(5);
    }
    ::DestroyWindow(asker);
  });
  ::Sleep(1500);
  DWORD status = 99;
  const std::string text = NotifyOutput(L"status", status);
  flooding = false;
  flood.join();
  EXPECT_EQ(status, 0u) << "no reply in the middle of the flood";
  const std::size_t at = text.find("status replies dropped: ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_GT(std::stol(text.substr(at + 24)), 1000) << "of " << posted.load() << " posted";

  EXPECT_EQ(Notify(L"close"), 0u);
  EXPECT_TRUE(sentor.WaitExit(10000)) << "the close waited behind the flood";
}

// Evidence on: the hung runtime is dumped before the kill, and relaunched as before.
TEST_F(SentorExe, KeepsAMinidumpOfAHungRuntimeBeforeItsKill) {
  wintest::WriteBytes(dir / L"VoranX.ini", "[WATCHDOG]\r\nTimeout=1\r\n");
  const std::wstring evidence = dir / L"Evidence";
  ASSERT_TRUE(::CreateDirectoryW(evidence.c_str(), nullptr));
  Start(L"\"--evidence=" + evidence + L"\" --evidence-seconds=20");

  std::vector<DWORD> first, second;
  ASSERT_TRUE(WaitUntil([&] { return (first = Runtimes()).size() == 1; }, 15s));
  std::vector<HWND> windows;
  ASSERT_TRUE(WaitUntil([&] { return !(windows = wintest::WindowsOf(first[0])).empty(); }, 10s));
  ::PostMessageW(windows[0], kMsgHang, 0, 0);
  if (!WaitUntil([&] { return (second = Runtimes()).size() == 1 && second != first; }, 40s)) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    FAIL() << EndAndReadLog();
  }

  const std::wstring tail = L"-hang-VoranX-" + std::to_wstring(first[0]) + L".dmp";
  std::wstring name;
  WIN32_FIND_DATAW found{};
  win32::UniqueFind search(::FindFirstFileW((evidence + L"\\*.dmp").c_str(), &found));
  if (search) name = found.cFileName;
  ASSERT_GT(name.size(), tail.size());
  EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
  EXPECT_EQ(wintest::ReadBytes(evidence + L"\\" + name).substr(0, 4), "MDMP");

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ExpectInOrder(EndAndReadLog(), {
      "[보고] [WATCHDOG] 강제 종료 전 VORAN 상태 기록 저장됨(" + wintest::Utf8(evidence + L"\\" + name) + ")\r\n",
      "[오류] [WATCHDOG] VORAN 무응답 감지 : 강제 종료 시도\r\n",
      "[보고] [WATCHDOG] VORAN 종료 감지됨\r\n",
  });
}

// --close-grace=: before the memory rule's kill the runtime is asked to close (WM_CLOSE to its
// windows); the stand-in's window, like any plain window, then ends its program. A runtime with no
// window cannot be asked and is killed at once.
TEST_F(SentorExe, AsksTheRuntimeToCloseBeforeTheMemoryRuleKillsIt) {
  // A threshold of 0 (only the window's Save checks the range) puts any machine over it.
  wintest::WriteBytes(dir / L"VoranX.ini",
                      "[WATCHDOG]\r\nTimeout=1\r\nMemory Check=1\r\nMemory Threshold=0\r\n");
  Child windowless = Child::Start(Runtime(), L"--windows 0", dir.path());
  Start(L"--close-grace=5");
  ASSERT_TRUE(windowless.WaitExit(20000)) << "the windowless runtime was not killed";
  // Sentor launches a runtime with a window next; it heeds the request.
  std::string log;
  ASSERT_TRUE(WaitUntil([&] {
    log = wintest::ReadBytes(DayLog());
    return log.find("초 안에 스스로 종료됨") != std::string::npos;
  }, 40s)) << log;

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  log = EndAndReadLog();
  ExpectInOrder(log, {
      "[오류] [WATCHDOG] VoranX.exe 종료 요청 불가(no visible window) : 바로 강제 종료함\r\n",
      "[보고] [WATCHDOG] VORAN 종료 감지됨\r\n",
      "[보고] [WATCHDOG] 지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 (1회 째)\r\n",
      "[오류] [WATCHDOG] 시스템 메모리 사용량(",
      "[보고] [WATCHDOG] VoranX.exe 종료 요청 : ",
  });
  EXPECT_EQ(log.find("초 안에 종료되지 않아 강제 종료함"), std::string::npos) << log;
}

// --backoff=: a runtime that ends at once is launched five times, then again after a wait, each
// wait twice as long as the one before (the first shortened by the test hook).
TEST_F(SentorExe, LaunchesAgainAfterTheBudgetWithAGrowingWait) {
  wintest::WriteBytes(dir / L"VoranX.ini", "[WATCHDOG]\r\nTimeout=1\r\n");
  // A program that ends at once (a usage error) in place of the runtime.
  ASSERT_TRUE(::CopyFileW(wintest::StandIn(L"sentor-notify").c_str(), Runtime().c_str(), FALSE));
  ::SetEnvironmentVariableW(L"SENTOR_TEST_HOOK_BACKOFF_FIRST_SECONDS", L"2");
  Start(L"--backoff=60");
  ::SetEnvironmentVariableW(L"SENTOR_TEST_HOOK_BACKOFF_FIRST_SECONDS", nullptr);
  std::string log;
  const bool waitedTwice = WaitUntil(
      [&] {
        log = wintest::ReadBytes(DayLog());
        return log.find("(2번째 대기)") != std::string::npos;
      },
      90s);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  log = EndAndReadLog();
  ASSERT_TRUE(waitedTwice) << log;
  ExpectInOrder(log, {
      "VORAN 자동 실행 마지막 시도 (무한 재실행 상황)\r\n",
      "[보고] [WATCHDOG] VORAN 자동 실행 횟수 소진. 2초 후 다시 시도합니다. (1번째 대기)\r\n",
      "[보고] [WATCHDOG] VORAN 자동 실행 재개 : 다시 5회 시도합니다. (1번째 대기 후)\r\n",
      "VORAN 자동 실행 시도 (1회 째)\r\n",
      "VORAN 자동 실행 마지막 시도 (무한 재실행 상황)\r\n",
      "[보고] [WATCHDOG] VORAN 자동 실행 횟수 소진. 4초 후 다시 시도합니다. (2번째 대기)\r\n",
  });
}

// A refused Save holds the window's thread in a message box. Everything the runtime sends
// meanwhile must reach the window: alive and project messages to the window it finds by the
// title "Sentor", and a close request posted to the thread, which ends Sentor, box and all.
TEST_F(SentorExe, WhileAMessageBoxIsOpenEveryMessageReachesTheWindow) {
  const std::wstring ini = dir / L"VoranX.ini";
  wintest::WriteBytes(ini, "[WATCHDOG]\r\nTimeout=30\r\nMemory Threshold=5\r\n");
  Start();
  Click(IDC_SAVE);
  const HWND box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(wintest::TitleOf(box), wintest::Wide(kMessageBoxCaption));
  EXPECT_EQ(::FindWindowW(nullptr, L"Sentor"), window);

  // Sentor's first sight of the runtime drops signals sent before it; the runtime repeats them.
  Child runtime = Child::Start(Runtime(), L"--alive 300");
  EXPECT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).rfind("[MONITORING]", 0) == 0; }, 15s))
      << Text(IDC_STATUS);
  EXPECT_EQ(Notify(L"project C:\\Projects\\라인9.PRJ"), 0u);
  EXPECT_EQ(Text(IDC_PROJECT_PATH), "C:\\Projects\\라인9.PRJ");

  // The close runs inside the box's loop and takes the box with the window: Sentor ends with
  // nobody pressing OK, never left with supervision stopped and the installation locked.
  ::PostThreadMessageW(thread, WM_WATCHDOG_CLOSE, 0, 0);
  const std::string log = EndAndReadLog();
  ExpectInOrder(log, {
      "[보고] [WATCHDOG] VoranX.exe의 첫 Alive 메시지가 수신되었습니다.",
      "[보고] [WATCHDOG] VORAN 실행 감지 됨(프로젝트 경로 = C:\\Projects\\라인9.PRJ). Watch-Dog 감시 시작\r\n",
      "[보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.\r\n",
  });
  EXPECT_EQ(log.find("설정값 변경"), std::string::npos);
  EXPECT_EQ(wintest::ReadBytes(ini), "[WATCHDOG]\r\nTimeout=30\r\nMemory Threshold=5\r\n");
}

// The texts of a window's children, one after another.
std::wstring ChildTexts(HWND parent) {
  std::wstring texts;
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM all) {
        *reinterpret_cast<std::wstring*>(all) += wintest::TitleOf(child) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// An operator follows the day's log in a viewer (reading, sharing read and write) while another
// program holds the settings file without sharing. Save cannot write: it says so, naming the
// file, in a box and in the log, and the viewer sees that line come in.
TEST_F(SentorExe, SaveThatCannotWriteSaysSoAndAViewerOfTheLogCostsNoLine) {
  const std::wstring ini = dir / L"VoranX.ini";
  wintest::WriteBytes(ini, "[WATCHDOG]\r\nTimeout=12\r\n");
  Start();
  win32::UniqueHandle viewer(::CreateFileW(DayLog().c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(viewer);
  std::string seen;
  auto follow = [&] {
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(viewer.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) seen.append(chunk, got);
    return seen;
  };
  win32::UniqueHandle held(::CreateFileW(ini.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);

  SetText(IDC_TIMEOUT, L"13");
  Click(IDC_SAVE);
  const HWND box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(wintest::TitleOf(box), wintest::Wide(kMessageBoxCaption));
  const std::string iniPath = dir.utf8() + "\\VoranX.ini";
  EXPECT_NE(ChildTexts(box).find(wintest::Wide(iniPath)), std::wstring::npos) << wintest::Utf8(ChildTexts(box));
  const std::string failed = "[오류] [WATCHDOG] VORAN Watch-Dog 모듈 설정값 저장 실패(파일 = " + iniPath +
                             ") : Enable=0, Timeout=13, Memory Check=0, Threshold=90. 이번 실행에만 적용됨\r\n";
  EXPECT_TRUE(WaitUntil([&] { return follow().find(failed) != std::string::npos; }, 5s)) << seen;
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  held.reset();

  Click(IDC_PAUSE);
  EXPECT_TRUE(WaitUntil([&] { return Text(IDC_PAUSE) == "감시시작"; }, 5s));
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  const std::string log = EndAndReadLog();
  ExpectInOrder(log, {
      "[보고] [WATCHDOG] VORAN Watch-Dog 모듈 실행  됨. (Enable=0, Timeout=12, Memory Check=0, Threshold=90)\r\n",
      failed,
      "[보고] [WATCHDOG] VORAN Watch-Dog 일시 정지 ('일시정지' 버튼 입력)\r\n",
      "[보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.\r\n",
  });
  EXPECT_EQ(log.find("설정값 변경"), std::string::npos);
  EXPECT_EQ(follow(), log) << "the viewer followed every line";
  EXPECT_EQ(wintest::ReadBytes(ini), "[WATCHDOG]\r\nTimeout=12\r\n");
}

}  // namespace
}  // namespace sentor

namespace sentor {
namespace {

// One Sentor per installation, whatever path reaches its folder: a second one started through
// the same path, through another drive letter mapped to the folder, or through Wine's Z: ends at
// once with status 1 and no window or box of its own, having brought the running one's window
// to the front; it has logged and launched nothing, and the first goes on.
TEST_F(SentorExe, ASecondSentorForTheSameFolderByAnyPathEndsAtOnceAndShowsTheFirst) {
  wintest::WriteBytes(dir / L"VoranX.ini", "[WATCHDOG]\r\nTimeout=1\r\n");
  // Mapped first, as a station's drives are: Wine reports as a folder's volume serial number that
  // of the drive letter nearest to it, so a letter mapped meanwhile would change it.
  const wintest::WineDrive mapped(dir.path());
  ASSERT_FALSE(mapped.root().empty()) << "no drive letter could be mapped";
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Runtimes().size() == 1; }, 15s));

  for (const std::wstring& folder : {dir.path(), mapped.root(), wintest::ThroughDriveZ(dir.path())}) {
    ::PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return ::IsIconic(window) != FALSE; }, 5s));
    Child second = Child::Start(folder + L"\\Sentor.exe", L"", folder + L"\\");
    ASSERT_NE(second.pid(), 0u) << wintest::Utf8(folder);
    ASSERT_TRUE(second.WaitExit(10000)) << "a second Sentor waits, started from " << wintest::Utf8(folder);
    DWORD status = 0;
    ::GetExitCodeProcess(second.handle(), &status);
    EXPECT_EQ(status, 1u) << wintest::Utf8(folder);
    EXPECT_TRUE(WaitUntil([&] { return ::IsIconic(window) == FALSE; }, 5s))
        << "the running Sentor's window stayed minimized, second from " << wintest::Utf8(folder);
  }

  ::Sleep(2500);  // a second supervisor would have launched its own runtime by now
  EXPECT_EQ(Runtimes().size(), 1u);
  EXPECT_TRUE(sentor.running());
  EXPECT_EQ(Notify(L"--thread close"), 0u);
  const std::string log = EndAndReadLog();
  std::size_t starts = 0;
  for (std::size_t at = log.find("모듈 실행  됨."); at != std::string::npos; at = log.find("모듈 실행  됨.", at + 1)) ++starts;
  EXPECT_EQ(starts, 1u);
  EXPECT_EQ(log.find("자동 실행 시도 (2회 째)"), std::string::npos) << log;
}

// Where the file system gives no identity, the folder's text names the mutex.
TEST(InstallationMutexName, TheTextFormIgnoresLetterCaseAndLength) {
  EXPECT_EQ(FolderTextMutexName(L"C:\\VoranX\\Bin"), FolderTextMutexName(L"c:\\voranx\\BIN"));
  EXPECT_NE(FolderTextMutexName(L"C:\\VoranX\\Bin"), FolderTextMutexName(L"C:\\VoranX\\Bin2"));
  EXPECT_TRUE(FolderTextMutexName(L"C:\\VoranX").starts_with(L"Global\\Sentor-"));
  EXPECT_EQ(FolderTextMutexName(std::wstring(40000, L'x')).size(), 30u);
  EXPECT_EQ(InstallationMutexName(L"C:\\NoSuchFolder\\Sentor"), FolderTextMutexName(L"C:\\NoSuchFolder\\Sentor"));
}

// Every path to one folder gives one name; its subfolder another.
TEST(InstallationMutexName, TheFolderIdentityNamesTheMutexWhateverThePath) {
  wintest::TempFolder dir;
  ::CreateDirectoryW((dir / L"Sub").c_str(), nullptr);
  const wintest::WineDrive mapped(dir.path());
  ASSERT_FALSE(mapped.root().empty());
  const std::optional<std::wstring> name = FolderIdentityMutexName(dir.path());
  if (!name) GTEST_SKIP() << "Wine reports no volume serial number for the letter mapped just now";
  EXPECT_EQ(name->size(), std::wstring(L"Global\\Sentor-").size() + 8 + 1 + 16);
  for (const std::wstring& path : {dir.path() + L"\\.\\", dir.path() + L"\\Sub\\..", mapped.root() + L"\\",
                                   wintest::ThroughDriveZ(dir.path())}) {
    EXPECT_EQ(InstallationMutexName(path), *name) << wintest::Utf8(path);
  }
  EXPECT_NE(InstallationMutexName(dir / L"Sub"), *name);
}

}  // namespace
}  // namespace sentor
