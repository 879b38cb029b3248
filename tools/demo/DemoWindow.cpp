/*
 * Builds a window whose buttons call the runtime's commands and whose label shows the latest
 * report. The window owns the runtime, which reports back through a lambda. Clicks are handled on
 * the GUI thread, so the Hang button blocks that thread from inside its own click.
 */
#include "DemoWindow.h"

#include <unistd.h>

#include <QGridLayout>
#include <QTime>
#include <QVBoxLayout>
#include <cstdio>

namespace demo {

// Members are built in declaration order, so status_ exists before the runtime that reports to it.
DemoWindow::DemoWindow()
    : status_(new QLabel),
      aliveButton_(new QPushButton(QStringLiteral("Stop alive messages"))),
      runtime_([this](const QString& line) {
        const QString stamped = QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + line;
        status_->setText(stamped);
        std::printf("VoranX demo: %s\n", qPrintable(line));
        // Flushed on each line because abort() need not write out stdio buffers, and a hang would
        // hold them back.
        std::fflush(stdout);
      }) {
  setWindowTitle(QStringLiteral("VoranX"));
  auto* title = new QLabel(QStringLiteral("<b>VoranX demo runtime</b> (pid %1)").arg(::getpid()));
  status_->setWordWrap(true);
  status_->setMinimumWidth(360);

  auto* grid = new QGridLayout;
  const auto add = [&](QPushButton* b, int row, int col, auto action) {
    QObject::connect(b, &QPushButton::clicked, action);
    grid->addWidget(b, row, col);
  };
  add(new QPushButton(QStringLiteral("Hang")), 0, 0, [this] { runtime_.Hang(); });
  add(new QPushButton(QStringLiteral("Crash")), 0, 1, [this] { runtime_.Crash(); });
  add(new QPushButton(QStringLiteral("Write dump")), 1, 0, [this] { runtime_.WriteDump(); });
  add(new QPushButton(QStringLiteral("Dump notice")), 1, 1, [this] { runtime_.DumpNotice(); });
  add(aliveButton_, 2, 0, [this] {
    runtime_.SetAliveMessages(!runtime_.aliveMessages());
    aliveButton_->setText(runtime_.aliveMessages() ? QStringLiteral("Stop alive messages")
                                                   : QStringLiteral("Resume alive messages"));
  });
  add(new QPushButton(QStringLiteral("Announce project")), 2, 1,
      [this] { runtime_.AnnounceProject(); });

  // Installing the layout on the window makes it the parent of the widgets created above without
  // one, so it deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addLayout(grid);
  layout->addWidget(status_);
}

}  // namespace demo
