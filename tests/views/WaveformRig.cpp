/*
 * Gives the display tests one offscreen application, a parent that logs commands, synthetic mouse
 * events, generated frames and a pixel counter. The test environment creates the application
 * before the first test, because the widgets in a DisplayRig need it. Mouse then drives the
 * display, whose WM_COMMAND messages land in the parent's codes for the test to compare.
 */
#include "tests/views/WaveformRig.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <algorithm>

QApplication& ViewsTestApplication() {
  static int argc = 1;
  static char name[] = "test_views";
  static char* argv[] = {name, nullptr};
  // Built on the first call and never deleted. QApplication keeps referring to argc and argv, so
  // both are static, and the platform must be set before its constructor picks one.
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    return new QApplication(argc, argv);
  }();
  return *app;
}

namespace {
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ViewsTestApplication(); }
};
// Registered during static initialisation, ahead of the test run; googletest owns and deletes the
// environment.
[[maybe_unused]] ::testing::Environment* const gQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

// Fontconfig's caches (Qt's fonts) live until exit, which the sanitizer
// build would report as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

NotificationRecorder::NotificationRecorder() {
  OnMessage(WM_COMMAND, [this](quintptr wParam, qintptr lParam) -> qintptr {
    codes.push_back(CommandCode(wParam));
    lastControlId = CommandControlId(wParam);
    lastSender = CommandSender(lParam);
    return 0;
  });
}

int NotificationRecorder::Count(int code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }

DisplayRig::DisplayRig(int width, int height, bool channelSelective) {
  parent.resize(width + 20, height + 20);
  display = new CWaveformDisplay(channelSelective, false, &parent);
  display->SetDlgCtrlID(1234);
  display->setGeometry(0, 0, width, height);
  parent.show();
}

DisplayRig::~DisplayRig() = default;  // the parent deletes the display

void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods) {
  // As in Qt's own events, a release no longer lists its button as held, and a move lists it but
  // names none as its cause.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, mods);
  QApplication::sendEvent(w, &e);
}

std::vector<float> SineFrames(int frames, double period, double amplitude, double phase) {
  std::vector<float> out(frames);
  for (int i = 0; i < frames; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * i / period + phase));
  return out;
}

// Clamping first keeps the result in 16 bits: 1.5 gives 32767, -1 gives -32767.
std::vector<int16_t> ToShort(const std::vector<float>& frames) {
  std::vector<int16_t> out(frames.size());
  for (size_t i = 0; i < frames.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
  return out;
}

std::vector<float> SquareFrames(int frames, int period, float amplitude) {
  std::vector<float> out(frames);
  // Integer halves: period 5 gives 2 frames up, 3 down. A period of 0 would divide by zero.
  for (int i = 0; i < frames; ++i) out[i] = (i % period) < period / 2 ? amplitude : -amplitude;
  return out;
}

int CountColour(const QImage& image, QColor c, QRect area) {
  int n = 0;
  // QRect's bottom and right are inclusive, hence <=.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) == c) ++n;
  return n;
}
