#include "tests/bridges/BridgeRig.h"

QApplication& BridgeTestApplication() {
  static int argc = 1;
  static char name[] = "test_bridges";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // TARROW_TEST_QPA names another platform for a look at the windows on a
    // real X server (with a window manager), as a user has them.
    if (qEnvironmentVariableIsSet("TARROW_TEST_QPA")) {
      qputenv("QT_QPA_PLATFORM", qgetenv("TARROW_TEST_QPA"));
      return new QApplication(argc, argv);
    }
#ifdef TARROW_OFFSCREEN_SCREENS
    // A screen as wide as the program's users have: the whole frame shows.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + TARROW_OFFSCREEN_SCREENS);
#else
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
#endif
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
