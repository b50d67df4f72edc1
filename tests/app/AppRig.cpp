#include "tests/app/AppRig.h"

#include <gtest/gtest.h>

QApplication& TestQtApplication() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // A 1600-pixel screen: Qt's offscreen screen is 800 pixels wide otherwise.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + TARROW_OFFSCREEN_SCREENS);
    return new QApplication(argc, argv);
  }();
  return *app;
}

namespace {
class QuietInput : public OsMidiInDevice {
 public:
  explicit QuietInput(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  int Open(OsMidiInHandler*) override {
    open_ = true;
    return kOsMidiOk;
  }
  int Start() override { return kOsMidiOk; }
  int Stop() override { return kOsMidiOk; }
  int Close() override {
    open_ = false;
    return kOsMidiOk;
  }
  bool IsOpen() const override { return open_; }

 private:
  std::string name_;
  bool open_ = false;
};

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { TestQtApplication(); }
};
[[maybe_unused]] ::testing::Environment* const gQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

std::unique_ptr<OsMidiInDevice> NamedMidiBackend::CreateInput(const std::string& name) {
  return std::make_unique<QuietInput>(name);
}

// Leaks of libraries the program starts, which the sanitizer build reports
// at exit: fontconfig's caches (Qt's fonts) and the ring buffers RtMidi's
// JACK ports make before they find that no server runs.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:jack_ringbuffer_create\n";
}
