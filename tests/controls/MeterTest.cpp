// The meters: the bar, the peak marker and the clip zone from fed readings,
// measured on the drawn picture; the peak's fall, the clip hold and its
// clearing by a click on either meter of a pair; and the refresher's start,
// hold, resume and stop on its own thread, repainting only on the GUI thread.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QThread>
#include <deque>

#include "controls/CDibMeter.h"
#include "controls/CorvelSpanSkins.h"
#include "tests/controls/ControlRig.h"
#include "tests/controls/InputRig.h"
#include "support/Screenshots.h"

namespace {

constexpr int kTestMeter = 7301;  // two frames of 20 x 110: unlit dark, lit light
const QColor kUnlit(20, 20, 20), kLit(230, 230, 230);

void RegisterTestMeter() {
  CorvelRegisterSkin(kTestMeter, [] {
    QImage image(40, 110, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 20, 110, kUnlit);
    p.fillRect(20, 0, 20, 110, kLit);
    return image;
  });
}

// A meter that shows the readings it is fed, one pair per refresh.
class FedMeter : public CDibBarMeter {
 public:
  using CDibBarMeter::CDibBarMeter;
  std::deque<std::pair<float, float>> readings;
  std::atomic<int> updates{0};
  std::atomic<bool> paintedOffGuiThread{false};
  std::atomic<int> paints{0};
  bool GetLevels(float& level, float& peak) override {
    ++updates;
    if (readings.empty()) return false;
    level = readings.front().first;
    peak = readings.front().second;
    readings.pop_front();
    return true;
  }
  void Feed(float level, float peak) {
    readings.emplace_back(level, peak);
    Update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (QThread::currentThread() != qApp->thread()) paintedOffGuiThread = true;
    ++paints;
    CDibBarMeter::paintEvent(e);
  }
};

// Lit rows of the column x, counted from the bottom.
int LitRowsFromBottom(const QImage& shot, int x) {
  int n = 0;
  for (int y = shot.height() - 1; y >= 0 && shot.pixelColor(x, y) == kLit; --y) ++n;
  return n;
}

TEST(Meter, BarLengthsSnapToTheSegments) {
  RegisterTestMeter();
  QWidget parent;
  FedMeter m(kTestMeter, 3, 0.0f, 100.0f, false, 2, 10, 100, 97);
  m.Create(&parent, QPoint(0, 0), 1);
  EXPECT_TRUE(m.Vertical());
  EXPECT_EQ(m.Travel(), 100);
  struct Case {
    float value;
    int pixels;
  };
  const Case cases[] = {{50.0f, 51}, {49.0f, 48}, {-5.0f, 0}, {0.0f, 0}, {100.0f, 99}, {400.0f, 99}, {1.0f, 0}, {2.0f, 3}};
  for (const Case& c : cases) EXPECT_EQ(m.ValueToPixels(c.value), c.pixels) << c.value;
  // The program's output meter: the full scale fills the travel above the clip zone.
  FedMeter out(kSkinOutputMeterLeft, 3, -96.0f, 0.0f, false, 2, 10, 100, 0);
  out.Create(&parent, QPoint(30, 0), 2);
  EXPECT_EQ(out.size(), QSize(17, 193));
  EXPECT_EQ(out.ValueToPixels(0.0f), 183);
  EXPECT_EQ(out.ValueToPixels(-200.0f), 0);
}

TEST(Meter, LevelPeakAndClipAreDrawnFromTheReadings) {
  RegisterTestMeter();
  QWidget parent;
  FedMeter m(kTestMeter, 3, 0.0f, 100.0f, false, 2, 10, 100, 97);
  m.Create(&parent, QPoint(0, 0), 1);
  m.Feed(30.0f, 70.0f);
  QImage shot = m.grab().toImage();
  const int a = m.ValueToPixels(30.0f), h = m.ValueToPixels(70.0f);
  EXPECT_EQ(LitRowsFromBottom(shot, 10), a);
  // The peak marker: segment-thick, its top at the peak's pixels.
  const int markerTop = 110 - h;
  EXPECT_EQ(shot.pixelColor(10, markerTop), kLit);
  EXPECT_EQ(shot.pixelColor(10, markerTop + 2), kLit);
  EXPECT_EQ(shot.pixelColor(10, markerTop + 3), kUnlit);
  EXPECT_EQ(shot.pixelColor(10, markerTop - 1), kUnlit);
  EXPECT_EQ(shot.pixelColor(10, 5), kUnlit);  // the clip zone is dark
  // A peak equal to the level shows no marker; a reading at the threshold lights the clip zone.
  m.Feed(97.0f, 97.0f);
  shot = m.grab().toImage();
  EXPECT_TRUE(m.ClipLit());
  for (int y = 0; y < 10; ++y) EXPECT_EQ(shot.pixelColor(10, y), kLit) << y;
  EXPECT_EQ(LitRowsFromBottom(shot, 10), m.ValueToPixels(97.0f));
  EXPECT_EQ(shot.pixelColor(10, 11), kUnlit);
}

TEST(Meter, ThePeakFallsAndTheClipHolds) {
  RegisterTestMeter();
  QWidget parent;
  FedMeter left(kTestMeter, 3, -96.0f, 0.0f, false, 2, 10, 100, 0);
  FedMeter right(kTestMeter, 3, -96.0f, 0.0f, false, 2, 10, 100, 0);
  left.Create(&parent, QPoint(0, 0), 1);
  right.Create(&parent, QPoint(30, 0), 2);
  left.SetPartner(&right);
  right.SetPartner(&left);
  left.Feed(-20.0f, -10.0f);
  left.Feed(-40.0f, -40.0f);
  EXPECT_EQ(left.Level(), -40.0f);
  EXPECT_EQ(left.Peak(), -12.0f);  // falls 2 per refresh
  left.Feed(-40.0f, -5.0f);
  EXPECT_EQ(left.Peak(), -5.0f);  // a higher reading takes over
  left.Update();                   // no reading: nothing moves
  EXPECT_EQ(left.Peak(), -5.0f);
  // At the threshold both light; with auto-clear off they stay until a click on either.
  left.Feed(0.0f, 0.0f);
  right.Feed(0.0f, 0.0f);
  for (int i = 0; i < 300; ++i) left.Update();
  EXPECT_TRUE(left.ClipLit());
  Press(&right, QPoint(5, 5));
  EXPECT_FALSE(left.ClipLit());
  EXPECT_FALSE(right.ClipLit());
  EXPECT_EQ(left.ClipCounter(), 100);
  // Auto-clear: dark on the 101st refresh after the last reading at the threshold.
  left.SetAutoClear(true);
  left.Feed(0.0f, 0.0f);
  for (int i = 0; i < 100; ++i) left.Update();
  EXPECT_TRUE(left.ClipLit());
  left.Update();
  EXPECT_FALSE(left.ClipLit());
  // Reset: all back to the minimum.
  left.Feed(-3.0f, 0.0f);
  left.Reset();
  EXPECT_EQ(left.Level(), -96.0f);
  EXPECT_EQ(left.Peak(), -96.0f);
  EXPECT_FALSE(left.ClipLit());
}

// Waits up to 5 s for a condition a loaded machine may be slow to reach.
template <typename F>
bool Eventually(F f) {
  for (int i = 0; i < 500; ++i) {
    if (f()) return true;
    QTest::qWait(10);
  }
  return f();
}

TEST(Refresher, StartsHoldsResumesAndStops) {
  RegisterTestMeter();
  QWidget parent;
  FedMeter a(kTestMeter, 3, 0.0f, 100.0f, false, 2, 10, 100, 97);
  FedMeter b(kTestMeter, 3, 0.0f, 100.0f, false, 2, 10, 100, 97);
  a.Create(&parent, QPoint(0, 0), 1);
  b.Create(&parent, QPoint(30, 0), 2);
  parent.show();
  PeriodicRefresher refresher(10);
  EXPECT_EQ(PeriodicRefresher().Interval(), 100);
  refresher.AddClient(&a);
  EXPECT_FALSE(refresher.HasThread());
  for (int i = 0; i < 1000; ++i) a.readings.emplace_back(40.0f, 60.0f);
  refresher.Start(true);
  EXPECT_TRUE(refresher.Running());
  ASSERT_TRUE(Eventually([&] { return a.updates >= 3; }));
  refresher.AddClient(&b);  // while running
  ASSERT_TRUE(Eventually([&] { return b.updates >= 2; }));
  // The readings reached the window through the GUI thread.
  const int painted = a.paints;
  ASSERT_TRUE(Eventually([&] { return a.paints > painted || a.Level() == 40.0f; }));
  QApplication::processEvents();
  EXPECT_FALSE(a.paintedOffGuiThread);
  EXPECT_GT(a.paints, 0);

  // Held: every meter back to the minimum, and no refresh until resumed.
  refresher.Start(false);
  EXPECT_FALSE(refresher.Running());
  EXPECT_EQ(a.Level(), 0.0f);
  EXPECT_EQ(a.Peak(), 0.0f);
  const int held = a.updates;
  QTest::qWait(60);
  EXPECT_EQ(a.updates, held);
  refresher.Start(true);
  ASSERT_TRUE(Eventually([&] { return a.updates >= held + 2; }));
  refresher.Stop();
  EXPECT_FALSE(refresher.HasThread());
  const int stopped = a.updates;
  QTest::qWait(40);
  EXPECT_EQ(a.updates, stopped);
  // Started again after a stop, it makes a new thread.
  refresher.Start(true);
  ASSERT_TRUE(Eventually([&] { return a.updates > stopped; }));
  refresher.Stop();
  QApplication::processEvents();
  EXPECT_FALSE(a.paintedOffGuiThread);
}

TEST(Meter, Screenshot) {
  QWidget parent;
  parent.resize(260, 200);
  parent.setStyleSheet(QStringLiteral("background: #1c2128"));
  FedMeter left(kSkinOutputMeterLeft, 3, -96.0f, 0.0f, false, 2, 10, 100, 0);
  FedMeter right(kSkinOutputMeterRight, 3, -96.0f, 0.0f, false, 2, 10, 100, 0);
  FedMeter limiter(kSkinLimiterMeter, 3, 0.0f, 20.0f, true, 2, 0, 10, 97);
  FedMeter input(kSkinInputMeter, 2, -96.0f, 0.0f, false, 2, 2, 100, 0);
  left.Create(&parent, QPoint(10, 4), 1);
  right.Create(&parent, QPoint(30, 4), 2);
  limiter.Create(&parent, QPoint(60, 10), 3);
  input.Create(&parent, QPoint(60, 40), 4);
  left.Feed(-30.0f, -8.0f);
  right.Feed(-2.0f, 0.0f);
  limiter.Feed(6.0f, 12.0f);
  input.Feed(-50.0f, -20.0f);
  EXPECT_TRUE(parent.grab().save(ScreenshotPath("ctl3_meters.png")));
}

}  // namespace
