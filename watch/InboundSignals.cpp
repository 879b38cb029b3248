#include "watch/InboundSignals.h"

#include <utility>

#include "log/LogTexts.h"
#include "text/OneLine.h"
#include "text/Utf.h"

namespace sentor {
namespace {

constexpr Tick kDropLogIntervalMs = 60'000;

AnnouncedPath Refused(PathRefusal why) { return {why, {}}; }

// A directory name holds no control character: none can stand in a Windows name, and on Linux one
// in a path is a sender's trick rather than a name. Everything else is the name as it is, the
// marks of right-to-left text (U+200E, U+200F) in a Hebrew or Arabic folder name included: only
// where the path is quoted in a log line is it cleaned, as every quoted name is (OneLine).
bool ValidPathCharacter(const DecodedChar& c) { return c.valid && !IsControlCharacter(c.codePoint); }

}  // namespace

AnnouncedPath ParseAnnouncedPathUtf8(std::string_view delivered) {
  if (delivered.empty()) return Refused(PathRefusal::Missing);
  const std::string_view text = delivered.substr(0, delivered.find('\0'));
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = DecodeUtf8(text, i);
    if (!ValidPathCharacter(c)) return Refused(PathRefusal::InvalidText);
    units += Utf16Units(c.codePoint);
    i += c.size;
  }
  if (units > kMaxAnnouncedPathUnits) return Refused(PathRefusal::TooLong);
  return {PathRefusal::None, std::string(text)};
}

AnnouncedPath ParseAnnouncedPathUtf16(std::u16string_view delivered) {
  if (delivered.empty()) return Refused(PathRefusal::Missing);
  const std::u16string_view text = delivered.substr(0, delivered.find(u'\0'));
  std::string utf8;
  utf8.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = DecodeUtf16(text, i);
    if (!ValidPathCharacter(c)) return Refused(PathRefusal::InvalidText);
    AppendUtf8(utf8, c.codePoint);
    i += c.size;
  }
  if (text.size() > kMaxAnnouncedPathUnits) return Refused(PathRefusal::TooLong);
  return {PathRefusal::None, std::move(utf8)};
}

WindowAction InboundSignals::OnCopyData(std::uint64_t dwData, std::string_view utf8Bytes) {
  if (dwData != COPYDATA_PROJECT_PATH) return WindowAction::None;
  AnnouncedPath path = ParseAnnouncedPathUtf8(utf8Bytes);
  if (path.refusal != PathRefusal::None) {
    RefuseProjectPath(path.refusal);
    return WindowAction::None;
  }
  return AcceptProjectPath(path.text);
}

WindowAction InboundSignals::OnCopyDataUtf16(std::uint64_t dwData, std::u16string_view units) {
  if (dwData != COPYDATA_PROJECT_PATH) return WindowAction::None;
  AnnouncedPath path = ParseAnnouncedPathUtf16(units);
  if (path.refusal != PathRefusal::None) {
    RefuseProjectPath(path.refusal);
    return WindowAction::None;
  }
  return AcceptProjectPath(path.text);
}

WindowAction InboundSignals::AcceptProjectPath(const std::string& path) {
  SupervisionState& st = s_.state;
  {
    std::lock_guard hold(st.m_csState);
    st.m_strProjectPath = path;
  }
  st.ResetWatchTimers();
  st.ClearSeenDumps();
  // Records the dumps already there, so that only dumps written from now on count as new.
  s_.ScanDumpFiles(0);
  // The window's thread is the only writer of the path, so it reads it without the lock.
  const std::string message = ComposeLog(
      st.m_bPause.load() != 0 ? LogId::ProjectPathPaused : LogId::ProjectPathWatching,
      {OneLine(st.m_strProjectPath)});
  s_.WriteLog(message, 0);
  return WindowAction::ShowProjectPath;
}

void InboundSignals::RefuseProjectPath(PathRefusal refusal) {
  const char* why = refusal == PathRefusal::TooLong       ? "259자 초과"
                    : refusal == PathRefusal::InvalidText ? "잘못된 문자열"
                                                          : "경로 없음";
  LogLimited(refused_, ComposeLog(LogId::ProjectPathRefused, {why}), 0);
}

WindowAction InboundSignals::OnWatchdogClose() { return WindowAction::Close; }

WindowAction InboundSignals::OnWatchdogAlive(std::uint64_t wParam) {
  s_.state.m_nAliveSignal.store(wParam == 0 ? 1 : -1);
  return WindowAction::None;
}

WindowAction InboundSignals::OnWatchdogWebAlive() {
  s_.state.m_bWebAlive.store(1);
  return WindowAction::None;
}

WindowAction InboundSignals::OnWatchdogStatus(std::uint64_t wParam) {
  return wParam == static_cast<std::uint64_t>(StatusFormat::Json) ? WindowAction::ReportStatusJson
                                                                  : WindowAction::ReportStatus;
}

StatusFormat ReportFormat(WindowAction action) {
  return action == WindowAction::ReportStatusJson ? StatusFormat::Json : StatusFormat::Text;
}

WindowAction InboundSignals::Dispatch(const WireMessage& m) {
  switch (m.message) {
    case MSG_COPYDATA: return OnCopyData(m.dwData, m.payload);
    case WM_WATCHDOG_CLOSE: return OnWatchdogClose();
    case WM_WATCHDOG_ALIVE: return OnWatchdogAlive(m.wParam);
    case WM_WATCHDOG_WEB_ALIVE: return OnWatchdogWebAlive();
    case WM_WATCHDOG_STATUS: return OnWatchdogStatus(m.wParam);
    default: return WindowAction::None;
  }
}

WindowAction InboundSignals::OnDatagram(std::string_view bytes) {
  const DecodedMessage decoded = DecodeMessage(bytes);
  if (decoded.error == WireError::TooLarge) {
    OnOversized();
    return WindowAction::None;
  }
  if (decoded.error != WireError::None) {
    OnMalformed(decoded.error);
    return WindowAction::None;
  }
  return Dispatch(decoded.message);
}

void InboundSignals::OnForeignSender(std::uint32_t uid) {
  LogLimited(foreign_, ComposeLog(LogId::ForeignSender, {std::to_string(uid)}), 1);
}

void InboundSignals::OnOversized() {
  LogLimited(oversized_, ComposeLog(LogId::MessageTooLarge, {std::to_string(kWireMaxDatagram)}), 0);
}

void InboundSignals::OnMalformed(WireError error) {
  LogLimited(malformed_, ComposeLog(LogId::MessageMalformed, {DescribeWireError(error)}), 0);
}

void InboundSignals::OnReplyDropped() { s_.state.m_counters.repliesDropped.fetch_add(1); }

// The notice quotes a path from the environment, which may hold anything.
void InboundSignals::OnTransportNotice(std::string_view text, int isError) {
  s_.WriteLog(OneLine(text), isError);
}

void InboundSignals::OnInboundDown(std::string_view reason) {
  s_.state.m_counters.inboundSocketUp.store(0);
  {
    std::lock_guard hold(s_.state.m_csState);
    s_.state.m_strInboundDown = OneLine(reason);
  }
  s_.WriteLog(ComposeLog(LogId::SocketMissing, {OneLine(reason)}), 1);
}

void InboundSignals::OnInboundUp(std::string_view path) {
  s_.state.m_counters.inboundSocketUp.store(1);
  {
    std::lock_guard hold(s_.state.m_csState);
    s_.state.m_strInboundDown.clear();
  }
  s_.WriteLog(ComposeLog(LogId::SocketReopened, {OneLine(path)}), 0);
}

void InboundSignals::LogLimited(Limiter& limiter, std::string message, int isError) {
  // Every refusal goes through here, logged or not.
  s_.state.m_counters.messagesRefused.fetch_add(1);
  const Tick now = s_.platform.clock.GetTickCount();
  if (limiter.logged && TickDiff(now, limiter.last) < kDropLogIntervalMs) {
    ++limiter.suppressed;
    return;
  }
  if (limiter.suppressed != 0) {
    message += ComposeLog(kLogHeldBackFormat, {std::to_string(limiter.suppressed)});
  }
  limiter = {true, now, 0};
  s_.WriteLog(message, isError);
}

}  // namespace sentor
