#pragma once
// programs/qt: the main window as a Qt widget, laid out from the dialog template, and the dialog's
// view. Everything here runs on the GUI thread, which is the dialog's window thread.
#include <QWidget>
#include <functional>
#include <map>

#include "ui/DialogUnits.h"
#include "ui/DialogView.h"
#include "ui/SentorDlg.h"

class QTimer;

namespace sentor {

// The window's icon (resource 128).
QIcon SentorIcon();

class SentorWindow : public QWidget, public DialogView {
 public:
  // Builds the controls; the dialog is initialised by the caller (SetView, OnInitDialog).
  explicit SentorWindow(CSentorDlg& dlg, QWidget* parent = nullptr);
  ~SentorWindow() override;

  // The control with a template id; nullptr for unknown ids.
  QWidget* control(int id) const;
  DialogBaseUnits baseUnits() const { return base_; }
  // The focus to the first enabled control in tab order, as a dialog does when its
  // initialisation asks for it.
  void SetInitialFocus();
  // Called once the dialog has ended, with its result.
  void setOnEnd(std::function<void(int)> onEnd) { onEnd_ = std::move(onEnd); }

  // DialogView.
  void SetText(int id, const std::string& text) override;
  std::string GetText(int id) override;
  void SetCheck(int id, bool checked) override;
  bool GetCheck(int id) override;
  void Enable(int id, bool enabled) override;
  void ComboAddString(int id, const std::string& text) override;
  void ComboSetCurSel(int id, int index) override;
  int ComboGetCurSel(int id) override;
  void SetUpDownRange(int id, int lower, int upper) override;
  void SetFocus(int id) override;
  void ShowMessageBox(const std::string& text) override;
  void SetIcon(int resourceId, bool big) override;
  void StartTimer(int timerId, std::uint32_t periodMs) override;
  void PostClose() override;
  void EndDialog(int result) override;

 protected:
  // The close box and the window manager's close (Alt+F4) run the dialog's close sequence.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();

  CSentorDlg& dlg_;
  DialogBaseUnits base_;
  std::map<int, QWidget*> controls_;
  std::map<int, QTimer*> timers_;
  std::function<void(int)> onEnd_;
};

}  // namespace sentor
