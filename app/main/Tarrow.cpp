// The standalone program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/CMainFrame.h"
#include "app/CSingleInstanceApp.h"
#include "app/CorvelExplorerApp.h"
#include "os/OsLog.h"

namespace {
// Qt ends the process with a message of its own when it finds no display;
// this says plainly what is missing first.
bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}
}  // namespace

int main(int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fputs("Tarrow needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
               "Start it from a desktop session, or set QT_QPA_PLATFORM (for example offscreen) to run it without one.\n",
               stderr);
    return 2;
  }
  // What the JACK, ALSA and MIDI libraries have to say goes to the program's log.
  OsLogToFile(OsDefaultLogFile());
  OsRouteJackMessages();
  OsRouteAlsaMessages();
  QApplication qt(argc, argv);
  // A second start hands its command line to the running program and ends.
  CSingleInstanceApp single;
  if (!single.InitApplication(QApplication::arguments())) return 0;
  int code = 0;
  {
    CCorvelExplorerApp app;
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    if (app.InitInstance(arguments)) {
      CMainFrame* frame = app.MainFrame();
      single.FrameCreated([frame](const QStringList& handed) {
        // Brought forward; a minimised window becomes active and stays so.
        if (!frame->isMinimized()) frame->raise();
        frame->activateWindow();
        frame->OnOpenFiles(handed);
      });
      QObject::connect(&qt, &QApplication::lastWindowClosed, &qt, [&] {
        single.FrameClosed();
        QApplication::quit();
      });
      code = QApplication::exec();
    }
    single.FrameClosed();
    const int exitCode = app.ExitInstance();
    if (code == 0) code = exitCode;
  }
  return code;
}
