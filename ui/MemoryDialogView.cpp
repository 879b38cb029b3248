/*
 * Keeps a dialog's controls in a map keyed by id and records requests to the window as plain
 * values. The constructor fills the map from the template; later calls go through control(), which
 * adds a default entry for an id it does not have. Callbacks run after the record is updated, so a
 * host that is called back already sees the new state.
 */
#include "ui/MemoryDialogView.h"

#include "ui/DialogTemplate.h"

namespace sentor {

MemoryDialogView::MemoryDialogView() {
  for (const DialogControl& c : SentorDialogTemplate().controls) {
    // Static labels share this id, so one map entry could not hold them separately.
    if (c.id == IDC_STATIC) continue;
    MemoryControl& m = controls[c.id];
    if (c.caption != nullptr) m.text = c.caption;
    m.enabled = (c.style & kStyleWsDisabled) == 0;
  }
}

void MemoryDialogView::ComboAddString(int id, const std::string& text) {
  control(id).entries.push_back(text);
}

// CB_SETCURSEL with an index outside the list clears the selection.
void MemoryDialogView::ComboSetCurSel(int id, int index) {
  MemoryControl& c = control(id);
  // With two entries, 0 and 1 are kept, while 2 or -1 gives -1.
  c.curSel = (index >= 0 && index < static_cast<int>(c.entries.size())) ? index : -1;
}

void MemoryDialogView::SetUpDownRange(int id, int lower, int upper) {
  MemoryControl& c = control(id);
  c.lower = lower;
  c.upper = upper;
}

void MemoryDialogView::ShowMessageBox(const std::string& text) {
  messageBoxes.push_back(text);
  if (onMessageBox) onMessageBox(text);
}

void MemoryDialogView::SetIcon(int resourceId, bool big) { icons.emplace_back(resourceId, big); }

void MemoryDialogView::PostClose() {
  ++closesPosted;
  if (onPostClose) onPostClose();
}

void MemoryDialogView::EndDialog(int result) {
  ended = true;
  endResult = result;
  if (onEndDialog) onEndDialog(result);
}

}  // namespace sentor
