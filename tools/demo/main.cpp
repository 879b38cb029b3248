// The demo runtime. With a display it shows its window; without one it runs windowless and takes
// its commands as signals (DemoRuntime.h). Qt answers the window manager's _NET_WM_PING from the
// GUI thread, so a hang of that thread is what Sentor sees as a hung runtime.
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DemoRuntime.h"
#include "DemoWindow.h"

namespace {

bool HasDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) return false;
  }
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return (x && *x) || (wayland && *wayland) || (qpa && *qpa);
}

void Print(const QString& line) {
  std::printf("VoranX demo: %s\n", qPrintable(line));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (HasDisplay(argc, argv)) {
    QApplication app(argc, argv);
    demo::DemoWindow window;
    window.show();
    window.runtime().HandleSignals();
    QTimer::singleShot(0, [&] { window.runtime().Start(); });
    return app.exec();
  }
  QCoreApplication app(argc, argv);
  demo::DemoRuntime runtime(Print);
  if (!runtime.HandleSignals()) return 1;
  Print(QStringLiteral("no display: running without a window; commands by signal "
                       "(USR1 hang, USR2 dump file, HUP dump notice, WINCH alive on/off, "
                       "URG announce, QUIT crash)"));
  QTimer::singleShot(0, [&] { runtime.Start(); });
  return app.exec();
}
