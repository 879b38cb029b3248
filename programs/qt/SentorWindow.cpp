/*
 * Turns the dialog template into Qt widgets and carries calls both ways between them and the
 * dialog. The constructor measures the font, sizes the window and builds the controls, filing
 * those with an id of their own in a map; the view methods look a control up there and act only if
 * it is of a fitting kind. Clicks, timer ticks and close requests go to the dialog, which decides
 * what happens. When it ends, EndDialog stops the timers, hides the window and reports the result
 * to whoever runs the modal loop.
 */
#include "programs/qt/SentorWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <cstring>

#include "programs/qt/KeyFilter.h"
#include "programs/qt/UpDownControl.h"
#include "ui/DialogTemplate.h"

namespace sentor {
namespace {

// The dialog's strings are UTF-8 and Qt's are UTF-16, so text passes through Q on its way to a
// widget and through U on its way back.
QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }
std::string U(const QString& text) { return text.toUtf8().toStdString(); }

// The template's font is a Windows shell font; here a Korean font of the same size stands in.
QFont DialogFont(const DialogTemplate& t) {
  QFont font;
  // The first installed family wins; with none of them, the application's default font is used at
  // the template's size.
  for (const char* family : {"NanumGothic", "NanumBarunGothic", "Noto Sans CJK KR"}) {
    if (QFontDatabase::hasFamily(family)) {
      font = QFont(family);
      break;
    }
  }
  font.setPointSize(t.fontPointSize);
  return font;
}

// Takes the width of all 52 Latin letters rather than of one, since the letters of a proportional
// font differ in width.
DialogBaseUnits MeasureBaseUnits(const QFont& font) {
  const QFontMetrics fm(font);
  return BaseUnitsFromFont(fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                           fm.height());
}

QRect ToRect(const PixelRect& r) { return {r.x, r.y, r.width, r.height}; }

// StrongFocus includes Qt::TabFocus and ClickFocus does not; the tab order and SetInitialFocus
// both test that bit to find the template's tab stops.
Qt::FocusPolicy FocusFor(const DialogControl& c) {
  return (c.style & kStyleWsTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
}

}  // namespace

QIcon SentorIcon() { return QIcon(QStringLiteral(":/sentor/sentor.png")); }

SentorWindow::SentorWindow(CSentorDlg& dlg, QWidget* parent) : QWidget(parent), dlg_(dlg) {
  const DialogTemplate& t = SentorDialogTemplate();
  // The font comes first: the base units are measured from it, and the window size and every
  // control rectangle are computed from those units.
  setFont(DialogFont(t));
  base_ = MeasureBaseUnits(font());
  setWindowTitle(Q(t.title));
  // No maximize box and no sizing border.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  const PixelRect client = MapDialogRect(base_, 0, 0, t.cx, t.cy);
  setFixedSize(client.width, client.height);
  BuildControls();
  // Ahead of every widget, the combo box's list included.
  qApp->installEventFilter(new KeyFilter(dlg_, *this, this));
}

SentorWindow::~SentorWindow() = default;

// Follows the template's order, which matters twice: it becomes the tab order, and an up-down
// control attaches to the last edit built before it. The widgets are children of the window, which
// deletes them, so the map holds plain pointers.
void SentorWindow::BuildControls() {
  const DialogTemplate& t = SentorDialogTemplate();
  QWidget* previousFocusable = nullptr;
  QLineEdit* previousEdit = nullptr;
  std::vector<QWidget*> groupBoxes;
  for (const DialogControl& c : t.controls) {
    QWidget* w = nullptr;
    QRect rect = ToRect(MapDialogRect(base_, c.x, c.y, c.cx, c.cy));
    const QString caption = c.caption ? QString::fromUtf8(c.caption) : QString();
    if (std::strcmp(c.className, kClassStatic) == 0) {
      auto* label = new QLabel(caption, this);
      label->setAlignment((c.style & kStyleSsCenter) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
      if (c.exStyle & kExStyleClientEdge) label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      w = label;
    } else if (std::strcmp(c.className, kClassEdit) == 0) {
      auto* edit = new QLineEdit(this);
      edit->setReadOnly(c.style & kStyleEsReadOnly);
      if (c.style & kStyleEsCenter) edit->setAlignment(Qt::AlignCenter);
      if (c.style & kStyleEsNumber) {
        // The pattern also matches an empty text, so the field can be cleared, while a minus sign
        // cannot be typed.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
      }
      if (!(c.style & kStyleWsBorder) && (c.exStyle & kExStyleStaticEdge)) {
        edit->setFrame(false);
        edit->setStyleSheet("QLineEdit { border: 1px solid palette(mid); }");
      }
      edit->setFocusPolicy(FocusFor(c));
      previousEdit = edit;
      w = edit;
    } else if (std::strcmp(c.className, kClassButton) == 0) {
      const std::uint32_t type = c.style & kStyleBsTypeMask;
      if (type == kStyleBsGroupBox) {
        w = new QGroupBox(caption, this);
        groupBoxes.push_back(w);
      } else if (type == kStyleBsAutoCheckBox) {
        auto* box = new QCheckBox(caption, this);
        // `clicked` fires for the user but not for setChecked, so a SetCheck by the dialog does
        // not come back to it as a command.
        connect(box, &QCheckBox::clicked, this, [this, id = c.id] { dlg_.OnCommand(id); });
        w = box;
      } else {
        auto* button = new QPushButton(caption, this);
        button->setDefault(type == kStyleBsDefPushButton);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id = c.id] { dlg_.OnCommand(id); });
        w = button;
      }
      w->setFocusPolicy(FocusFor(c));
    } else if (std::strcmp(c.className, kClassComboBox) == 0) {
      auto* combo = new QComboBox(this);
      // The template's height includes the open list; the closed box is as tall as a button.
      rect.setHeight(MapDialogRect(base_, c.x, c.y, c.cx, 14).height);
      combo->setFocusPolicy(FocusFor(c));
      w = combo;
    } else if (std::strcmp(c.className, kClassUpDown) == 0 && previousEdit != nullptr) {
      // Sits inside the right edge of the edit before it, which gives up that much width.
      auto* upDown = new UpDownControl(previousEdit, this);
      QRect buddy = previousEdit->geometry();
      buddy.setWidth(buddy.width() - rect.width());
      previousEdit->setGeometry(buddy);
      rect = QRect(buddy.right() + 1, buddy.top(), rect.width(), buddy.height());
      w = upDown;
    }
    // An unknown class, or an up-down control with no edit before it, makes no widget, and
    // control() then gives nullptr for its id.
    if (w == nullptr) continue;
    w->setGeometry(rect);
    if (c.style & kStyleWsDisabled) w->setEnabled(false);
    // Controls labelled IDC_STATIC share that one id, so it could not tell them apart in the map.
    if (c.id != IDC_STATIC) controls_[c.id] = w;
    if (w->focusPolicy() & Qt::TabFocus) {
      // Links each tab stop to the one before it; labels and up-down controls keep Qt's default of
      // no focus and stay out of the chain.
      if (previousFocusable != nullptr) QWidget::setTabOrder(previousFocusable, w);
      previousFocusable = w;
    }
  }
  // A group box only frames its neighbours; below them it takes none of their clicks.
  for (QWidget* g : groupBoxes) g->lower();
}

// Belongs after OnInitDialog, because a control disabled during initialisation has to be passed
// over.
void SentorWindow::SetInitialFocus() {
  for (const DialogControl& c : SentorDialogTemplate().controls) {
    QWidget* w = control(c.id);
    if (w != nullptr && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

QWidget* SentorWindow::control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void SentorWindow::SetText(int id, const std::string& text) {
  QWidget* w = control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(Q(text));
    // Setting the text leaves the cursor at the end, which would scroll a long text such as a path
    // to its tail; this shows its beginning.
    edit->setCursorPosition(0);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(Q(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(Q(text));
  }
}

// Gives an empty string for an unknown id and for a control without a text of its own here, such
// as a combo box.
std::string SentorWindow::GetText(int id) {
  QWidget* w = control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return U(edit->text());
  if (auto* label = qobject_cast<QLabel*>(w)) return U(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return U(button->text());
  return {};
}

void SentorWindow::SetCheck(int id, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(control(id))) box->setChecked(checked);
}

bool SentorWindow::GetCheck(int id) {
  auto* box = qobject_cast<QCheckBox*>(control(id));
  return box != nullptr && box->isChecked();
}

void SentorWindow::Enable(int id, bool enabled) {
  if (QWidget* w = control(id)) w->setEnabled(enabled);
}

void SentorWindow::ComboAddString(int id, const std::string& text) {
  // Qt selects the first entry added to an empty combo box by itself; ComboSetCurSel with -1
  // clears that.
  if (auto* combo = qobject_cast<QComboBox*>(control(id))) combo->addItem(Q(text));
}

void SentorWindow::ComboSetCurSel(int id, int index) {
  auto* combo = qobject_cast<QComboBox*>(control(id));
  if (combo == nullptr) return;
  // An index outside the list clears the selection: with three entries, 0 to 2 select and 3
  // becomes -1.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int SentorWindow::ComboGetCurSel(int id) {
  auto* combo = qobject_cast<QComboBox*>(control(id));
  return combo == nullptr ? -1 : combo->currentIndex();
}

void SentorWindow::SetUpDownRange(int id, int lower, int upper) {
  // UpDownControl has no Q_OBJECT macro, so qobject_cast cannot be used for it.
  if (auto* upDown = dynamic_cast<UpDownControl*>(control(id))) upDown->setRange(lower, upper);
}

void SentorWindow::SetFocus(int id) {
  if (QWidget* w = control(id)) {
    w->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
  }
}

void SentorWindow::ShowMessageBox(const std::string& text) {
  // Blocks the caller until the box is dismissed, but its nested event loop still delivers timer
  // ticks, so OnTimer can run in the meantime.
  QMessageBox::warning(this, Q(kMessageBoxCaption), Q(text));
}

void SentorWindow::SetIcon(int resourceId, bool) {
  // One Qt icon serves both sizes, so the big or small flag makes no difference.
  if (resourceId == IDR_MAINFRAME) setWindowIcon(SentorIcon());
}

void SentorWindow::StartTimer(int timerId, std::uint32_t periodMs) {
  // A new id inserts a null pointer, filled in through the reference. Starting a known id again
  // only restarts its timer with the new period; a second connection would call OnTimer twice a
  // tick.
  QTimer*& timer = timers_[timerId];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timerId] { dlg_.OnTimer(timerId); });
  }
  timer->start(static_cast<int>(periodMs));
}

void SentorWindow::PostClose() {
  // Queued, so OnClose runs from the event loop after the current handler has returned, and not at
  // all if the window is destroyed first.
  QMetaObject::invokeMethod(this, [this] { dlg_.OnClose(); }, Qt::QueuedConnection);
}

void SentorWindow::EndDialog(int result) {
  // Timers stop first, so the ended dialog gets no more ticks from them. The window is hidden
  // rather than closed, which would go through closeEvent and call OnClose again.
  for (auto& [id, timer] : timers_) timer->stop();
  hide();
  if (onEnd_) onEnd_(result);
}

void SentorWindow::closeEvent(QCloseEvent* event) {
  dlg_.OnClose();
  // OnClose may leave the dialog open; ignoring the event then keeps the window on screen.
  if (dlg_.closed()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace sentor
