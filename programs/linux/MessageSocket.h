#pragma once
// The Linux receiver of the inbound messages: a datagram Unix socket, one datagram per message
// (watch/MessageWire.h), in a folder only Sentor's user can enter.
//
// Every datagram carries the sender's credentials (SO_PASSCRED); one from another uid than
// Sentor's, root aside, is dropped. A status request is answered with one datagram to the
// asker's own address, sent without waiting: a reply the asker's queue cannot take is dropped
// and counted. Reading never blocks and takes a bounded number of datagrams
// per call, each into one fixed buffer, so no sender can hold up the window or grow memory.
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/RuntimeFolder.h"
#include "platform/linux/UniqueFd.h"
#include "watch/InboundSignals.h"

namespace sentor {

class MessageSocket {
 public:
  static constexpr std::size_t kDrainBudget = 64;
  // A turn also ends after this long, however few datagrams it has read: a run of project
  // announcements, each with its dump scan and log line, must not hold up the window either.
  static constexpr std::chrono::milliseconds kDrainTime{20};

  // The socket of the installation in `installation`: $SENTOR_SOCKET when set and not empty;
  // otherwise SocketName in the private runtime folder (ChooseRuntimeFolder); empty (and `error`
  // set) when there is none. sentor_notify.h finds the same path from the installation folder.
  static std::string DefaultPath(const std::string& installation, std::string& error);

  // The socket's file name in the runtime folder (InstallationFileName).
  static std::string SocketName(const std::string& installation, std::string& error);

  // Binds at `path`. A leftover socket file nobody listens on is replaced; a path another
  // receiver is bound to, or one that is not a socket, is refused. nullptr (and `error` set) on
  // failure.
  static std::unique_ptr<MessageSocket> Open(const std::string& path, std::string& error);

  ~MessageSocket();  // removes the socket file if it is still ours
  MessageSocket(const MessageSocket&) = delete;
  MessageSocket& operator=(const MessageSocket&) = delete;

  // The descriptor to poll for reading. Its number stays the same for the object's life.
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  // DefaultPath, Open and ExportPath in one, in the runtime folder `folder` chosen at start: what
  // Sentor does at start, before any other thread. The path is exported and the socket returned
  // even when it cannot be bound yet (`error` then says why; bound() is false): KeepBound tries
  // again, under the same descriptor number, and says that the messages have no socket until it
  // succeeds. A derived path is exported only in a folder that is Sentor's own: without one the
  // runtime would send to whoever made the folder. nullptr only when no path can be named (the
  // installation folder cannot be inspected).
  static std::unique_ptr<MessageSocket> OpenDefault(const std::string& installation,
                                                    const RuntimeFolder& folder,
                                                    std::string& error);
  bool bound() const { return !incident_; }

  // Puts SENTOR_SOCKET=<path> into Sentor's environment, so that the runtime it launches finds
  // the socket. Call it before any other thread starts: setenv is not thread-safe.
  void ExportPath() const;

  // Reads at most `budget` waiting datagrams, for at most `timeLimit`, and hands each to
  // `inbound`; the window action of every accepted message goes to `act`. Returns the number
  // read. When it returns `budget`, more may be waiting: a level-triggered poll reports the
  // descriptor readable again.
  std::size_t Drain(InboundSignals& inbound, const std::function<void(WindowAction)>& act,
                    std::size_t budget = kDrainBudget,
                    std::chrono::milliseconds timeLimit = kDrainTime);

  // What answers status requests; without it every request's reply counts as dropped.
  void SetStatusSource(std::function<std::string(StatusFormat)> source) {
    status_ = std::move(source);
  }

  // Notices a socket file that was deleted or replaced, or a socket never bound, and binds again
  // at the same path, under the same descriptor number; says so once per incident
  // (InboundSignals::OnInboundDown while there is none). Call it about once a second.
  void KeepBound(InboundSignals& inbound);

 private:
  MessageSocket(std::string path, UniqueFd fd, dev_t dev, ino_t ino);
  // Binds at the path again (the default path's folder checked first) onto the same descriptor.
  bool Rebind(std::string& error);
  void Reply(InboundSignals& inbound, WindowAction request, const sockaddr_un& to,
             socklen_t toSize);

  std::string path_;
  UniqueFd fd_;
  dev_t dev_;
  ino_t ino_;
  bool incident_ = false;  // the socket file is not ours now, and that has been said
  bool checkFolder_ = false;  // the path is the default one, in a folder that must be private
  std::string unreported_;    // why the first bind failed, to be said once the log is there
  std::string notice_;        // that the runtime folder is the fallback, said likewise
  std::array<char, kWireMaxDatagram> buffer_{};
  std::function<std::string(StatusFormat)> status_;
};

}  // namespace sentor
