#include "tests/app/AppRig.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {
// The program writes its file types into the user's data and config folders
// at every start: the whole test program, and every program it starts, gets
// folders of its own instead of the user's.
struct PrivateXdgFolders {
  PrivateXdgFolders() {
    const char* base = std::getenv("TARROW_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/test_app-xdg-XXXXXX";
    std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
    if (mkdtemp(pattern.data()) == nullptr) return;
    root = pattern;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  ~PrivateXdgFolders() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
} gPrivateXdgFolders;
}  // namespace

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
  using Handlers = std::map<std::string, OsMidiInHandler*>;
  QuietInput(std::string name, std::shared_ptr<Handlers> handlers) : name_(std::move(name)), handlers_(std::move(handlers)) {}
  ~QuietInput() override { Close(); }
  const std::string& Name() const override { return name_; }
  int Open(OsMidiInHandler* handler) override {
    open_ = true;
    (*handlers_)[name_] = handler;
    return kOsMidiOk;
  }
  int Start() override { return kOsMidiOk; }
  int Stop() override { return kOsMidiOk; }
  int Close() override {
    if (open_) handlers_->erase(name_);
    open_ = false;
    return kOsMidiOk;
  }
  bool IsOpen() const override { return open_; }

 private:
  std::string name_;
  std::shared_ptr<Handlers> handlers_;
  bool open_ = false;
};

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { TestQtApplication(); }
};
[[maybe_unused]] ::testing::Environment* const gQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

std::unique_ptr<OsMidiInDevice> NamedMidiBackend::CreateInput(const std::string& name) {
  return std::make_unique<QuietInput>(name, handlers_);
}

// Leaks of libraries the program starts, which the sanitizer build reports
// at exit: fontconfig's caches (Qt's fonts) and the ring buffers RtMidi's
// JACK ports make before they find that no server runs.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:jack_ringbuffer_create\n";
}
