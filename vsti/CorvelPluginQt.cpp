#include "vsti/CorvelPluginQt.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/CorvelMessageBox.h"
#include "os/OsLibrary.h"

namespace {
bool gOwned = false;

// Qt loads its platform and input-method plug-ins (and the X11 library of
// the first) itself, bound the host's way: a Qt 5 host's copies of Qt 5's
// inline functions would come before Qt 6's own. Loaded here first, apart,
// they are the ones Qt then finds already loaded.
void LoadQtPluginsApart(const char* platforms) {
  const std::filesystem::path dir = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  std::vector<std::filesystem::path> files;
  for (const QString& name : QString::fromLatin1(platforms).split(QLatin1Char(';'), Qt::SkipEmptyParts))
    files.push_back(dir / "platforms" / ("libq" + name.toStdString() + ".so"));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "platforminputcontexts", ec))
    files.push_back(entry.path());
  for (const auto& file : files) {
    OsLibraryError error = kOsLibraryOk;
    if (std::filesystem::is_regular_file(file, ec)) (void)OsLoadLibraryApart(file, &error);  // kept for good
  }
}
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
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (const char* p = CorvelPluginPlatform(chosen, std::getenv("DISPLAY"))) {
    snprintf(platform, sizeof platform, "%s", p);
    argv[1] = option;
    argv[2] = platform;
    argc = 3;
    chosen = platform;
  }
  if (OsOtherQtLoaded()) LoadQtPluginsApart(chosen);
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
