#include "programs/qt/KeyFilter.h"

#include <QDialog>
#include <QKeyEvent>

namespace sentor {
namespace {

// The Windows virtual key of the keys the dialog looks at; 0 for the rest.
std::uint32_t VirtualKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Help: return kVkHelp;
    case Qt::Key_F1: return kVkF1;
    case Qt::Key_F4: return kVkF4;
    default: return 0;
  }
}

// A control of `window`, or the drop-down list of one; a message box it owns is not.
bool Within(QObject* watched, QWidget* window) {
  for (auto* w = qobject_cast<QWidget*>(watched); w != nullptr; w = w->parentWidget()) {
    if (w == window) return true;
    if (qobject_cast<QDialog*>(w) != nullptr) return false;
  }
  return false;
}

}  // namespace

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !Within(watched, window_)) {
    return QObject::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool alt = key->modifiers() & Qt::AltModifier;
  const std::uint32_t vk = VirtualKey(key->key());
  if (dlg_.PreTranslateMessage({alt ? kWmSysKeyDown : kWmKeyDown, vk})) return true;
  // A dialog's system menu closes it on Alt+F4; without a window manager nobody else would.
  if (alt && vk == kVkF4) {
    view_.PostClose();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace sentor
