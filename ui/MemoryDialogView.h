#pragma once
// A window that exists only in memory: every control of the template keeps its text, check
// state, enabled state, list entries and range. The headless host runs the dialog on it, and
// tests read back what the dialog showed.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/DialogView.h"

namespace sentor {

struct MemoryControl {
  std::string text;
  bool checked = false;
  bool enabled = true;
  std::vector<std::string> entries;
  int curSel = -1;
  int lower = 0, upper = 0;
};

class MemoryDialogView : public DialogView {
 public:
  // Controls start as the template describes them: captions, and the disabled style bit.
  MemoryDialogView();

  void SetText(int id, const std::string& text) override { control(id).text = text; }
  std::string GetText(int id) override { return control(id).text; }
  void SetCheck(int id, bool checked) override { control(id).checked = checked; }
  bool GetCheck(int id) override { return control(id).checked; }
  void Enable(int id, bool enabled) override { control(id).enabled = enabled; }
  void ComboAddString(int id, const std::string& text) override;
  void ComboSetCurSel(int id, int index) override;
  int ComboGetCurSel(int id) override { return control(id).curSel; }
  void SetUpDownRange(int id, int lower, int upper) override;
  void SetFocus(int id) override { focus = id; }
  void ShowMessageBox(const std::string& text) override;
  void SetIcon(int resourceId, bool big) override;
  void StartTimer(int timerId, std::uint32_t periodMs) override { timers[timerId] = periodMs; }
  void PostClose() override;
  void EndDialog(int result) override;

  MemoryControl& control(int id) { return controls[id]; }

  std::map<int, MemoryControl> controls;
  std::map<int, std::uint32_t> timers;  // id -> period
  int focus = 0;
  std::vector<std::string> messageBoxes;
  std::vector<std::pair<int, bool>> icons;  // resource id, big
  int closesPosted = 0;
  bool ended = false;
  int endResult = 0;

  // Called by PostClose and EndDialog, so that a host can wake its loop.
  std::function<void()> onPostClose;
  std::function<void(int)> onEndDialog;
  // Called with every message box's text, so that a host can print it.
  std::function<void(const std::string&)> onMessageBox;
};

}  // namespace sentor
