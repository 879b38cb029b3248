#pragma once
// The dialog logic's only way to its window: controls addressed by their template id. The Qt,
// Win32, headless and test hosts each implement it. Text is UTF-8.
#include <cstdint>
#include <string>

namespace sentor {

// The caption of Sentor's message boxes. Never the window's own title: the runtime finds the
// window by its title alone, and would send its alive messages and project announcements to a
// box that carried it.
inline constexpr const char* kMessageBoxCaption = "Sentor 알림";

class DialogView {
 public:
  virtual ~DialogView() = default;

  // Window text of a control (SetWindowText / GetWindowText); also a button's caption.
  virtual void SetText(int id, const std::string& text) = 0;
  virtual std::string GetText(int id) = 0;

  // Check box state (BM_SETCHECK / BM_GETCHECK).
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool GetCheck(int id) = 0;

  // EnableWindow.
  virtual void Enable(int id, bool enabled) = 0;

  // Drop-down list: CB_ADDSTRING, CB_SETCURSEL, CB_GETCURSEL (-1 when nothing is selected).
  // The dialog adds the mode list's two entries itself at initialisation, so a host's window
  // starts with an empty list.
  virtual void ComboAddString(int id, const std::string& text) = 0;
  virtual void ComboSetCurSel(int id, int index) = 0;
  virtual int ComboGetCurSel(int id) = 0;

  // Up-down control range (UDM_SETRANGE): the arrows stop at these bounds; what is typed into
  // the buddy edit is not limited by them.
  virtual void SetUpDownRange(int id, int lower, int upper) = 0;

  // Keyboard focus to a control.
  virtual void SetFocus(int id) = 0;

  // A modal message box over the window (a refused field, a failed save), captioned
  // kMessageBoxCaption. Returns when dismissed.
  virtual void ShowMessageBox(const std::string& text) = 0;

  // The window's big and small icon, from the icon resource `resourceId`.
  virtual void SetIcon(int resourceId, bool big) = 0;

  // Starts (or restarts) a periodic timer on the window; each period calls the dialog's OnTimer
  // with `timerId` on the window's thread.
  virtual void StartTimer(int timerId, std::uint32_t periodMs) = 0;

  // Queues a close request (PostMessage WM_CLOSE): the dialog's OnClose runs later on the
  // window's thread, never inside the caller.
  virtual void PostClose() = 0;

  // Ends the modal run with `result` (EndDialog); the window goes away after the handler returns.
  virtual void EndDialog(int result) = 0;
};

}  // namespace sentor
