#include "vsti/CorvelPluginQt.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>

#include "app/CorvelMessageBox.h"

namespace {
bool gOwned = false;
}  // namespace

const char* CorvelPluginPlatform(const char* qpaPlatform, const char* display) {
  if (qpaPlatform && *qpaPlatform) return nullptr;  // the environment's choice stands
  // An X server that cannot be reached must not end the host: Qt then takes
  // the next platform of the list.
  return display && *display ? "xcb;offscreen" : "offscreen";
}

QApplication* CorvelPluginApplication() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return qobject_cast<QApplication*>(existing);
  // Qt keeps the arguments' addresses for the application's lifetime.
  static int argc = 1;
  static char name[] = "TarrowVSTi";
  static char option[] = "-platform";
  static char platform[32] = {};
  static char* argv[] = {name, nullptr, nullptr, nullptr};
  if (const char* p = CorvelPluginPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"))) {
    snprintf(platform, sizeof platform, "%s", p);
    argv[1] = option;
    argv[2] = platform;
    argc = 3;
  }
  auto* app = new QApplication(argc, argv);
  // Hiding the last editor must never end anything of the host's.
  QApplication::setQuitOnLastWindowClosed(false);
  // Without a screen (a headless host: a renderer, a scanner, a server) no
  // one can answer a question, and a modal box would hold the host for ever.
  CorvelSetMessageBoxUnattended(QGuiApplication::platformName() == QLatin1String("offscreen"));
  gOwned = true;
  return app;
}

bool CorvelPluginOwnsApplication() { return gOwned && QCoreApplication::instance(); }

void CorvelPluginProcessEvents() {
  if (CorvelPluginOwnsApplication() && QThread::currentThread() == QCoreApplication::instance()->thread())
    QCoreApplication::processEvents();
}
