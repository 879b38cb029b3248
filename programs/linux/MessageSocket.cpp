/*
 * Receives datagrams on a Unix socket bound to a file, and keeps that file in place. Opening
 * either binds at once or, for the default path, may hand back an unbound socket that KeepBound
 * goes on trying to bind. Drain reads what waits, sorts out foreign and oversized datagrams,
 * passes the rest to InboundSignals and then answers status requests or calls the action handler.
 * The device and inode noted at binding tell the socket's own file from one put there later, and
 * the descriptor number stays the same through every rebind.
 */
#include "programs/linux/MessageSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "log/LogTexts.h"
#include "platform/linux/RuntimeFolder.h"

namespace sentor {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool MakeAddress(const std::string& path, sockaddr_un& addr, std::string& error) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // The terminator must fit too: with Linux's 108-byte sun_path, 107 bytes pass and 108 are
  // refused.
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    error = "socket path empty or longer than " + std::to_string(sizeof addr.sun_path - 1) +
            " bytes: " + path;
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

UniqueFd NewSocket() {
  return UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// A receiver is bound at `path`: a datagram socket can connect to it. A leftover file nobody is
// bound to refuses the connection.
bool SomeoneListens(const sockaddr_un& addr) {
  UniqueFd probe = NewSocket();
  if (!probe) return false;
  return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

// Binds a fresh socket at `path`, replacing a leftover socket nobody listens on. Anything else
// there is left alone: SENTOR_SOCKET naming a file by mistake must not cost the file.
UniqueFd BindAt(const std::string& path, struct stat& bound, std::string& error) {
  sockaddr_un addr;
  if (!MakeAddress(path, addr, error)) return {};
  struct stat st {};
  // lstat does not follow links, so a symbolic link at the path counts as something other than a
  // socket and is left alone.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = path + " exists and is not a socket";
      return {};
    }
    if (SomeoneListens(addr)) {
      error = "another receiver is bound to " + path;
      return {};
    }
    // bind refuses a path that exists, even when its socket is dead, so the leftover has to go
    // first.
    if (::unlink(path.c_str()) != 0) {
      error = Errno("cannot replace " + path);
      return {};
    }
  }
  UniqueFd fd = NewSocket();
  const int on = 1;
  // Credentials are switched on before bind, so that even the first datagram to arrive carries its
  // sender's uid.
  if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    error = Errno("socket");
    return {};
  }
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    error = Errno("cannot bind " + path);
    return {};
  }
  // Sending to a Unix socket needs write permission on its file.
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &bound) != 0) {
    error = Errno("cannot protect " + path);
    ::unlink(path.c_str());
    return {};
  }
  return fd;
}

// Closes every descriptor a sender passed along: they would otherwise stay open in Sentor.
void CloseRightsPassed(msghdr& msg) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // CMSG_LEN(0) is the header alone. On 64-bit Linux two descriptors give a length of 24 against
    // a header of 16, and 8 / 4 = 2.
    const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < n; ++i) {
      int passed;
      std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
      ::close(passed);
    }
  }
}

// Gives the uid from the credentials the kernel attaches under SO_PASSCRED; `uid` is left
// untouched when there are none.
bool SenderUid(msghdr& msg, uid_t& uid) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
        c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred cred;
      std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
      uid = cred.uid;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string MessageSocket::SocketName(const std::string& installation, std::string& error) {
  return InstallationFileName(installation, kSocketSuffix, error);
}

std::string MessageSocket::DefaultPath(const std::string& installation, std::string& error) {
  // The variable wins over the derived path, and ExportPath sets it, so after an export this
  // returns the path the socket was opened with.
  const char* over = std::getenv("SENTOR_SOCKET");
  if (over != nullptr && *over != '\0') return over;
  const std::string name = SocketName(installation, error);
  if (name.empty()) return {};
  const RuntimeFolder folder = ChooseRuntimeFolder();
  error = folder.error;
  return folder.path.empty() ? std::string() : folder.path + "/" + name;
}

// Unlike OpenDefault, this gives null when the path cannot be bound.
std::unique_ptr<MessageSocket> MessageSocket::Open(const std::string& path, std::string& error) {
  struct stat st {};
  UniqueFd fd = BindAt(path, st, error);
  if (!fd) return nullptr;
  return std::unique_ptr<MessageSocket>(
      new MessageSocket(path, std::move(fd), st.st_dev, st.st_ino));
}

// Null only when no name can be derived or no socket created. When binding fails, the object is
// still returned with incident_ set and the reason kept, so that KeepBound reports it and tries
// again.
std::unique_ptr<MessageSocket> MessageSocket::OpenDefault(const std::string& installation,
                                                          const RuntimeFolder& folder,
                                                          std::string& error) {
  const char* over = std::getenv("SENTOR_SOCKET");
  std::string path;
  const bool derived = over == nullptr || *over == '\0';
  if (derived) {
    const std::string name = SocketName(installation, error);
    if (name.empty()) return nullptr;
    // Without a private folder the socket is tried where the first choice would have it, in
    // case that folder becomes ours, but that path is not handed on.
    path = (folder.path.empty() ? RuntimeFolderPath() : folder.path) + "/" + name;
  } else {
    path = over;
  }
  // Unbound until Rebind succeeds; the number stays when it does.
  UniqueFd placeholder = NewSocket();
  if (!placeholder) {
    error = Errno("socket");
    return nullptr;
  }
  std::unique_ptr<MessageSocket> socket(new MessageSocket(path, std::move(placeholder), 0, 0));
  // Only a derived path has its folder checked on each bind; a path from SENTOR_SOCKET is taken as
  // given.
  socket->checkFolder_ = derived;
  if (!derived || !folder.path.empty()) socket->ExportPath();
  if (!folder.passed.empty()) {
    socket->notice_ =
        ComposeLog(LogId::RuntimeFolderFallback, {folder.passed, folder.error, folder.path});
  }
  if (derived && folder.path.empty()) {
    error = folder.error;
  } else if (socket->Rebind(error)) {
    return socket;
  }
  socket->incident_ = true;
  socket->unreported_ = error;
  return socket;
}

// Binds a new socket at the path and puts it behind the existing descriptor number. On failure
// fd_, dev_ and ino_ keep their old values.
bool MessageSocket::Rebind(std::string& error) {
  if (checkFolder_) {
    const auto slash = path_.rfind('/');
    if (!PrivateFolder(path_.substr(0, slash), error)) return false;
  }
  struct stat bound {};
  UniqueFd fresh = BindAt(path_, bound, error);
  if (!fresh) return false;
  // dup3 closes the old socket and reuses its number in one step, so an event loop watching that
  // number needs no change. The close-on-exec flag is not inherited by a duplicate and is given
  // again.
  if (::dup3(fresh.get(), fd_.get(), O_CLOEXEC) < 0) {
    error = Errno("dup3");
    return false;
  }
  dev_ = bound.st_dev;
  ino_ = bound.st_ino;
  return true;
}

MessageSocket::MessageSocket(std::string path, UniqueFd fd, dev_t dev, ino_t ino)
    : path_(std::move(path)), fd_(std::move(fd)), dev_(dev), ino_(ino) {}

MessageSocket::~MessageSocket() {
  struct stat st {};
  // The file is removed only if it is still the one bound here; a successor may have put its own
  // socket at the same path.
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
    ::unlink(path_.c_str());
  }
}

void MessageSocket::ExportPath() const { ::setenv("SENTOR_SOCKET", path_.c_str(), 1); }

// Reads until nothing waits, `budget` datagrams are taken or the time is up, and returns how many
// were taken, refused ones included. With a time limit of 0 and a budget of 50, one datagram is
// read.
std::size_t MessageSocket::Drain(InboundSignals& inbound,
                                 const std::function<void(WindowAction)>& act,
                                 std::size_t budget, std::chrono::milliseconds timeLimit) {
  const uid_t own = ::getuid();
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  std::size_t count = 0;
  // At least one datagram per turn, so that every turn makes progress.
  while (count < budget && (count == 0 || std::chrono::steady_clock::now() < deadline)) {
    iovec iov{buffer_.data(), buffer_.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
    sockaddr_un from{};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_TRUNC makes the call return the datagram's real length, so an oversized one is known.
    const ssize_t n = ::recvmsg(fd_.get(), &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // EAGAIN: nothing more waits
    }
    ++count;
    // Done before any check on the sender or size, so that refused datagrams leave no descriptors
    // open either.
    CloseRightsPassed(msg);
    // Without credentials the uid stays at -1, which matches neither accepted user, and the
    // datagram is reported as foreign with 4294967295.
    uid_t uid = static_cast<uid_t>(-1);
    if (!SenderUid(msg, uid) || (uid != own && uid != 0)) {
      inbound.OnForeignSender(static_cast<std::uint32_t>(uid));
    } else if ((msg.msg_flags & MSG_TRUNC) != 0 || static_cast<std::size_t>(n) > buffer_.size()) {
      inbound.OnOversized();
    } else {
      const std::string_view datagram(buffer_.data(), static_cast<std::size_t>(n));
      const WindowAction a = inbound.OnDatagram(datagram);
      // Status requests are answered here, to the address the datagram came from; other actions go
      // to the caller's handler.
      if (a == WindowAction::ReportStatus || a == WindowAction::ReportStatusJson) {
        Reply(inbound, a, from, msg.msg_namelen);
      } else if (a != WindowAction::None && act) {
        act(a);
      }
    }
  }
  return count;
}

void MessageSocket::Reply(InboundSignals& inbound, WindowAction request, const sockaddr_un& to,
                          socklen_t toSize) {
  // An asker without an address of its own (not bound, not autobound) cannot be answered.
  if (!status_ || toSize <= sizeof(sa_family_t)) {
    inbound.OnReplyDropped();
    return;
  }
  const StatusFormat format = ReportFormat(request);
  const std::string reply =
      EncodeMessage({WM_WATCHDOG_STATUS, static_cast<std::uint64_t>(format), 0, status_(format)},
                    kWireMaxReply);
  // An empty encoding is not sent, and a full queue on the asker's side fails the send instead of
  // blocking. Both count as a dropped reply.
  if (reply.empty() ||
      ::sendto(fd_.get(), reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&to), toSize) < 0) {
    inbound.OnReplyDropped();
  }
}

// Meant to be called repeatedly. It first hands over what OpenDefault could not report, having no
// InboundSignals, and then checks that the path still leads to the bound file. If the file
// vanishes, one call rebinds and notes it; if rebinding fails, that call reports the fault, later
// ones retry silently, and the first success reports recovery.
void MessageSocket::KeepBound(InboundSignals& inbound) {
  if (!notice_.empty()) {
    inbound.OnTransportNotice(notice_, 0);
    notice_.clear();
  }
  if (!unreported_.empty()) {
    inbound.OnInboundDown(unreported_);
    unreported_.clear();
  }
  struct stat st {};
  // During an incident the file is not looked at, and each call goes straight to Rebind.
  if (!incident_ && ::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
    return;

  std::string error;
  if (!Rebind(error)) {
    if (!incident_) {
      inbound.OnInboundDown(error);
      incident_ = true;
    }
    return;
  }
  if (!incident_) {
    inbound.OnTransportNotice(ComposeLog(LogId::SocketRecreated, {path_}), 0);
  } else {
    inbound.OnInboundUp(path_);
  }
  incident_ = false;
}

}  // namespace sentor
