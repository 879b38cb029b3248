#pragma once
// Every line Sentor writes to its daily log, in one table: the writers compose their messages
// from it and sentor-report reads the files back with it, so the two cannot drift apart.
// A format holds its values as "{}"; a value is whatever the writer puts there (a number, a path,
// a reason), never checked by the reader. To add a line, add an id and its row.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace sentor {

enum class LogId : int {
  // Start-up and close
  SentorStarted,
  SentorEnded,
  // The operator's commands
  WatchResumed,
  WatchPaused,
  SettingsSaved,
  SettingsSaveFailed,
  // The memory figures of the status refresh
  OwnMemoryOverrun,
  MemoryFigures,
  // The metrics file
  MetricsWriteFailed,
  MetricsWriteResumed,
  MetricsRefused,
  // Messages from the supervised programs
  ProjectPathPaused,
  ProjectPathWatching,
  ProjectPathRefused,
  ForeignSender,
  MessageTooLarge,
  MessageMalformed,
  SocketMissing,
  SocketRecreated,
  SocketReopened,
  RuntimeFolderFallback,
  // Crash dumps found
  DumpInProject,
  DumpInInstall,
  // The supervision loop
  ProcessListUnreadable,
  RuntimeVanished,
  RuntimeAdopted,
  NotOursUser,
  NotOursImage,
  Launch,
  LastLaunch,
  LaunchRefused,
  KilledHung,
  KilledNoWindow,
  KilledDump,
  KilledMemory,
  FirstAlive,
  KilledDumpNotice,
  KilledAliveSilent,
  FirstWebAlive,
  KilledWebSilent,
  WindowUnchecked,
  PopupPaused,
  PopupRemoved,
  PopupNotRemoved,
  PopupOther,
  PopupNoTitle,
  PopupNoWindow,
  // Evidence taken before a kill
  EvidenceSaved,
  EvidencePartial,
  EvidenceFailed,
  EvidenceSkipped,
  // Launching again after the launch budget (--backoff=)
  BackoffWait,
  BackoffNewBudget,
  // A close request before the kill (--close-grace=)
  CloseEndedItself,
  CloseGraceOver,
  CloseNotAsked,
  Count
};

struct LogText {
  LogId id;
  int isError;         // the level the writer gives it: 1 "오류", 0 "보고"
  std::string_view format;
};

inline constexpr std::string_view kLogValue = "{}";

inline constexpr LogText kLogTexts[] = {
    {LogId::SentorStarted, 0,
     "VORAN Watch-Dog 모듈 실행  됨. (Enable={}, Timeout={}, Memory Check={}, Threshold={})"},
    {LogId::SentorEnded, 0, "VORAN Watch-Dog 모듈  종료 됨."},
    {LogId::WatchResumed, 0, "VORAN Watch-Dog 감시 재시작 ('감시시작' 버튼 입력)"},
    {LogId::WatchPaused, 0, "VORAN Watch-Dog 일시 정지 ('일시정지' 버튼 입력)"},
    {LogId::SettingsSaved, 0, "VORAN Watch-Dog 모듈 설정값 변경 : {}"},
    {LogId::SettingsSaveFailed, 1,
     "VORAN Watch-Dog 모듈 설정값 저장 실패(파일 = {}) : {}. 이번 실행에만 적용됨"},
    {LogId::OwnMemoryOverrun, 1,
     "Sentor.exe가 너무 많은 메모리를 사용하고 있습니다.({} MB) 시스템 안정을 위하여 Sentor.exe를 "
     "종료합니다."},
    {LogId::MemoryFigures, 0,
     "시스템 메모리 사용 현황 : 사용율={}% (사용 {}MB / 전체 {}MB, Sentor 사용량 : {}MB)"},
    {LogId::MetricsWriteFailed, 1, "메트릭 파일 쓰기 실패({})"},
    {LogId::MetricsWriteResumed, 0, "메트릭 파일 쓰기 재개({})"},
    {LogId::MetricsRefused, 1, "메트릭 파일 쓰기 거부({}): {}"},
    {LogId::ProjectPathPaused, 0,
     "VORAN 실행 감지 됨(프로젝트 경로 = {}). '일시정지' 모드 유지 (감시안함)"},
    {LogId::ProjectPathWatching, 0, "VORAN 실행 감지 됨(프로젝트 경로 = {}). Watch-Dog 감시 시작"},
    {LogId::ProjectPathRefused, 0, "VORAN 프로젝트 경로 거부됨({}). 프로젝트 경로 유지"},
    {LogId::ForeignSender, 1, "다른 사용자(uid {})의 메시지 무시됨"},
    {LogId::MessageTooLarge, 0, "크기 초과 메시지 무시됨(최대 {} 바이트)"},
    {LogId::MessageMalformed, 0, "잘못된 형식의 메시지 무시됨({})"},
    // The inbound messages without a socket, with the reason (technical, as the system gives it).
    {LogId::SocketMissing, 1,
     "메시지 소켓 없음({}). 수신 메시지(Alive, dump 알림, 상태 요청)를 받을 수 없음. 매초 다시 시도합니다."},
    {LogId::SocketRecreated, 0, "메시지 소켓 파일이 지워지거나 바뀌어 다시 만듦({})"},
    {LogId::SocketReopened, 0, "메시지 소켓 다시 열림({})"},
    // A private folder in /tmp that another user made first: the socket and the lock go elsewhere.
    {LogId::RuntimeFolderFallback, 0, "메시지 소켓 폴더 {} 사용 불가({}). 대신 {} 사용"},
    {LogId::DumpInProject, 0, "VORAN 프로젝트 경로에서 DUMP 파일 검출됨({})."},
    {LogId::DumpInInstall, 0, "VORAN 설치 경로에서 DUMP 파일 검출됨({})."},
    {LogId::ProcessListUnreadable, 1, "시스템 메모리 부족이 의심됩니다."},
    {LogId::RuntimeVanished, 0, "VORAN 종료 감지됨"},
    // A runtime Sentor did not launch (one running before Sentor started, or started by hand),
    // taken for supervision.
    {LogId::RuntimeAdopted, 0, "실행 중인 VORAN 감시 시작(pid {})"},
    // A process under the name of the installation's program that is not the installation's:
    // left alone, said once while it runs.
    {LogId::NotOursUser, 0, "다른 사용자(uid {})의 {} 무시됨(pid {}). 감시하거나 종료하지 않습니다."},
    {LogId::NotOursImage, 0,
     "이 설치 경로의 것이 아닌 {} 무시됨(pid {}, 실행 파일 = {}). 감시하거나 종료하지 않습니다."},
    {LogId::Launch, 0, "지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 시도 ({}회 째)"},
    {LogId::LastLaunch, 0,
     "지정된 시간 이상 VORAN 종료 상태임. VORAN 자동 실행 마지막 시도 (무한 재실행 상황)"},
    // Said once per run of refused launches, with the system's reason; a launch that succeeds
    // ends the run.
    {LogId::LaunchRefused, 1, "VORAN 자동 실행 실패({}). 실행될 때까지 다시 알리지 않습니다."},
    {LogId::KilledHung, 1, "VORAN 무응답 감지 : 강제 종료 시도"},
    {LogId::KilledNoWindow, 1, "VORAN 실행환경 이상 상태 감지 : 강제 종료 시도"},
    {LogId::KilledDump, 1, "새 DUMP 파일 생성 감지 : 강제 종료 시도"},
    {LogId::KilledMemory, 1, "시스템 메모리 사용량({}%) 한도({}%) 초과 : 강제 종료 시도"},
    {LogId::FirstAlive, 0,
     "VoranX.exe의 첫 Alive 메시지가 수신되었습니다. 수신 간격 감시(1분 이내 다음 alive 메시지가 "
     "수신되어야 함.)를 시작합니다."},
    {LogId::KilledDumpNotice, 1,
     "VoranX.exe 가 dump 자료를 생성하였습니다. VoranX.exe를 강제 종료시킵니다."},
    {LogId::KilledAliveSilent, 1,
     "1분 이상 Alive 메시지가 VoranX.exe로 부터 수신되지 않습니다. : 강제 종료 시도"},
    {LogId::FirstWebAlive, 0,
     "WebServer.exe로 부터 첫 Alive 메시지가 수신되었습니다. 수신 간격 감시(10초 이내 다음 alive "
     "메시지가 수신되어야 함.)를 시작합니다."},
    {LogId::KilledWebSilent, 1,
     "10초 이상 Alive 메시지가 WebServer.exe로 부터 수신되지 않습니다. : 강제 종료 시도"},
    // Said once per appearance of the runtime when its window cannot be probed (an X11 window
    // without _NET_WM_PING, or no display): the hang and no-window rules then stand aside.
    {LogId::WindowUnchecked, 0,
     "VORAN 창의 응답 여부를 확인할 수 없습니다({}). 무응답 및 창 없음 감시를 하지 않습니다."},
    {LogId::PopupPaused, 1,
     "<Windows 문제 보고> 메시지 창이 열려 있음을 감지하였습니다. (PAUSE 모드 : 자동 제거 안함)"},
    {LogId::PopupRemoved, 1,
     "<Windows 문제 보고> 메시지 창이 열려 있음을 감지하여 이것을 강제 제거합니다."},
    {LogId::PopupNotRemoved, 1,
     "<Windows 문제 보고> 메시지 창이 열려 있음을 감지하였으나, 이것을 제거하지 못했습니다."},
    {LogId::PopupOther, 0,
     "{} 프로그램에 문제가 있어 <Windows 문제 보고> 메시지 창이 팝업되었음을 감지했습니다."},
    {LogId::PopupNoTitle, 0,
     "<Windows 문제 보고> 메시지 창이 열렸으나, 원인 프로그램을 확인할 수 없습니다."},
    {LogId::PopupNoWindow, 0,
     "<Windows 문제 보고> 메시지 창이 열렸으나, 상세한 정보를 파악할 수 없습니다."},
    {LogId::EvidenceSaved, 0, "강제 종료 전 VORAN 상태 기록 저장됨({})"},
    {LogId::EvidencePartial, 1, "강제 종료 전 VORAN 상태 기록 일부만 저장됨({} : {})"},
    {LogId::EvidenceFailed, 1, "강제 종료 전 VORAN 상태 기록 실패({})"},
    {LogId::EvidenceSkipped, 1, "강제 종료 전 VORAN 상태 기록 생략({})"},
    // The wait's length in seconds, then its number since the runtime last held.
    {LogId::BackoffWait, 0, "VORAN 자동 실행 횟수 소진. {}초 후 다시 시도합니다. ({}번째 대기)"},
    {LogId::BackoffNewBudget, 0, "VORAN 자동 실행 재개 : 다시 {}회 시도합니다. ({}번째 대기 후)"},
    // The program's image name, then the seconds it took or was given.
    {LogId::CloseEndedItself, 0, "{} 종료 요청 : {}초 안에 스스로 종료됨"},
    {LogId::CloseGraceOver, 1, "{} 종료 요청 : {}초 안에 종료되지 않아 강제 종료함"},
    // The program's image name, then why it could not be asked (no window to ask, on Windows).
    {LogId::CloseNotAsked, 1, "{} 종료 요청 불가({}) : 바로 강제 종료함"},
};

// Appended to a refusal of an inbound message that stands for others held back since the last.
inline constexpr std::string_view kLogHeldBackFormat = " - 앞서 {}건 더 무시됨";

constexpr const LogText& FindLogText(LogId id) {
  for (const LogText& t : kLogTexts)
    if (t.id == id) return t;
  return kLogTexts[0];  // unreachable while every id has its row (checked by a test)
}

constexpr std::string_view LogFormat(LogId id) { return FindLogText(id).format; }
constexpr int LogLevel(LogId id) { return FindLogText(id).isError; }

// The format with its "{}" replaced by `values` in order; missing values stay empty.
std::string ComposeLog(std::string_view format, std::initializer_list<std::string_view> values);
inline std::string ComposeLog(LogId id, std::initializer_list<std::string_view> values) {
  return ComposeLog(LogFormat(id), values);
}

// The row whose format the message fits (the one with the most fixed text when several do);
// none for a line Sentor does not write. `values`, when given, gets the text of each value of the
// row found, in order.
using LogValueSink = std::function<void(std::string_view value)>;
std::optional<LogId> MatchLog(std::string_view message, const LogValueSink& values = {});

}  // namespace sentor
