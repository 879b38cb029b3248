#pragma once
// programs/qt: the dialog's key filter ahead of every widget of the window, and Alt+F4 as the close
// request Windows makes of it.
#include <QObject>
#include <QWidget>

#include "ui/SentorDlg.h"

namespace sentor {

class KeyFilter : public QObject {
 public:
  // `window`: the dialog's window, whose controls (and their pop-up lists) are filtered.
  KeyFilter(CSentorDlg& dlg, DialogView& view, QWidget* window)
      : QObject(window), dlg_(dlg), view_(view), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CSentorDlg& dlg_;
  DialogView& view_;
  QWidget* window_;
};

}  // namespace sentor
