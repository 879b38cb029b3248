/*
 * Connects the dialog to a Qt window and runs a local event loop until the window's EndDialog
 * calls back with the result. The view is set before OnInitDialog, so that initialisation has
 * controls to work on. Descriptor handlers, the one-second timer and the screenshot are all served
 * on this same thread.
 */
#include "programs/qt/QtDialogHost.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "programs/qt/SentorWindow.h"

namespace sentor {
namespace {

// Time for the first status refresh to have filled the window before it is photographed.
constexpr int kScreenshotDelayMs = 1500;

// Leaves `owned` empty when an application already exists, so that one outlives the run. The
// arguments are static because QApplication keeps referring to them after construction.
void EnsureApplication(std::unique_ptr<QApplication>& owned) {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "sentor";
  static char* argv[] = {name, nullptr};
  owned = std::make_unique<QApplication>(argc, argv);
}

}  // namespace

void RunQtDialog(CSentorDlg& dlg, const QtHostOptions& options) {
  std::unique_ptr<QApplication> app;
  EnsureApplication(app);
  QApplication::setWindowIcon(SentorIcon());
  // Only the dialog's end ends the modal run, never the toolkit's idea of a last window.
  QApplication::setQuitOnLastWindowClosed(false);

  SentorWindow window(dlg);
  QEventLoop modal;
  window.setOnEnd([&modal](int result) { modal.exit(result); });
  dlg.SetView(window);
  if (dlg.OnInitDialog()) window.SetInitialFocus();

  // Declared after the window, so the notifiers and the timer are gone before the window their
  // handlers use.
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  for (const QtHostOptions::Watch& watch : options.watches) {
    if (watch.fd < 0 || !watch.onReadable) continue;
    auto notifier = std::make_unique<QSocketNotifier>(watch.fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, watch.onReadable);
    notifiers.push_back(std::move(notifier));
  }
  QTimer housekeeping;
  if (options.everySecond) {
    QObject::connect(&housekeeping, &QTimer::timeout, &window, options.everySecond);
    housekeeping.start(1000);
  }
  if (!options.screenshotPath.empty()) {
    QTimer::singleShot(kScreenshotDelayMs, &window, [&window, &options] {
      window.grab().save(QString::fromStdString(options.screenshotPath), "PNG");
      window.PostClose();
    });
  }

  window.show();
  // An exit requested before exec is forgotten when the loop starts, so a dialog that ended during
  // initialisation must not enter it.
  if (!dlg.closed()) modal.exec();
}

}  // namespace sentor
