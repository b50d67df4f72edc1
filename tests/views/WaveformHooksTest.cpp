// What owners and subclasses build on: the skin background, the Notify
// hook, the rulers placed beside a resized display, the pointer shapes and
// the play cursor that follows.
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include "tests/views/WaveformRig.h"
#include "controls/CDibCache.h"
#include "controls/CorvelSkins.h"

namespace {
// A skin of 100 rows with a stripe over its first 5, painted on the cache's first request.
int gStripePaints = 0;
QImage StripeSkin() {
  ++gStripePaints;
  QImage image(50, 100, QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  QPainter p(&image);
  p.fillRect(QRect(0, 0, 50, 5), QColor(200, 100, 50));
  return image;
}

// A display that keeps its selection notifications to itself, as the voice
// zones' display does.
class QuietDisplay : public CWaveformDisplay {
 public:
  using CWaveformDisplay::CWaveformDisplay;
  void Notify(int code, bool send) override {
    seen.push_back(code);
    (void)send;
  }
  std::vector<int> seen;
};

class WidgetRuler : public QWidget, public FakeTimeRuler {
 public:
  using QWidget::QWidget;
};
class WidgetLevelRuler : public QWidget, public FakeLevelRuler {
 public:
  using QWidget::QWidget;
};
}  // namespace

TEST(WaveformHooks, SkinBackgroundIsDrawnOncePerSize) {
  DisplayRig rig(300, 100);
  CWaveformDisplay& d = *rig.display;
  CorvelRegisterSkin(4451, StripeSkin);
  d.SetSkin(4451, CDibCache::Acquire(4451, 0));
  QImage image = d.grab().toImage();
  EXPECT_EQ(image.pixelColor(10, 2), QColor(200, 100, 50));
  EXPECT_EQ(image.pixelColor(10, 20), QColor(10, 20, 30));
  d.grab();
  EXPECT_EQ(gStripePaints, 1);
  // Stretched over the client area: twice as high, a stripe twice as thick.
  d.resize(320, 200);
  image = d.grab().toImage();
  EXPECT_EQ(image.pixelColor(300, 8), QColor(200, 100, 50));
  EXPECT_EQ(image.pixelColor(300, 11), QColor(10, 20, 30));
  // The same picture handed over again is a second reference; letting go gives both back.
  d.SetSkin(4451, CDibCache::Acquire(4451, 0));
  EXPECT_EQ(CDibCache::Instance()->References(4451, 0), 1);
  d.SetSkin(0, nullptr);
  EXPECT_EQ(CDibCache::Instance() ? CDibCache::Instance()->References(4451, 0) : 0, 0);
  CorvelRegisterSkin(4451, nullptr);
  image = d.grab().toImage();
  EXPECT_EQ(image.pixelColor(10, 2), WaveformColour(0x868915));
}

TEST(WaveformHooks, SelectionNotificationsPassTheHook) {
  NotificationRecorder parent;
  parent.resize(400, 200);
  auto* d = new QuietDisplay(false, false, &parent);
  d->setGeometry(0, 0, 300, 100);
  parent.show();
  std::vector<float> frames = SineFrames(3000, 100.0, 0.5);
  d->SetData(frames.data(), 3000, 1, nullptr, false);
  d->SelectRange(10, 20, false);
  d->ClearSelection(true);
  EXPECT_EQ(d->seen, (std::vector<int>{100, 101, 102, 100, 101, 102}));
  EXPECT_TRUE(parent.codes.empty());
  // The others go to the parent directly.
  d->SetZoom(4, false);
  EXPECT_EQ(parent.codes, std::vector<int>{kWaveZoomChanged});
}

TEST(WaveformHooks, ResizingPlacesTheRulersBeside) {
  NotificationRecorder parent;
  parent.resize(700, 400);
  auto* d = new CWaveformDisplay(false, false, &parent);
  auto* time = new WidgetRuler(&parent);
  auto* level = new WidgetLevelRuler(&parent);
  time->setGeometry(0, 10, 100, 20);
  level->setGeometry(5, 60, 30, 50);
  WaveformRulerMap rulers{{kLevelRulerId, level}, {kTimeRulerId, time}};
  d->AttachRulers(&rulers);
  d->setGeometry(40, 50, 500, 200);
  parent.show();
  EXPECT_EQ(time->geometry(), QRect(40, 10, 500, 20));
  EXPECT_EQ(level->geometry(), QRect(5, 45, 30, 210));
  d->AttachRulers(nullptr);
}

TEST(WaveformHooks, PointerShapesOfTheChannelZonesAndEdges) {
  DisplayRig rig(500, 202, true);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames = SineFrames(3000, 100.0, 0.5);
  d.SetData(frames.data(), 3000, 2, frames.data(), false);
  auto move = [&](QPoint p) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(d.mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&d, &e);
    return d.cursor();
  };
  EXPECT_EQ(move({200, 100}).shape(), Qt::ArrowCursor);
  EXPECT_EQ(move({200, 10}).shape(), Qt::BitmapCursor);  // left only
  EXPECT_EQ(move({200, 195}).shape(), Qt::BitmapCursor);  // right only
  d.SelectRange(100, 300, false);
  EXPECT_EQ(move({300, 120}).shape(), Qt::SizeHorCursor);
  EXPECT_EQ(move({300, 10}).shape(), Qt::BitmapCursor);  // left-only edge
  // A display that is not channel-selective knows no zones.
  DisplayRig plain(500, 202, false);
  plain.display->SetData(frames.data(), 3000, 2, frames.data(), false);
  QMouseEvent e(QEvent::MouseMove, QPointF(200, 10), QPointF(200, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(plain.display, &e);
  EXPECT_EQ(plain.display->cursor().shape(), Qt::ArrowCursor);
}

TEST(WaveformHooks, FollowingPlayDrawsTheCursorInTheMiddle) {
  DisplayRig rig(400, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> zeros(100000, 0.0f);
  d.SetData(zeros.data(), zeros.size(), 1, nullptr, false);
  d.SetZoom(10, true);
  d.SetScrollPosition(0);
  d.SetPlayCursor(30000, true);
  d.SetPlayCursor(30100, true);
  ASSERT_TRUE(d.FollowingPlay());
  EXPECT_EQ(d.FirstVisibleFrame(), 30000 - d.VisibleCount() / 2);
  const QImage image = d.grab().toImage();
  const QColor inverted = QColor::fromRgb(~WaveformColour(0x868915).rgb() | 0xFF000000);
  EXPECT_EQ(image.pixelColor(200, 10), inverted);
  EXPECT_NE(image.pixelColor(d.FrameToX(30100), 10), inverted);
  // Hiding it repaints everything and stops following.
  d.SetPlayCursor(-1, false);
  EXPECT_FALSE(d.FollowingPlay());
  EXPECT_EQ(d.PlayCursor(), -1);
  EXPECT_EQ(d.grab().toImage().pixelColor(200, 10), WaveformColour(0x868915));
}
