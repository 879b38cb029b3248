#include "ui/SentorDlg.h"

#include <memory>
#include <mutex>
#include <utility>

#include "log/LogTexts.h"
#include "text/OneLine.h"
#include "ui/DataExchange.h"
#include "ui/DialogTemplate.h"
#include "ui/StatusFormats.h"
#include "watch/WorkerThread.h"

namespace sentor {
namespace {

std::function<void()> StartWorkerThread(Supervisor& supervisor) {
  auto worker = std::make_shared<WorkerThread>(supervisor);
  return [worker] { worker->Stop(); };
}

// The up-down ranges: the arrows stop here, while typing is checked by the data exchange.
constexpr int kTimeoutSpinLower = 1, kTimeoutSpinUpper = 32767;
constexpr int kThresholdSpinLower = 10, kThresholdSpinUpper = 99;
// The data exchange's ranges.
constexpr int kTimeoutMin = 0, kTimeoutMax = 32767;
constexpr int kThresholdMin = 10, kThresholdMax = 99;

}  // namespace

std::string SaveFailedLine(const std::string& path, const std::string& values) {
  return ComposeLog(LogId::SettingsSaveFailed, {OneLine(path), values});
}

std::string SaveFailedMessage(const std::string& path) {
  return "설정값을 파일에 저장하지 못했습니다.\n" + path +
         "\n\n변경한 설정값은 이번 실행에만 적용됩니다.";
}

CSentorDlg::CSentorDlg(Platform& platform)
    : supervisor_(platform), startWorker_(StartWorkerThread) {}

// A dialog destroyed without its close sequence still stops the worker before the state goes.
CSentorDlg::~CSentorDlg() {
  if (stopWorker_) stopWorker_();
}

void CSentorDlg::SetServiceNotifier(ServiceNotifier& notifier) {
  notifier_ = &notifier;
  serviceWatchdog_ = ServiceWatchdog(notifier.WatchdogIntervalMs());
}

bool CSentorDlg::OnInitDialog() {
  DialogView& v = *view_;
  for (const char* entry : SentorDialogTemplate().modeEntries) v.ComboAddString(IDC_MODE, entry);
  UpdateData(false);
  v.SetIcon(IDR_MAINFRAME, true);
  v.SetIcon(IDR_MAINFRAME, false);
  v.SetUpDownRange(IDC_TIMEOUT_SPIN, kTimeoutSpinLower, kTimeoutSpinUpper);
  v.SetUpDownRange(IDC_THRESHOLD_SPIN, kThresholdSpinLower, kThresholdSpinUpper);
  v.ComboSetCurSel(IDC_MODE, state().m_nEnable != 0 ? 1 : 0);
  state().ResetDelayStats();
  state().ResetWatchTimers();
  EnableThresholdControls();
  v.StartTimer(TIMER_STATUS, 1000);
  if (startWorker_) stopWorker_ = startWorker_(supervisor_);
  return true;
}

bool CSentorDlg::ReadInt(int id, int minValue, int maxValue, int& out) {
  const std::optional<int> value = ParseDialogInt(view_->GetText(id));
  if (!value) {
    view_->ShowMessageBox(NotAnIntegerMessage());
  } else if (*value < minValue || *value > maxValue) {
    view_->ShowMessageBox(OutOfRangeMessage(minValue, maxValue));
  } else {
    out = *value;
    return true;
  }
  view_->SetFocus(id);
  return false;
}

// Every field is checked before any member changes: a refused Save leaves the worker on the
// values it had, rather than on half-read ones that were neither written nor logged.
bool CSentorDlg::UpdateData(bool saveAndValidate) {
  DialogView& v = *view_;
  SupervisionState& s = state();
  if (!saveAndValidate) {
    v.SetText(IDC_INSTALL_PATH, s.m_strInstallPath);
    v.SetText(IDC_PROJECT_PATH, s.m_strProjectPath);
    v.SetText(IDC_TIMEOUT, std::to_string(s.m_nTimeout));
    v.SetCheck(IDC_MEMORY_CHECK, s.m_bMemoryCheck.load() != 0);
    v.SetText(IDC_THRESHOLD, std::to_string(s.m_nMemThreshold.load()));
    return true;
  }
  int timeout = 0;
  int threshold = 0;
  if (!ReadInt(IDC_TIMEOUT, kTimeoutMin, kTimeoutMax, timeout)) return false;
  const int memoryCheck = v.GetCheck(IDC_MEMORY_CHECK) ? 1 : 0;
  if (!ReadInt(IDC_THRESHOLD, kThresholdMin, kThresholdMax, threshold)) return false;
  // The two path controls only show their paths and are never read back: a toolkit's text
  // control may not give a path's bytes back unchanged (bytes that are not UTF-8 above all).
  {
    std::lock_guard hold(s.m_csState);
    s.m_nTimeout = timeout;
  }
  s.m_bMemoryCheck.store(memoryCheck);
  s.m_nMemThreshold.store(threshold);
  return true;
}

void CSentorDlg::OnCommand(int id) {
  switch (id) {
    case IDC_PAUSE: OnBnClickedPause(); break;
    case IDC_MEMORY_CHECK: OnBnClickedMemoryCheck(); break;
    case IDC_SAVE: OnBnClickedSave(); break;
    default: break;
  }
}

void CSentorDlg::OnBnClickedPause() {
  SupervisionState& s = state();
  if (s.m_bPause.load() != 0) {
    view_->SetText(IDC_PAUSE, "일시정지");
    s.SetRunState(RUN_WATCHING);
    s.ResetWatchTimers();
    s.m_bPause.store(0);
    WriteLog(LogFormat(LogId::WatchResumed), 0);
  } else {
    s.m_bPause.store(1);
    view_->SetText(IDC_PAUSE, "감시시작");
    s.SetRunState(RUN_STOPPED);
    s.SetFaultCode(FAULT_NONE);
    s.m_nRestartCount.store(0);
    WriteLog(LogFormat(LogId::WatchPaused), 0);
  }
}

void CSentorDlg::EnableThresholdControls() {
  const bool ticked = view_->GetCheck(IDC_MEMORY_CHECK);
  view_->Enable(IDC_THRESHOLD, ticked);
  view_->Enable(IDC_THRESHOLD_SPIN, ticked);
}

// Supervision keeps the saved Memory Check until the operator saves.
void CSentorDlg::OnBnClickedMemoryCheck() { EnableThresholdControls(); }

void CSentorDlg::OnBnClickedSave() {
  if (!UpdateData(true)) return;
  SupervisionState& s = state();
  s.m_nEnable = view_->ComboGetCurSel(IDC_MODE) != 0 ? 1 : 0;
  const std::string path = s.m_strInstallPath + supervisor_.platform.files.Separator() + "VoranX.ini";
  const int timeout = s.m_nTimeout;  // the window's thread is its only writer
  const int memoryCheck = s.m_bMemoryCheck.load();
  const int threshold = s.m_nMemThreshold.load();
  ProfileStore& profile = supervisor_.platform.profile;
  const std::pair<const char*, int> keys[] = {
      {"Enable", s.m_nEnable}, {"Timeout", timeout}, {"Memory Check", memoryCheck},
      {"Memory Threshold", threshold}};
  bool written = true;
  // Every key is tried even after one has failed: the file comes as close to the window as it can.
  for (const auto& [key, value] : keys) {
    if (!profile.WriteProfileString("WATCHDOG", key, std::to_string(value), path)) written = false;
  }
  const std::string values = "Enable=" + std::to_string(s.m_nEnable) +
                             ", Timeout=" + std::to_string(timeout) +
                             ", Memory Check=" + std::to_string(memoryCheck) +
                             ", Threshold=" + std::to_string(threshold);
  if (written) {
    WriteLog(ComposeLog(LogId::SettingsSaved, {values}), 0);
    return;
  }
  // The values already govern the supervision; only the file lacks them.
  WriteLog(SaveFailedLine(path, values), 1);
  view_->ShowMessageBox(SaveFailedMessage(path));
}

bool CSentorDlg::PreTranslateMessage(const DialogMessage& msg) {
  if (msg.message != kWmKeyDown) return false;
  switch (msg.wParam) {
    case kVkReturn:
    case kVkEscape:
    case kVkHelp:
    case kVkF1:
      return true;
    default:
      return false;
  }
}

void CSentorDlg::OnClose() {
  if (closed_) return;
  closed_ = true;
  closing_ = true;
  if (notifier_ != nullptr) notifier_->Notify(kServiceStopping);
  if (stopWorker_) {
    stopWorker_();
    stopWorker_ = nullptr;
  }
  state().ClearSeenDumps();
  if (view_ != nullptr) view_->EndDialog(kIdCancel);
}

void CSentorDlg::OnCopyData(std::uint64_t dwData, std::u16string_view units) {
  DoWindowAction(inbound_.OnCopyDataUtf16(dwData, units));
}

void CSentorDlg::OnWatchdogClose() { DoWindowAction(inbound_.OnWatchdogClose()); }

void CSentorDlg::OnWatchdogAlive(std::uint64_t wParam) {
  DoWindowAction(inbound_.OnWatchdogAlive(wParam));
}

void CSentorDlg::OnWatchdogWebAlive() { DoWindowAction(inbound_.OnWatchdogWebAlive()); }

void CSentorDlg::DoWindowAction(WindowAction action) {
  if (closed_ || view_ == nullptr) return;
  switch (action) {
    case WindowAction::Close:
      closing_ = true;
      view_->PostClose();
      break;
    case WindowAction::ShowProjectPath:
      // The window's thread is the only writer of the project path, so it reads it unlocked.
      view_->SetText(IDC_PROJECT_PATH, state().m_strProjectPath);
      break;
    case WindowAction::ReportStatus:
    case WindowAction::ReportStatusJson:
    case WindowAction::None:
      break;
  }
}

std::string CSentorDlg::StatusReport(StatusFormat format) {
  StatusSnapshot snapshot = TakeStatusSnapshot(supervisor_, refresh_.lastMemory());
  if (closing_) snapshot.runState = RUN_STOPPED;
  return format == StatusFormat::Json ? FormatStatusJson(snapshot) : FormatStatusText(snapshot);
}

void CSentorDlg::OnTimer(int nIDEvent) {
  if (nIDEvent != TIMER_STATUS || closed_) return;
  refresh_.Run(*view_);
  if (metrics_.enabled()) metrics_.Update(TakeStatusSnapshot(supervisor_, refresh_.lastMemory()));
  if (notifier_ == nullptr) return;
  // A close request's grace may hold one pass for seconds: its steps count as work too.
  const std::uint64_t progress = state().m_nPassCount.load() + state().m_nWorkerSteps.load();
  std::string notice = serviceWatchdog_.Check(progress, CurrentStatusLine(state()));
  if (!notice.empty()) notifier_->Notify(std::move(notice));
}

}  // namespace sentor
