// TarrowVSTi.so: the library hosts load. It holds no Qt and nothing of the
// instrument, only the two entry names; the instrument itself lies beside it
// (TarrowVSTi.core). In a Qt 5 host it is loaded with its own symbols, and
// those of the Qt 6 it brings, ahead of the host's: such a host's libraries
// export copies of Qt 5's inline functions (QTimer::isActive,
// QTimer::setSingleShot...) under the very names Qt 6 exports as real
// functions; bound ahead of Qt 6's own, they read and write a Qt 6 object by
// Qt 5's layout, and the plug-in's windows break inside such a host (a file
// dialog's model first).
#include <cstdio>
#include <filesystem>

#include "os/OsLibrary.h"
#include "os/OsVstAbi.h"

extern "C" OsVstEffect* VSTPluginMain(OsVstHostCallback host);

namespace {
constexpr char kCoreFile[] = "TarrowVSTi.core";
constexpr char kCoreEntry[] = "CorvelVstCoreMain";

OsVstEntryProc CoreEntry() {
  // Loaded once and kept: the instrument is never unloaded under a host.
  static const OsVstEntryProc entry = [] () -> OsVstEntryProc {
    const std::filesystem::path self = OsModuleFile(reinterpret_cast<const void*>(&VSTPluginMain));
    if (self.empty()) return nullptr;
    const std::filesystem::path core = self.parent_path() / kCoreFile;
    OsLibraryError error = kOsLibraryOk;
    void* library = OsOtherQtLoaded() ? OsLoadLibraryApart(core, &error) : OsLoadLibrary(core, &error);
    if (!library) {
      std::fprintf(stderr, "TarrowVSTi: %s could not be loaded (%s)\n", core.c_str(),
                   error == kOsLibraryNotFound ? "not found" : "not loadable");
      return nullptr;
    }
    return reinterpret_cast<OsVstEntryProc>(OsLibrarySymbol(library, kCoreEntry));
  }();
  return entry;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) OsVstEffect* VSTPluginMain(OsVstHostCallback host) {
  const OsVstEntryProc entry = CoreEntry();
  return entry ? entry(host) : nullptr;
}

// Older hosts look for "main": the same function under that symbol.
extern "C" OsVstEffect* CorvelVstMainAlias(OsVstHostCallback host) __asm__("main")
    __attribute__((alias("VSTPluginMain"), visibility("default")));
