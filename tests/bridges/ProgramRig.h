#pragma once
// The whole program in a test: a wide screen, and no MIDI devices, so that
// nothing of the machine's is opened.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/CorvelAppServices.h"
#include "app/CorvelExplorerApp.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelPCPlatform.h"
#include "support/TestRegistry.h"

class WideScreen : public CorvelScreenQuery {
 public:
  int Width() const override { return 1600; }
  int ColorDepth() const override { return 32; }
};

class QuietApp : public CCorvelExplorerApp {
 protected:
  void CreateMidiSystem() override {}
};

// Settings of the test's own, no sound device, and a JACK server name that
// no server has, so that the program plays nowhere and meets no other run.
struct ProgramSettings {
  TestRegistry registry;
  explicit ProgramSettings(const char* jackServer) {
    setenv("JACK_DEFAULT_SERVER", jackServer, 1);
    setenv("XDG_DOCUMENTS_DIR", (registry.dir().path() / "Documents").c_str(), 1);
    OsRegistryKey key;
    EXPECT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
    EXPECT_EQ(key.SetString(u"ALSA Device", u"tarrow_no_such_pcm"), kOsRegOk);
  }
  ~ProgramSettings() {
    CorvelSetProgramExtensionFactory(nullptr);
    unsetenv("XDG_DOCUMENTS_DIR");
    // The program's end deleted the process's platform object; the tests after this one need it.
    CCorvelPCPlatform::EnsureCreated();
  }
};
