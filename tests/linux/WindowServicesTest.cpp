// Runs under its own X server (scripts/with-xvfb.sh sets DISPLAY).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxProcessServices.h"
#include "tests/linux/RealProcess.h"

namespace sentor::linuxtest {
namespace {

// A stand-in whose window is up.
struct StandIn {
  std::unique_ptr<Child> child;
  WindowId window = 0;
  ProcessId pid() const { return static_cast<ProcessId>(child->pid()); }
};

// Sets DISPLAY for one scope.
class DisplayOverride {
 public:
  explicit DisplayOverride(const char* value) {
    if (const char* old = std::getenv("DISPLAY")) old_ = old;
    if (value != nullptr) ::setenv("DISPLAY", value, 1);
    else ::unsetenv("DISPLAY");
  }
  ~DisplayOverride() {
    if (old_.empty()) ::unsetenv("DISPLAY");
    else ::setenv("DISPLAY", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

class WindowServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "run through scripts/with-xvfb.sh";
  }

  StandIn Start(const char* binary, std::vector<std::string> args) {
    const std::string ready = (dir / ("ready" + std::to_string(++started_))).string();
    args.insert(args.end(), {"--ready", ready});
    StandIn s{std::make_unique<Child>(binary, args), 0};
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }, 5000));
    s.window = std::stoull("0" + sim::ReadAll(ready));
    return s;
  }

  sim::TempDir dir;
  LinuxClock clock;
  LinuxProcessServices services{clock};
  int started_ = 0;
};

TEST_F(WindowServicesTest, FindsTheVisibleWindowOfTheProcessNotItsLeader) {
  // The pop-up stand-in creates an unmapped client leader, then its dialog: the process's first
  // window is the leader.
  const StandIn popup = Start(SENTOR_FIXTURE_POPUP, {});
  ASSERT_NE(popup.window, 0u);
  const TopWindow found = services.FindTopWindow(popup.pid());
  EXPECT_EQ(found.window, popup.window);
  EXPECT_EQ(found.cannotJudge, "");

  const StandIn windowless = Start(SENTOR_FIXTURE_RUNTIME, {"--no-window"});
  const TopWindow none = services.FindTopWindow(windowless.pid());
  EXPECT_EQ(none.window, 0u);
  EXPECT_EQ(none.cannotJudge, "");
}

TEST_F(WindowServicesTest, PingIsAnsweredQuicklyUntilTheStandInHangs) {
  StandIn runtime = Start(SENTOR_FIXTURE_RUNTIME, {});
  const WindowId window = services.FindTopWindow(runtime.pid()).window;
  ASSERT_EQ(window, runtime.window);
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(services.PingWindow(window, 500).result, PingResult::Answered);
    EXPECT_LT(ElapsedMs(start), 250);
  }

  ::kill(runtime.child->pid(), SIGUSR1);
  ::usleep(100'000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(services.PingWindow(window, 500).result, PingResult::NotAnswered);
  // The wait is counted on a clock of whole milliseconds: it may end up to 1 ms early here.
  EXPECT_GE(ElapsedMs(start), 499);
  EXPECT_LT(ElapsedMs(start), 1000);
  const char state = ProcState(runtime.child->pid());
  EXPECT_TRUE(state != 0 && state != 'Z') << "hung, not gone: state " << state;
}

TEST_F(WindowServicesTest, WindowWithoutThePingProtocolCannotBeJudged) {
  const StandIn runtime = Start(SENTOR_FIXTURE_RUNTIME, {"--no-ping"});
  const Ping ping = services.PingWindow(runtime.window, 500);
  EXPECT_EQ(ping.result, PingResult::CannotJudge);
  EXPECT_EQ(ping.reason, "_NET_WM_PING 미지원");  // the Korean log, the protocol's own name
}

TEST_F(WindowServicesTest, Titles) {
  struct Case {
    std::vector<std::string> args;
    std::string title;
  };
  const Case cases[] = {
      {{"--title", "VoranX 런타임 오류"}, "VoranX 런타임 오류"},
      {{"--title", "Plain ASCII title"}, "Plain ASCII title"},
      {{"--title", "Café", "--legacy-title"}, "Café"},  // WM_NAME only, ISO 8859-1
      {{"--title", std::string(300, 'x')}, std::string(255, 'x')},
      {{"--title", ""}, ""},
  };
  for (const auto& c : cases) {
    const StandIn s = Start(SENTOR_FIXTURE_RUNTIME, c.args);
    EXPECT_EQ(services.GetWindowTitle(services.FindTopWindow(s.pid()).window), c.title);
  }
}

TEST_F(WindowServicesTest, WithoutAReachableDisplayNothingCanBeJudged) {
  const StandIn runtime = Start(SENTOR_FIXTURE_RUNTIME, {});
  const struct {
    const char* display;
    const char* reason;
  } cases[] = {{nullptr, "DISPLAY 미설정"}, {":4999", "X 디스플레이 :4999 연결 실패 (xcb 오류 "}};
  for (const auto& [display, reason] : cases) {
    DisplayOverride override(display);
    LinuxProcessServices cut{clock};
    const TopWindow found = cut.FindTopWindow(runtime.pid());
    EXPECT_EQ(found.window, 0u);
    EXPECT_TRUE(found.cannotJudge.starts_with(reason)) << found.cannotJudge;
    const Ping ping = cut.PingWindow(runtime.window, 500);
    EXPECT_EQ(ping.result, PingResult::CannotJudge);
    EXPECT_TRUE(ping.reason.starts_with(reason)) << ping.reason;
    EXPECT_EQ(cut.GetWindowTitle(runtime.window), "");
  }
}

// What a window manager does to the display, played by the test: frames around clients, WM_STATE
// on them, and the EWMH check window and client list on the root. Undone at the end.
class FakeManager {
 public:
  FakeManager() {
    conn_ = xcb_connect(nullptr, nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
  }
  ~FakeManager() {
    xcb_delete_property(conn_, root_, Atom("_NET_SUPPORTING_WM_CHECK"));
    xcb_delete_property(conn_, root_, Atom("_NET_CLIENT_LIST"));
    for (const xcb_window_t frame : frames_) xcb_destroy_window(conn_, frame);
    Sync();
    xcb_disconnect(conn_);
  }

  // Puts the client into a new mapped frame; with WM_STATE on it as a manager sets it, or not.
  void Frame(WindowId client, bool wmState) {
    const xcb_window_t frame = NewWindow();
    xcb_map_window(conn_, frame);
    xcb_reparent_window(conn_, static_cast<xcb_window_t>(client), frame, 0, 20);
    if (wmState) {
      const std::uint32_t normal[2] = {1, XCB_NONE};
      const xcb_atom_t state = Atom("WM_STATE");
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(client), state,
                          state, 32, 2, normal);
    }
    Sync();
  }

  // A mapped window that claims `pid` for a client on another machine.
  void ForeignWindow(ProcessId pid) {
    const xcb_window_t w = NewWindow();
    const std::uint32_t value = pid;
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &value);
    const std::string host = "elsewhere.example";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(host.size()), host.data());
    xcb_map_window(conn_, w);
    Sync();
  }

  // A manager's EWMH marks: its check window and its client list.
  void Announce(std::vector<xcb_window_t> clients) {
    const xcb_window_t check = NewWindow();
    const xcb_atom_t property = Atom("_NET_SUPPORTING_WM_CHECK");
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, check, property, XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, property, XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(clients.size()),
                        clients.data());
    Sync();
  }

 private:
  xcb_window_t NewWindow() {
    const xcb_window_t w = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 400, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    frames_.push_back(w);
    return w;
  }
  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }
  void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

  xcb_connection_t* conn_;
  xcb_window_t root_;
  std::vector<xcb_window_t> frames_;
};

TEST_F(WindowServicesTest, UnderAReparentingManagerTheClientInsideItsFrameIsFound) {
  const StandIn runtime = Start(SENTOR_FIXTURE_RUNTIME, {});
  FakeManager manager;
  manager.Frame(runtime.window, /*wmState=*/true);
  EXPECT_EQ(services.FindTopWindow(runtime.pid()).window, runtime.window);
  EXPECT_EQ(services.PingWindow(runtime.window, 500).result, PingResult::Answered);
}

TEST_F(WindowServicesTest, SamePidOfAClientOnAnotherMachineIsNotOurs) {
  const StandIn hidden = Start(SENTOR_FIXTURE_RUNTIME, {"--hidden"});
  FakeManager other;
  other.ForeignWindow(hidden.pid());  // viewable and found last: it would win if it counted
  EXPECT_EQ(services.FindTopWindow(hidden.pid()).window, hidden.window);
}

TEST_F(WindowServicesTest, UnderAManagerListedAndHiddenWindowsAreBothFound) {
  const StandIn listed = Start(SENTOR_FIXTURE_RUNTIME, {});
  const StandIn hidden = Start(SENTOR_FIXTURE_RUNTIME, {"--hidden"});
  FakeManager manager;
  // The frame hides `listed` from a walk of the root (no WM_STATE below it): only the list can
  // find it. `hidden` was never mapped, so no manager lists it; EnumWindows would still see it.
  manager.Frame(listed.window, /*wmState=*/false);
  manager.Announce({static_cast<xcb_window_t>(listed.window)});
  EXPECT_EQ(services.FindTopWindow(listed.pid()).window, listed.window);
  EXPECT_EQ(services.FindTopWindow(hidden.pid()).window, hidden.window);
}

// An X server of the test's own, to take away and bring back. Its display number lies far above
// the low numbers that servers started with -displayfd take, so no other run grabs it while it
// is down.
class OwnServer {
 public:
  OwnServer() {
    for (int tries = 0; tries < 20 && pid_ == 0; ++tries) {
      number_ = 600 + (::getpid() + tries * 7) % 300;
      if (!Start()) number_ = 0;
    }
  }
  ~OwnServer() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  bool Restart() {
    Stop();
    return Start();
  }
  int number() const { return number_; }

 private:
  bool Start() {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number_);
    if (std::filesystem::exists(socket)) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string display = ":" + std::to_string(number_);
      ::execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    bool exited = false;
    WaitUntil([&] {
      exited = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
      return exited || std::filesystem::exists(socket);
    }, 5000);
    if (exited) pid_ = 0;
    if (!exited && !std::filesystem::exists(socket)) Stop();
    return pid_ > 0;
  }
  pid_t pid_ = 0;
  int number_ = 0;
};

TEST_F(WindowServicesTest, DisplayThatGoesAwayAndComesBack) {
  OwnServer server;
  ASSERT_GT(server.number(), 0);
  const std::string display = ":" + std::to_string(server.number());
  DisplayOverride override(display.c_str());
  LinuxProcessServices own{clock};
  const ProcessId nobody = static_cast<ProcessId>(::getpid());

  const auto judged = [&] { return own.FindTopWindow(nobody).cannotJudge.empty(); };
  // The socket appears a moment before the server accepts clients.
  ASSERT_TRUE(WaitUntil(judged, 5000));
  server.Stop();
  EXPECT_NE(own.FindTopWindow(nobody).cannotJudge, "");
  EXPECT_NE(own.FindTopWindow(nobody).cannotJudge, "");
  ASSERT_TRUE(server.Restart());
  EXPECT_TRUE(WaitUntil(judged, 5000));
}

}  // namespace
}  // namespace sentor::linuxtest
