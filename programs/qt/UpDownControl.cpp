/*
 * Steps the number in an edit field from two arrow buttons or from the Up and Down keys, which an
 * event filter on the field catches. Both ways end in step(), which reads the field afresh, adds
 * the delta, clamps to the range and writes the result back.
 */
#include "programs/qt/UpDownControl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "ui/DataExchange.h"

namespace sentor {

UpDownControl::UpDownControl(QLineEdit* buddy, QWidget* parent)
    : QWidget(parent), buddy_(buddy), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  for (QToolButton* b : {up_, down_}) {
    // Holding a button repeats the step, and without focus of its own it leaves the cursor in the
    // field.
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  connect(up_, &QToolButton::clicked, this, [this] { step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
  // The arrow keys in the buddy step it as well.
  buddy_->installEventFilter(this);
}

void UpDownControl::setRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  // Clamping needs lower <= upper. The field's text is left as it is until the next step.
  position_ = std::clamp(position_, lower_, upper_);
}

// Plain digits, without thousands separators: the data exchange must be able to read back
// whatever the arrows wrote.
void UpDownControl::step(int delta) {
  const std::optional<int> typed = ParseDialogInt(buddy_->text().toStdString());
  // A typed number takes precedence over the last position: with the range 0 to 100, a typed 250
  // stepped up becomes 251 and is clamped to 100. The sum is a long long so that stepping from the
  // largest int cannot overflow.
  const long long from = typed ? *typed : position_;
  position_ = static_cast<int>(std::clamp<long long>(from + delta, lower_, upper_));
  buddy_->setText(QString::number(position_));
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress && buddy_->isEnabled()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      step(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void UpDownControl::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace sentor
