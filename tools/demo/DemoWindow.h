#pragma once
// The demo runtime's window: a button for each way to misbehave and a line saying what happened.
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "DemoRuntime.h"

namespace demo {

class DemoWindow : public QWidget {
 public:
  DemoWindow();
  DemoRuntime& runtime() { return runtime_; }

 private:
  QLabel* status_;
  QPushButton* aliveButton_;
  DemoRuntime runtime_;
};

}  // namespace demo
