#pragma once
// The messages the runtime and its web server send to Sentor: the alive and dump notice, the web
// server's alive notice, the close request and the project-directory announcement.
//
// Every handler runs on the window's thread and returns what the window itself must do; the host
// does it after the handler returns:
//   Close            post a close to the dialog (queued, exactly as an operator's close)
//   ShowProjectPath  show state.m_strProjectPath in the project-path box (control 1004)
//   ReportStatus...  reply to the asker with the status in text or as JSON; only the transport
//                    knows the asker, so it replies itself
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Types.h"
#include "watch/MessageWire.h"
#include "watch/Supervisor.h"

namespace sentor {

enum class WindowAction { None, Close, ShowProjectPath, ReportStatus, ReportStatusJson };

// The form of the status a ReportStatus action asks for.
StatusFormat ReportFormat(WindowAction action);

// The receiving buffer of an announcement holds 260 UTF-16 units with the terminator (MAX_PATH).
constexpr std::size_t kMaxAnnouncedPathUnits = 259;

enum class PathRefusal {
  None,
  Missing,      // no bytes delivered at all
  InvalidText,  // not valid UTF-8 (UTF-16 on Windows)
  TooLong,      // more than kMaxAnnouncedPathUnits UTF-16 units before the terminator
};

struct AnnouncedPath {
  PathRefusal refusal = PathRefusal::None;
  std::string text;  // UTF-8; valid when refusal is None
};

// The announced directory from the delivered bytes: the text up to the first NUL, or all of it
// when none was delivered. An empty text (a lone NUL) is a valid, empty directory.
AnnouncedPath ParseAnnouncedPathUtf8(std::string_view delivered);
// The same from UTF-16 units (WM_COPYDATA on Windows: lpData with cbData / 2 units).
AnnouncedPath ParseAnnouncedPathUtf16(std::u16string_view delivered);

class InboundSignals {
 public:
  explicit InboundSignals(Supervisor& supervisor) : s_(supervisor) {}
  InboundSignals(const InboundSignals&) = delete;
  InboundSignals& operator=(const InboundSignals&) = delete;

  // WM_COPYDATA. Only dwData 123 does anything.
  WindowAction OnCopyData(std::uint64_t dwData, std::string_view utf8Bytes);
  WindowAction OnCopyDataUtf16(std::uint64_t dwData, std::u16string_view units);
  WindowAction OnWatchdogClose();
  WindowAction OnWatchdogAlive(std::uint64_t wParam);
  WindowAction OnWatchdogWebAlive();
  // wParam: a StatusFormat; any other value asks for text.
  WindowAction OnWatchdogStatus(std::uint64_t wParam);

  // One message off the wire; other message numbers are ignored, as a window ignores them.
  WindowAction Dispatch(const WireMessage& m);
  // One whole datagram from a sender that passed the transport's checks.
  WindowAction OnDatagram(std::string_view bytes);

  // Datagrams a transport throws away. Each kind is logged at most once a minute, with the
  // number left unlogged since its last line, so a flood neither fills the log nor slows the
  // window.
  void OnForeignSender(std::uint32_t uid);
  void OnOversized();
  void OnMalformed(WireError error);
  // A status reply that could not be delivered: counted, never logged, as a flood of requests
  // must not fill the log.
  void OnReplyDropped();

  // Something the transport must tell the operator, said once by the transport.
  void OnTransportNotice(std::string_view text, int isError);
  // The transport has no socket for the inbound messages, and why (the path it tries, the
  // system's reason): logged as an error and shown in the status until OnInboundUp.
  void OnInboundDown(std::string_view reason);
  // The socket is there again at `path`: logged once after OnInboundDown.
  void OnInboundUp(std::string_view path);

 private:
  struct Limiter {
    bool logged = false;
    Tick last = 0;
    std::uint32_t suppressed = 0;
  };
  void LogLimited(Limiter& limiter, std::string message, int isError);
  WindowAction AcceptProjectPath(const std::string& path);
  void RefuseProjectPath(PathRefusal refusal);

  Supervisor& s_;
  Limiter foreign_;
  Limiter oversized_;
  Limiter malformed_;
  Limiter refused_;
};

}  // namespace sentor
