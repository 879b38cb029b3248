/*
 * Puts the dialog's view interface onto Win32 calls for one window. Controls are reached by id
 * through the window given to Attach, so Attach has to come before the calls that touch them.
 * EndDialog records the end and its result and closes what may still run a loop over the window;
 * it does not destroy the window itself, and ended() and result() tell the outcome.
 */
#pragma once
// programs/win32: the dialog's controls, reached through the dialog window by control id.
#include "platform/win32/Windows.h"

#include <cstdint>
#include <string>

#include "ui/DialogView.h"

namespace sentor {

class Win32DialogView final : public DialogView {
 public:
  explicit Win32DialogView(HINSTANCE instance) : instance_(instance) {}
  ~Win32DialogView() override;
  // A copy would hold the same smallIcon_, and both destructors would destroy it.
  Win32DialogView(const Win32DialogView&) = delete;
  Win32DialogView& operator=(const Win32DialogView&) = delete;

  void Attach(HWND dialog) { dialog_ = dialog; }
  HWND dialog() const { return dialog_; }
  HICON bigIcon() const { return bigIcon_; }
  bool ended() const { return ended_; }
  int result() const { return result_; }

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

 private:
  HWND Item(int id) const { return ::GetDlgItem(dialog_, id); }

  HINSTANCE instance_;
  // Null until Attach; EndDialog tests for that and then only records the flag and the result.
  HWND dialog_ = nullptr;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  // Set by EndDialog and never cleared.
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace sentor
