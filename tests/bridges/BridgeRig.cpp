#include "tests/bridges/BridgeRig.h"

QApplication& BridgeTestApplication() {
  static int argc = 1;
  static char name[] = "test_bridges";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    return new QApplication(argc, argv);
  }();
  return *app;
}

namespace {
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { BridgeTestApplication(); }
};
[[maybe_unused]] ::testing::Environment* const gQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

// Fontconfig's caches (Qt's fonts) live until exit, which the sanitizer
// build would report as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
