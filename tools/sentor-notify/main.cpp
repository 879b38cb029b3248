// sentor-notify: sends one of Sentor's inbound messages from a shell or a script.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sentor_notify.h"

namespace {

// Parses options, settles on one socket path, then runs one command against it. Options come first
// and stop at the first argument without a leading double dash; what follows is the command and
// its operands. The socket command ends once the path is printed, status goes through PrintStatus,
// and other commands are turned into a Request by ParseCommand and sent in a loop that repeats
// while the queue is full. The helpers report failure by return value and main turns that into the
// exit status, so usage errors reach the shell as 2 and delivery errors as 1.
constexpr const char* kUsage =
    "usage: sentor-notify [--installation=FOLDER | --socket PATH] [--wait MS] COMMAND\n"
    "       sentor-notify --help\n"
    "commands:\n"
    "  alive               the runtime is alive (alive message, wParam 0)\n"
    "  dump                the runtime has written a crash dump (alive message, wParam 1)\n"
    "  web-alive           the web server is alive\n"
    "  close               ask Sentor to close\n"
    "  project PATH        announce the runtime's project directory (copy-data 123)\n"
    "  raw MSG [WPARAM [DWDATA [PAYLOAD]]]\n"
    "                      any message number with its wParam and copy-data dwData; numbers are\n"
    "                      decimal or 0x-hex; the payload bytes go as given, without a NUL\n"
    "  status [--json]     ask Sentor for its status and print it, as text or as JSON\n"
    "  socket              print the socket path and send nothing\n"
    "The socket is --socket; else that of the Sentor of the installation in FOLDER (also given\n"
    "as --installation FOLDER); else $SENTOR_SOCKET; else the one Sentor socket of this user\n"
    "($XDG_RUNTIME_DIR/sentor/, else /run/sentor-0/ for root, else /tmp/sentor-<uid>/ or, when\n"
    "another user made that, $HOME/.sentor/) or of a system service (/run/sentor/*/).\n"
    "A socket in a folder that others could have made is not used, and a status reply is taken\n"
    "only from that socket and its owner. While Sentor's queue is full, waits up to --wait\n"
    "milliseconds (default 1000); status waits as long for the reply.\n"
    "Exit status: 0 sent (status: printed), 1 not sent (status: no reply), 2 usage.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// True only when the whole text was a number that fits 64 bits. Base 0 lets the prefix choose the
// base, so 0x1F gives 31.
bool ParseNumber(const char* text, std::uint64_t& value) {
  // strtoull would wrap a leading minus (-1 becomes the largest 64-bit value) and would read empty
  // text as 0, with the end check below satisfied.
  if (text[0] == '-' || text[0] == '\0') return false;
  // strtoull sets errno on overflow but never clears it, so an older error would otherwise look
  // like one.
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text, &end, 0);
  return errno == 0 && *end == '\0';
}

// One message ready to send. The defaults matter for raw, where operands left out keep zero or an
// empty payload.
struct Request {
  std::uint32_t message = 0;
  std::uint64_t wParam = 0;
  std::uint64_t dwData = 0;
  std::string payload;
};

// The message a command names; false for a command that is not one.
bool ParseCommand(const std::vector<const char*>& args, Request& r) {
  // args must hold at least the command itself; main makes sure of that before calling.
  const std::string cmd = args[0];
  const std::size_t n = args.size();
  if (cmd == "alive" && n == 1) {
    r = {SENTOR_WM_WATCHDOG_ALIVE, 0, 0, {}};
  } else if (cmd == "dump" && n == 1) {
    r = {SENTOR_WM_WATCHDOG_ALIVE, 1, 0, {}};
  } else if (cmd == "web-alive" && n == 1) {
    r = {SENTOR_WM_WATCHDOG_WEB_ALIVE, 0, 0, {}};
  } else if (cmd == "close" && n == 1) {
    r = {SENTOR_WM_WATCHDOG_CLOSE, 0, 0, {}};
  } else if (cmd == "project" && n == 2) {
    // The terminating NUL is part of the payload here, so a path of 10 bytes is sent as 11. The
    // raw command adds none.
    r = {SENTOR_WM_COPYDATA, 0, SENTOR_COPYDATA_PROJECT_PATH, std::string(args[1]) + '\0'};
  } else if (cmd == "raw" && n >= 2 && n <= 5) {
    std::uint64_t message = 0;
    // Checked before the cast, which would otherwise cut 0x100000000 down to message 0.
    if (!ParseNumber(args[1], message) || message > 0xFFFFFFFFu) return false;
    r.message = static_cast<std::uint32_t>(message);
    if (n >= 3 && !ParseNumber(args[2], r.wParam)) return false;
    if (n >= 4 && !ParseNumber(args[3], r.dwData)) return false;
    if (n == 5) r.payload = args[4];
  } else {
    return false;
  }
  return true;
}

// Returns the exit status. The wait is passed on as the reply timeout, and at most an hour of
// milliseconds fits an int.
int PrintStatus(const std::string& socket, unsigned format, long waitMs) {
  std::vector<char> text(SENTOR_WIRE_MAX_REPLY);
  const long n = sentor_notify_status(socket.c_str(), format, text.data(), text.size(),
                                      static_cast<int>(waitMs));
  // A negative result is a negated errno value; otherwise it is the number of bytes to print, so
  // the text needs no NUL.
  if (n < 0) {
    std::fprintf(stderr, "sentor-notify: %s: %s\n", socket.c_str(),
                 n == -ETIMEDOUT ? "no reply" : std::strerror(static_cast<int>(-n)));
    return 1;
  }
  std::fwrite(text.data(), 1, static_cast<std::size_t>(n), stdout);
  return 0;
}

// Why no socket was found; 0 when one was.
int SocketNotFound(int result, const std::string& looked) {
  if (result == 0) return 0;
  if (result == -ENOTUNIQ) {
    std::fputs("sentor-notify: several Sentors run: name one with --installation=FOLDER\n", stderr);
  } else if (result == -EPERM) {
    std::fprintf(stderr, "sentor-notify: %s is not a folder of this user closed to others: not used\n",
                 looked.c_str());
  } else if (result == -ENOENT) {
    std::fprintf(stderr, "sentor-notify: no Sentor socket in %s\n", looked.c_str());
  } else {
    std::fprintf(stderr, "sentor-notify: %s\n", std::strerror(-result));
  }
  return 1;
}

constexpr std::string_view kInstallationOption = "--installation=";

// A wait given in whole milliseconds, 0 to an hour; anything else (a word, a sign, a fraction) is
// a usage error rather than a silent zero.
bool ParseWait(const char* text, long& ms) {
  // strtol would skip blanks and take a sign, so the first character must already be a digit.
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // The end check refuses text such as 1.5, where parsing stops at the dot. `ms` is written only
  // on success, so a refused value leaves the caller's default alone.
  if (errno != 0 || *end != '\0' || value > 3'600'000) return false;
  ms = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string socket;
  std::string installation;
  long waitMs = 1000;
  int i = 1;
  // Steps by two because an option normally takes the next argument as its value.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::string_view(argv[i]).starts_with(kInstallationOption)) {
      installation = argv[i] + kInstallationOption.size();
      if (installation.empty()) return Usage();
      // This form carries its value in the same argument, so one step is taken back: at i = 1 it
      // becomes 0, and the loop's += 2 lands on 2.
      --i;
      continue;
    }
    // From here on argv[i + 1] is read, so an option at the very end is a usage error.
    if (i + 1 >= argc) return Usage();
    if (std::strcmp(argv[i], "--installation") == 0) {
      installation = argv[i + 1];
      if (installation.empty()) return Usage();
    } else if (std::strcmp(argv[i], "--socket") == 0) {
      socket = argv[i + 1];
    } else if (std::strcmp(argv[i], "--wait") == 0) {
      if (!ParseWait(argv[i + 1], waitMs)) return Usage();
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();
  const std::vector<const char*> args(argv + i, argv + argc);
  const bool printOnly = args.size() == 1 && std::strcmp(args[0], "socket") == 0;
  // A path given with --socket wins and skips the lookup, even when an installation was named as
  // well.
  if (socket.empty()) {
    // Sized like the address field the path must fit into, and empty at first so that it can be
    // printed whatever the lookup does.
    char path[sizeof(sockaddr_un::sun_path)] = "";
    const int result = installation.empty()
                           ? sentor_notify_socket_path(path, sizeof path)
                           : sentor_notify_installation_socket(installation.c_str(), path, sizeof path);
    // The path a Sentor would take is worth printing even before that Sentor runs.
    if (!(printOnly && result == -ENOENT && !installation.empty()) &&
        SocketNotFound(result, path) != 0)
      return 1;
    socket = path;
  }
  if (printOnly) {
    std::printf("%s\n", socket.c_str());
    return 0;
  }
  if (std::strcmp(args[0], "status") == 0) {
    const bool json = args.size() == 2 && std::strcmp(args[1], "--json") == 0;
    if (args.size() != 1 && !json) return Usage();
    return PrintStatus(socket, json ? SENTOR_STATUS_JSON : SENTOR_STATUS_TEXT, waitMs);
  }
  Request r;
  if (!ParseCommand(args, r)) return Usage();

  // A steady clock keeps the wait right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int result;
  // The send comes before the deadline test, so --wait 0 still tries once. Only -EAGAIN is
  // retried; another error ends the loop at once.
  while ((result = sentor_notify_message(socket.c_str(), r.message, r.wParam, r.dwData,
                                         r.payload.data(), r.payload.size())) == -EAGAIN &&
         std::chrono::steady_clock::now() < deadline) {
    // A short pause instead of a busy loop; with the default wait of 1000 ms this allows up to
    // about 200 tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (result != 0) {
    std::fprintf(stderr, "sentor-notify: %s: %s\n", socket.c_str(), std::strerror(-result));
    return 1;
  }
  return 0;
}
