/*
 * Writes what can be learned of a process into a descriptor as plain text, first from /proc and
 * then from its stacks. WriteProcessReport opens the process's directory, gathers identity and
 * thread facts through that one descriptor and writes them, then passes the thread facts to
 * WriteStacks. There libdwfl drives the walk: it calls OnThread for a thread, which calls OnFrame
 * for its frames, and both share one Unwind. Failures become text in the report, not error
 * returns; AttachRefusal words those where inspection was denied.
 */
#include "platform/linux/ProcessReport.h"

#include <cxxabi.h>
#include <dirent.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/ProcFile.h"
#include "platform/linux/ProcText.h"
#include "platform/linux/UniqueFd.h"

namespace sentor {
namespace {

// Bounds the walk of one thread, so that runaway recursion or a damaged stack cannot make the
// report endless.
constexpr int kMaxFrames = 256;

struct SyscallName {
  long number;
  const char* name;
};

// The calls a blocked thread is commonly found in; others are given by number.
constexpr SyscallName kSyscallNames[] = {
    {SYS_futex, "futex"},
    {SYS_read, "read"},
    {SYS_write, "write"},
    {SYS_ppoll, "ppoll"},
    {SYS_pselect6, "pselect6"},
    {SYS_epoll_pwait, "epoll_pwait"},
    {SYS_clock_nanosleep, "clock_nanosleep"},
    {SYS_nanosleep, "nanosleep"},
    {SYS_wait4, "wait4"},
    {SYS_waitid, "waitid"},
    {SYS_recvfrom, "recvfrom"},
    {SYS_recvmsg, "recvmsg"},
    {SYS_sendto, "sendto"},
    {SYS_accept4, "accept4"},
    {SYS_connect, "connect"},
    {SYS_openat, "openat"},
    {SYS_fsync, "fsync"},
    {SYS_rt_sigtimedwait, "rt_sigtimedwait"},
#ifdef SYS_poll
    {SYS_poll, "poll"},
#endif
#ifdef SYS_select
    {SYS_select, "select"},
#endif
#ifdef SYS_epoll_wait
    {SYS_epoll_wait, "epoll_wait"},
#endif
#ifdef SYS_pause
    {SYS_pause, "pause"},
#endif
};

// A short write goes on from where it stopped and an interrupted one is retried. Any other failure
// drops the rest silently, so callers carry on without knowing.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A file that could not be read and an empty one both come out as empty text.
std::string Trimmed(std::optional<std::string> text) {
  if (!text) return {};
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  return *text;
}

// The kernel separates arguments with NUL bytes: "a\0b\0" becomes "a b". The trailing NULs go
// first, or they would turn into trailing blanks.
std::string CommandLine(int dirFd) {
  std::string text = Trimmed(ReadSmallFile(dirFd, "cmdline", 8192));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// A thread may end at any moment. Whatever can no longer be read keeps its default, so a vanished
// thread still gets a line, with state '?'.
ThreadFacts ReadThread(int taskFd, pid_t tid) {
  ThreadFacts t;
  t.tid = tid;
  const std::string dir = std::to_string(tid);
  const UniqueFd fd(::openat(taskFd, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return t;
  char buffer[1024];
  if (const auto stat = ReadRecord(fd.get(), "stat", buffer)) {
    if (const auto fields = proc::ParseStat(*stat)) {
      // The name is a view, copied because the facts outlive the local buffer.
      t.name = std::string(fields->comm);
      t.state = fields->state;
    }
  }
  t.wchan = Trimmed(ReadSmallFile(fd.get(), "wchan"));
  t.syscall = SyscallText(Trimmed(ReadSmallFile(fd.get(), "syscall")));
  return t;
}

std::vector<ThreadFacts> ReadThreads(int procFd) {
  std::vector<ThreadFacts> threads;
  const int taskFd = ::openat(procFd, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (taskFd < 0) return threads;
  // On success the stream owns taskFd and closedir closes it; only on failure must it be closed by
  // hand.
  DIR* dir = ::fdopendir(taskFd);
  if (dir == nullptr) {
    ::close(taskFd);
    return threads;
  }
  std::vector<pid_t> tids;
  while (const dirent* e = ::readdir(dir)) {
    if (const auto tid = proc::ParsePid(e->d_name)) tids.push_back(static_cast<pid_t>(*tid));
  }
  std::sort(tids.begin(), tids.end());
  // Threads are opened relative to the stream's own descriptor, so this has to finish before
  // closedir.
  for (const pid_t tid : tids) threads.push_back(ReadThread(::dirfd(dir), tid));
  ::closedir(dir);
  return threads;
}

std::string ThreadLine(const ThreadFacts& t) {
  std::string line = "  " + std::to_string(t.tid) + "  " + t.name + "  state " + t.state;
  if (!t.wchan.empty() && t.wchan != "0") line += "  wchan " + t.wchan;
  if (!t.syscall.empty()) line += "  syscall " + t.syscall;
  return line + '\n';
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Names that are not mangled C++, such as plain C functions, fail to demangle and are returned as
// they are. The demangler allocates with malloc, hence free as the deleter.
std::string Demangled(const char* name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? plain.get() : name;
}

// State shared by the libdwfl callbacks. OnThread resets text and frames for its thread, while
// framesInAll and refusal carry over to the end of the walk.
struct Unwind {
  int fd;
  const std::vector<ThreadFacts>* threads;
  std::string text;  // the thread being unwound
  int frames = 0;
  int framesInAll = 0;
  int refusal = 0;  // errno of a refused attach
};

// Appends one frame to the thread's text. Returning DWARF_CB_ABORT ends this thread's walk only:
// OnThread keeps the frames gathered so far and reports an error only when there are none.
int OnFrame(Dwfl_Frame* state, void* arg) {
  auto& u = *static_cast<Unwind*>(arg);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!dwfl_frame_pc(state, &pc, &activation)) return DWARF_CB_ABORT;
  // A return address points behind its call, possibly into the next function.
  const Dwarf_Addr lookup = activation ? pc : pc - 1;
  Dwfl* dwfl = dwfl_thread_dwfl(dwfl_frame_thread(state));
  std::string line = "  #" + std::to_string(u.frames) + "  " + Hex(pc);
  if (Dwfl_Module* module = dwfl_addrmodule(dwfl, lookup)) {
    Dwarf_Addr start = 0;
    const char* path =
        dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
    const char* base = path != nullptr ? std::strrchr(path, '/') : nullptr;
    // The offset is taken from pc, not from the lookup address: pc 0x401234 in a module starting
    // at 0x400000 prints "+0x1234".
    line += "  " + std::string(base != nullptr ? base + 1 : (path != nullptr ? path : "?")) + "+" +
            Hex(pc - start);
    if (const char* symbol = dwfl_module_addrname(module, lookup)) line += "  " + Demangled(symbol);
  }
  u.text += line + '\n';
  return ++u.frames < kMaxFrames ? DWARF_CB_OK : DWARF_CB_ABORT;
}

// Always returns DWARF_CB_OK, so a thread that cannot be unwound does not keep the others from
// being tried. A thread started after the facts were read appears without a name.
int OnThread(Dwfl_Thread* thread, void* arg) {
  auto& u = *static_cast<Unwind*>(arg);
  const pid_t tid = dwfl_thread_tid(thread);
  const auto& threads = *u.threads;
  const auto facts = std::find_if(threads.begin(), threads.end(),
                                  [tid](const ThreadFacts& t) { return t.tid == tid; });
  u.text =
      "\nthread " + std::to_string(tid) + (facts != threads.end() ? "  " + facts->name : "") + '\n';
  u.frames = 0;
  // Cleared so that a refusal seen below comes from this thread and not from an earlier call.
  errno = 0;
  if (dwfl_thread_getframes(thread, OnFrame, &u) != 0 && u.frames == 0) {
    if (errno == EPERM || errno == EACCES) u.refusal = errno;
    u.text += std::string("  (no frames: ") + dwfl_errmsg(-1) + ")\n";
  }
  u.framesInAll += u.frames;
  WriteAll(u.fd, u.text);
  return DWARF_CB_OK;
}

std::string FirstLineOf(const char* path) {
  FILE* f = std::fopen(path, "re");
  if (f == nullptr) return {};
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  std::string text = read ? line : "";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The value of a "Name:\tvalue" line of /proc/PID/status.
std::string StatusField(const std::string& status, std::string_view name) {
  // In "Uid:\t1000\t1000" the value starts five characters in, past the name, colon and tab. On a
  // last line without a newline, substr clamps the huge length to the end of the text.
  const std::size_t at = status.find(std::string(name) + ":\t");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 2;
  return status.substr(from, status.find('\n', from) - from);
}

void WriteStacks(int fd, pid_t pid, const std::vector<ThreadFacts>& threads) {
  // libdwfl keeps pointers to the callbacks and to this variable, so both must outlive the
  // session; null selects its default search path for debug information.
  static char* debuginfoPath = nullptr;
  const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                    &debuginfoPath};
  const std::unique_ptr<Dwfl, decltype(&dwfl_end)> dwfl(dwfl_begin(&callbacks), &dwfl_end);
  if (!dwfl) return WriteAll(fd, std::string("\nstacks missing: ") + dwfl_errmsg(-1) + '\n');
  dwfl_report_begin(dwfl.get());
  const int reported = dwfl_linux_proc_report(dwfl.get(), pid);
  dwfl_report_end(dwfl.get(), nullptr, nullptr);
  if (reported == EPERM || reported == EACCES) {
    return WriteAll(fd, "\nstacks missing: " + AttachRefusal(reported, pid) + '\n');
  }
  if (reported != 0) {
    return WriteAll(fd, "\nstacks missing: the process's modules cannot be read (" +
                            std::string(std::strerror(reported)) + ")\n");
  }
  // The modules must be reported before this. Passing false says the threads are not already
  // stopped under ptrace, so libdwfl attaches to each as it unwinds it, and a refusal may surface
  // only in OnThread.
  if (const int attached = dwfl_linux_proc_attach(dwfl.get(), pid, false); attached != 0) {
    return WriteAll(fd, "\nstacks missing: " + AttachRefusal(attached, pid) + '\n');
  }
  Unwind unwind{fd, &threads};
  // Empty text means OnThread was never reached; otherwise the threads' own sections have been
  // written already.
  if (dwfl_getthreads(dwfl.get(), OnThread, &unwind) != 0 && unwind.text.empty()) {
    return WriteAll(fd, std::string("\nstacks missing: ") + dwfl_errmsg(-1) + '\n');
  }
  // Explained once, and only if no thread yielded a frame.
  if (unwind.framesInAll == 0 && unwind.refusal != 0) {
    WriteAll(fd, "\nstacks missing: " + AttachRefusal(unwind.refusal, pid) + '\n');
  }
}

}  // namespace

// On x86-64 "202 0x7f..." gives "futex (202)". A number outside the table is returned bare, and a
// first word that is not wholly a number gives empty text.
std::string SyscallText(std::string_view text) {
  if (text.empty()) return {};
  if (text.starts_with("running")) return "running";
  const std::string_view first = text.substr(0, text.find(' '));
  if (first == "-1") return "none (blocked in the kernel)";
  char* end = nullptr;
  const std::string number(first);
  const long n = std::strtol(number.c_str(), &end, 10);
  if (end == number.c_str() || *end != '\0') return {};
  for (const SyscallName& s : kSyscallNames) {
    if (s.number == n) return std::string(s.name) + " (" + number + ")";
  }
  return number;
}

// Only a permission error gets the added reasons, each appended when the system shows it to apply;
// several may appear together.
std::string AttachRefusal(int error, pid_t pid) {
  std::string why = std::string("the system does not let Sentor inspect the process (") +
                    std::strerror(error) + ")";
  if (error != EPERM && error != EACCES) return why;
  const std::string scope = FirstLineOf("/proc/sys/kernel/yama/ptrace_scope");
  if (!scope.empty() && scope != "0") why += "; Yama ptrace_scope is " + scope;
  const std::string path = std::to_string(pid) + "/status";
  const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::string status = Trimmed(ReadSmallFile(proc.get(), path.c_str(), 8192));
  const std::string uids = StatusField(status, "Uid");  // real, effective, saved, file system
  const std::string theirs = uids.substr(0, uids.find('\t'));
  if (!theirs.empty() && theirs != std::to_string(::geteuid())) {
    why += "; the runtime runs as user " + theirs + ", Sentor as " + std::to_string(::geteuid());
  }
  const std::string mine = Trimmed(ReadSmallFile(proc.get(), "self/status", 8192));
  // CapEff is a hexadecimal mask with one bit per capability: 0000000000080000 shifted right by 19
  // leaves 1, so nothing is added.
  const unsigned long long effective =
      std::strtoull(StatusField(mine, "CapEff").c_str(), nullptr, 16);
  constexpr int kCapSysPtrace = 19;
  if ((effective >> kCapSysPtrace & 1) == 0) why += "; Sentor lacks CAP_SYS_PTRACE";
  return why;
}

void WriteProcessReport(int fd, const EvidenceRequest& request) {
  const pid_t pid = static_cast<pid_t>(request.pid);
  const std::string dir = "/proc/" + std::to_string(pid);
  const UniqueFd procFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string head = "Sentor evidence before a kill\n";
  head += "time: " + request.timeText + '\n';
  head += "rule: " + request.rule + '\n';
  head += "pid: " + std::to_string(pid) + '\n';
  if (!procFd) {
    WriteAll(fd, head + "process: gone or not readable (" + std::strerror(errno) + ")\n");
    return;
  }
  head += "executable: " + ReadLink(procFd.get(), "exe").value_or("(not readable)") + '\n';
  head += "command line: " + CommandLine(procFd.get()) + '\n';
  // Read before libdwfl attaches, since attaching stops a thread and would change the state and
  // wait place shown here.
  const std::vector<ThreadFacts> threads = ReadThreads(procFd.get());
  head += "threads: " + std::to_string(threads.size()) + "\n  tid  name  state  wchan  syscall\n";
  for (const ThreadFacts& t : threads) head += ThreadLine(t);
  WriteAll(fd, head);
  WriteStacks(fd, pid, threads);
}

}  // namespace sentor
