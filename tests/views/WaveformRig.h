#pragma once
// What the display tests share: the application, a parent that records the
// display's notifications, rulers that show every marker type, and
// synthesised frames.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/CorvelChildControl.h"
#include "views/sampleeditor/CWaveformDisplay.h"

QApplication& ViewsTestApplication();

// The display's parent: every WM_COMMAND code in arrival order.
class NotificationRecorder : public CorvelMessageWindow<QWidget> {
 public:
  NotificationRecorder();
  std::vector<int> codes;
  int lastControlId = -1;
  QWidget* lastSender = nullptr;
  // Codes of one kind that arrived.
  int Count(int code) const;
};

// A time ruler that shows every marker type (or only those allowed) and
// reports long ticks.
class FakeTimeRuler : public WaveformRuler, public WaveformMarkerVisibility {
 public:
  void AttachDisplay(CWaveformDisplay* d) override { display = d; }
  void Update() override { ++updates; }
  void OnDisplayScrolled() override { ++scrolls; }
  bool IsMarkerTypeShown(int type) const override { return type >= 0 && type < 6 && shown[type]; }
  CWaveformDisplay* display = nullptr;
  int updates = 0, scrolls = 0;
  bool shown[6] = {true, true, true, true, true, true};
};

class FakeLevelRuler : public WaveformRuler, public WaveformThresholdVisibility {
 public:
  void AttachDisplay(CWaveformDisplay* d) override { display = d; }
  void Update() override { ++updates; }
  void OnDisplayScrolled() override { ++scrolls; }
  bool ShowsThreshold() const override { return showThreshold; }
  CWaveformDisplay* display = nullptr;
  int updates = 0, scrolls = 0;
  bool showThreshold = false;
};

// A display of the size under a recording parent, shown offscreen.
struct DisplayRig {
  explicit DisplayRig(int width = 502, int height = 200, bool channelSelective = false);
  ~DisplayRig();
  NotificationRecorder parent;
  CWaveformDisplay* display;
};

// A left-button event as the window system sends it (the button held during moves).
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier);

std::vector<float> SineFrames(int frames, double period, double amplitude, double phase = 0.0);
std::vector<int16_t> ToShort(const std::vector<float>& frames);
std::vector<float> SquareFrames(int frames, int period, float amplitude);
// Pixels of exactly the colour within the area.
int CountColour(const QImage& image, QColor c, QRect area);
