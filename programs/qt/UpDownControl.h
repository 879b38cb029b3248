#pragma once
// programs/qt: the up-down control of the template (msctls_updown32 with a buddy edit): two arrow
// buttons at the buddy's right edge that write the buddy's number stepped by one and held within
// the range. The range binds only the arrows; what is typed into the buddy is left to the
// dialog's data exchange.
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace sentor {

class UpDownControl : public QWidget {
 public:
  UpDownControl(QLineEdit* buddy, QWidget* parent);

  void setRange(int lower, int upper);
  int lower() const { return lower_; }
  int upper() const { return upper_; }
  // One arrow press: +1 up, -1 down.
  void step(int delta);

  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* buddy_;
  QToolButton* up_;
  QToolButton* down_;
  int lower_ = 0;
  int upper_ = 100;
  int position_ = 0;  // where the arrows start when the buddy holds no number
};

}  // namespace sentor
