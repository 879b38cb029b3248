// One datagram of any content from the message socket, through the decoder and the handlers the
// window runs: a datagram that decodes is exactly what the encoder makes of its message; an
// announced directory is taken whole or not at all, and only as valid text that fits; the UTF-8
// and UTF-16 readers of announcements agree; every log line stays one line of UTF-8 (a directory
// holding a line break is refused, so one datagram cannot put two lines into the log).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "watch/InboundSignals.h"
#include "watch/MessageWire.h"

namespace {

using namespace sentor;

constexpr const char* kInitialProject = "/srv/plant/Line1.PRJ";

void CheckAnnouncementReaders(std::string_view payload) {
  const AnnouncedPath fromUtf8 = ParseAnnouncedPathUtf8(payload);
  if (fromUtf8.refusal == PathRefusal::None) {
    const auto cps = fuzz::DecodeUtf8(fromUtf8.text);
    FUZZ_CHECK(cps.has_value());
    const std::u16string units = fuzz::ToUtf16(*cps);
    FUZZ_CHECK(units.size() <= kMaxAnnouncedPathUnits);
    FUZZ_CHECK(fromUtf8.text.find('\0') == std::string::npos);
    const AnnouncedPath fromUtf16 = ParseAnnouncedPathUtf16(units + u'\0');
    FUZZ_CHECK(fromUtf16.refusal == PathRefusal::None && fromUtf16.text == fromUtf8.text);
  }
  // The same bytes taken as UTF-16 units, as WM_COPYDATA delivers them on Windows.
  std::u16string units;
  for (std::size_t i = 0; i + 1 < payload.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(payload[i]) |
                                   static_cast<unsigned char>(payload[i + 1]) << 8);
  const AnnouncedPath fromUtf16 = ParseAnnouncedPathUtf16(units);
  if (fromUtf16.refusal == PathRefusal::None) {
    const AnnouncedPath again = ParseAnnouncedPathUtf8(fromUtf16.text + '\0');
    FUZZ_CHECK(again.refusal == PathRefusal::None && again.text == fromUtf16.text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const DecodedMessage decoded = DecodeMessage(bytes);
  FUZZ_CHECK((decoded.error == WireError::TooLarge) == (size > kWireMaxDatagram));
  if (decoded.error == WireError::None) FUZZ_CHECK(EncodeMessage(decoded.message) == bytes);
  if (size >= kWireHeaderSize) CheckAnnouncementReaders(bytes.substr(kWireHeaderSize));

  fuzz::StillClock clock;
  fuzz::MemoryFileSystem files;
  fuzz::NoSystem system;
  fuzz::NoProcesses processes;
  fuzz::NoProfile profile;
  Platform platform{clock, files, system, processes, profile};
  Supervisor supervisor(platform);
  supervisor.state.m_strInstallPath = "/opt/voran";
  supervisor.state.m_strProjectPath = kInitialProject;
  InboundSignals inbound(supervisor);

  const WindowAction action = inbound.OnDatagram(bytes);
  const std::string& project = supervisor.state.m_strProjectPath;
  if (action == WindowAction::ShowProjectPath) {
    FUZZ_CHECK(decoded.error == WireError::None);
    FUZZ_CHECK(decoded.message.message == MSG_COPYDATA &&
               decoded.message.dwData == COPYDATA_PROJECT_PATH);
    const std::string& payload = decoded.message.payload;
    FUZZ_CHECK(project == payload.substr(0, payload.find('\0')));
  } else {
    FUZZ_CHECK(project == kInitialProject);
  }
  const int alive = supervisor.state.m_nAliveSignal.load();
  if (decoded.error == WireError::None && decoded.message.message == WM_WATCHDOG_ALIVE)
    FUZZ_CHECK(alive == (decoded.message.wParam == 0 ? 1 : -1));
  else
    FUZZ_CHECK(alive == 0);
  FUZZ_CHECK(action != WindowAction::Close ||
             (decoded.error == WireError::None && decoded.message.message == WM_WATCHDOG_CLOSE));
  const bool statusAsked =
      action == WindowAction::ReportStatus || action == WindowAction::ReportStatusJson;
  FUZZ_CHECK(statusAsked ==
             (decoded.error == WireError::None && decoded.message.message == WM_WATCHDOG_STATUS));

  FUZZ_CHECK(files.appended.size() <= 1);
  for (const std::string& line : files.appended) {
    FUZZ_CHECK(fuzz::DecodeUtf8(line).has_value());
    FUZZ_CHECK(line.find_first_of("\r\n") == line.size() - 2 && line.ends_with("\r\n"));
  }
  return 0;
}
