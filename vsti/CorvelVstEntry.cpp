// The instrument's one entry, which TarrowVSTi.so (the library hosts load)
// calls for each instance.
#include <QCoreApplication>
#include <memory>
#include <mutex>

#include "app/CorvelExplorerApp.h"
#include "os/OsLibrary.h"
#include "os/OsLog.h"
#include "resources/CorvelResources.h"
#include "vsti/CorvelPluginQt.h"
#include "vsti/CorvelVstInstrument.h"

extern "C" OsVstEffect* CorvelVstCoreMain(OsVstHostCallback host);

namespace {
// The application object all instances of the process share: made at the
// first instance, taken down when the host unloads the library.
CCorvelExplorerApp* gApplication = nullptr;
bool gReady = false;

// Made after everything the start made, so that it runs before their own
// statics are gone (the settings store, the recent-file list's).
struct ApplicationTeardown {
  ~ApplicationTeardown() {
    // Its exit deletes the singletons and closes windows: on their thread,
    // while the application is there.
    const auto exit = [] {
      delete gApplication;
      gApplication = nullptr;
    };
    if (QCoreApplication::instance())
      CorvelPluginOnUiThread(exit);
    else
      exit();
    CorvelPluginStopUiThread();
  }
};

CCorvelExplorerApp* StartApplication() {
  static std::once_flag once;
  std::call_once(once, [] {
    // What lies beside the program (effects, the database library) lies
    // beside this library; the process's own file is the host's.
    OsSetProgramFile(OsModuleFile(reinterpret_cast<const void*>(&CorvelVstCoreMain)));
    CorvelSelectPluginStrings();
    // What the instances report goes beside the program's own log.
    OsLogToFile(OsDefaultLogFile().parent_path() / "TarrowVSTi.log");
    gApplication = new CCorvelExplorerApp();
    gReady = gApplication->InitPluginInstance();
    static ApplicationTeardown teardown;
  });
  return gReady ? gApplication : nullptr;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) OsVstEffect* CorvelVstCoreMain(OsVstHostCallback host) {
  try {
    if (!host || host(nullptr, kOsVstHostVersion, 0, 0, nullptr, 0) < 2) return nullptr;
    // The application and each instance are made on the plug-in's thread of
    // windows, whichever thread the host calls from.
    CCorvelVstInstrument* instrument = nullptr;
    CorvelPluginOnUiThread([&] {
      if (CCorvelExplorerApp* app = StartApplication()) instrument = new CCorvelVstInstrument(host, app);
    });
    return instrument ? instrument->Effect() : nullptr;
  } catch (...) {
    return nullptr;
  }
}
