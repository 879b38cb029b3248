#pragma once
// ui/qt: the dialog's key filter ahead of every widget of the window, and Alt+F4 as the close
// request Windows makes of it.
#include <QObject>

#include "ui/SentorDlg.h"

namespace sentor {

class KeyFilter : public QObject {
 public:
  KeyFilter(CSentorDlg& dlg, DialogView& view, QObject* parent)
      : QObject(parent), dlg_(dlg), view_(view) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CSentorDlg& dlg_;
  DialogView& view_;
};

}  // namespace sentor
