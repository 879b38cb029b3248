#pragma once
// The main window's logic, free of any toolkit. It owns the supervision object that the worker
// shares; hosts (Qt, Win32, headless, tests) show it through a view and call its handlers on the
// window's thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ServiceNotifier.h"
#include "ui/DialogView.h"
#include "ui/MetricsFile.h"
#include "ui/StatusRefresh.h"
#include "watch/InboundSignals.h"
#include "watch/ServiceWatchdog.h"
#include "watch/Supervisor.h"

namespace sentor {

// Window messages and keys the key filter looks at (Win32 values; hosts translate theirs).
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkEscape = 0x1B;
inline constexpr std::uint32_t kVkHelp = 0x2F;
inline constexpr std::uint32_t kVkF1 = 0x70;
inline constexpr std::uint32_t kVkF4 = 0x73;

// The result a dialog ends with when it is closed rather than confirmed.
inline constexpr int kIdCancel = 2;

struct DialogMessage {
  std::uint32_t message = 0;
  std::uint32_t wParam = 0;  // the virtual key for key messages
};

// Save could not write the settings file `path`: the error line (with the saved values, as the
// change line gives them) and the message box's text.
std::string SaveFailedLine(const std::string& path, const std::string& values);
std::string SaveFailedMessage(const std::string& path);

// Starts the worker on the supervision object and returns the close side of its stop handshake.
using WorkerStarter = std::function<std::function<void()>(Supervisor&)>;

class CSentorDlg {
 public:
  explicit CSentorDlg(Platform& platform);
  ~CSentorDlg();
  CSentorDlg(const CSentorDlg&) = delete;
  CSentorDlg& operator=(const CSentorDlg&) = delete;

  Supervisor& supervisor() { return supervisor_; }
  SupervisionState& state() { return supervisor_.state; }
  void WriteLog(std::string_view message, int isError) { supervisor_.WriteLog(message, isError); }

  // The host's window; set before OnInitDialog and kept until the dialog has ended.
  void SetView(DialogView& view) { view_ = &view; }
  // The service manager that started Sentor, told of supervision with each status refresh and of
  // the close sequence as it starts. Set before OnInitDialog.
  void SetServiceNotifier(ServiceNotifier& notifier);
  // Replaces the real worker thread (tests run passes themselves).
  void SetWorkerStarter(WorkerStarter start) { startWorker_ = std::move(start); }

  // Fills the controls, starts the status timer and the worker. Returns true: the host gives
  // the first control the focus.
  bool OnInitDialog();
  // false: from the members to the controls; true: back, with the range checks. On a refused
  // field the message is shown, the field has the focus, no member changes and false is returned.
  bool UpdateData(bool saveAndValidate);

  // BN_CLICKED of a control: 1005 pause, 1006 memory check, 1015 save; other ids do nothing.
  void OnCommand(int id);
  void OnBnClickedPause();
  void OnBnClickedMemoryCheck();
  void OnBnClickedSave();

  // true: the message is consumed and must not be dispatched.
  bool PreTranslateMessage(const DialogMessage& msg);

  // WM_CLOSE: stops the worker, clears the seen-dump lists and ends the dialog. Runs once.
  void OnClose();
  bool closed() const { return closed_; }
  // A close is on its way (queued, or running): from now on the status says supervision has
  // stopped, since the worker stops before the window goes.
  void CloseRequested() { closing_ = true; }

  // WM_TIMER.
  void OnTimer(int nIDEvent);

  // Test hooks: an inbound message as the window would take it. The hosts hand their messages to
  // inbound() and DoWindowAction themselves. Each stores its signal at once; a close request is
  // queued like the operator's.
  void OnCopyData(std::uint64_t dwData, std::u16string_view units);
  void OnWatchdogClose();
  void OnWatchdogAlive(std::uint64_t wParam);
  void OnWatchdogWebAlive();
  // For transports that decode messages themselves (the Linux socket).
  InboundSignals& inbound() { return inbound_; }
  // The window's share of an inbound message.
  void DoWindowAction(WindowAction action);

  // The reply to a status request, built on the window's thread.
  std::string StatusReport(StatusFormat format);
  // Where the metrics file goes (--metrics=FILE); set before OnInitDialog.
  void SetMetricsPath(std::string path) { metrics_.SetPath(std::move(path)); }
  // The program's version, as the metrics file names it; set before OnInitDialog.
  void SetVersion(std::string version) { metrics_.SetVersion(std::move(version)); }

 private:
  bool ReadInt(int id, int minValue, int maxValue, int& out);
  void EnableThresholdControls();

  Supervisor supervisor_;
  StatusRefresh refresh_{supervisor_};
  MetricsFile metrics_{supervisor_};
  InboundSignals inbound_{supervisor_};
  DialogView* view_ = nullptr;
  ServiceNotifier* notifier_ = nullptr;
  ServiceWatchdog serviceWatchdog_{0};
  WorkerStarter startWorker_;
  std::function<void()> stopWorker_;
  bool closed_ = false;
  bool closing_ = false;
};

}  // namespace sentor
