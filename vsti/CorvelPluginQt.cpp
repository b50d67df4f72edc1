#include "vsti/CorvelPluginQt.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "app/CorvelMessageBox.h"
#include "os/OsLibrary.h"
#include "os/OsThread.h"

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

namespace {
std::mutex gUiStart;
// The plug-in's own thread of windows: whether it runs its events still, and
// what tells that its loop has ended. Never freed: the thread may outlive
// every static.
std::atomic<bool> gOwnUiThread{false}, gUiStopped{false};
std::promise<void>* gUiEnded = nullptr;

// The application, made on a thread of the plug-in's own when the process
// has none. Nothing of Qt is touched on the caller's thread before it exists:
// Qt takes the first thread that uses it for its main thread.
QCoreApplication* UiApplication() {
  if (QCoreApplication* app = QCoreApplication::instance()) return app;
  std::lock_guard<std::mutex> hold(gUiStart);
  if (QCoreApplication* app = QCoreApplication::instance()) return app;
  std::promise<void> made;
  gUiEnded = new std::promise<void>;
  std::thread([&made, ended = gUiEnded] {
    OsSetThreadName("Main Thread");
    // Qt takes this thread for its main thread and would run its events on
    // GLib's default context, which the host's own loop (a Qt 5 or GTK host)
    // runs on its thread: the two would hold each other up. The plug-in's
    // loop is Qt's own.
    const bool noGlibSet = std::getenv("QT_NO_GLIB") != nullptr;
    if (!noGlibSet) setenv("QT_NO_GLIB", "1", 1);
    QApplication* app = CorvelPluginApplication();
    if (!noGlibSet) unsetenv("QT_NO_GLIB");
    gOwnUiThread.store(app != nullptr);
    made.set_value();
    // The thread runs until the process ends its use of the library.
    if (app) app->exec();
    ended->set_value();
  }).detach();
  made.get_future().wait();
  return QCoreApplication::instance();
}
}  // namespace

void CorvelPluginOnUiThread(const std::function<void()>& work) {
  QCoreApplication* app = UiApplication();
  // A host's application without widgets has no thread of windows: the
  // call stays where it is (no window can be made anyway).
  if (!app || !qobject_cast<QApplication*>(app) || gUiStopped.load() || QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      app,
      [&] {
        try {
          work();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

void CorvelPluginStopUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!gOwnUiThread.load() || !app || gUiStopped.exchange(true)) return;
  if (QThread::currentThread() == app->thread()) {
    app->quit();
    return;
  }
  QMetaObject::invokeMethod(app, [app] { app->quit(); }, Qt::QueuedConnection);
  gUiEnded->get_future().wait();
}
