// The plots: table artists fitted to a rectangle, the control whose value
// picks what its artist draws, and the filter plot that asks the engine for
// its response once per paint after a change.
#include <gtest/gtest.h>

#include <QPainter>
#include <array>
#include <cmath>

#include "controls/CorvelPlots.h"
#include "controls/CorvelSkins.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "model/CorvelFilter.h"
#include "model/CorvelParamIds.h"
#include "tests/controls/ControlInput.h"
#include "tests/controls/ControlRig.h"

namespace {

using V = ControlValue;
constexpr int kPlotSkin = 29101;  // 128 x 40, dark blue
const QRgb kSkinColour = qRgb(0x10, 0x20, 0x40);

struct PlotSkins {
  PlotSkins() {
    CorvelRegisterSkin(kPlotSkin, [] {
      QImage image(128, 40, QImage::Format_RGB32);
      image.fill(kSkinColour);
      return image;
    });
  }
  ~PlotSkins() { CorvelRegisterSkin(kPlotSkin, nullptr); }
};

// The artist's points once drawn into r.
template <class Artist>
std::vector<QPointF> PointsIn(Artist& artist, const QRect& r) {
  QImage canvas(r.right() + 10, r.bottom() + 10, QImage::Format_ARGB32);
  QPainter p(&canvas);
  artist.Draw(p, r);
  return artist.Points();
}

TEST(PlotArtist, TablesMapOntoTheRectangleByKind) {
  const QRect r(10, 20, 128, 41);  // L 10, T 20, R 138, B 61
  std::array<uint8_t, 128> bytes{};
  bytes[1] = 128;
  bytes[2] = 64;
  CorvelByteTablePlotArtist byteArtist(128, 128, kLabelBottomRight);
  byteArtist.SetData(bytes.data());
  const auto b = PointsIn(byteArtist, r);
  ASSERT_EQ(b.size(), 128u);
  for (int i = 0; i < 128; ++i) EXPECT_DOUBLE_EQ(b[i].x(), 10 + i) << i;
  EXPECT_DOUBLE_EQ(b[0].y(), 60);        // 0 on row B - 1
  EXPECT_DOUBLE_EQ(b[1].y(), 19);        // the scale one row above the rectangle
  EXPECT_DOUBLE_EQ(b[2].y(), 60 - 20.5);

  // Bipolar: centre (B + T) / 2 - 1 = 39, half height (B - T - 1) / 2 = 20.
  std::array<int16_t, 4> shorts = {0, 2176, -2176, 1088};
  CorvelShortTablePlotArtist shortArtist(4, 2176, kLabelBottomLeft);
  shortArtist.SetData(shorts.data());
  const auto s = PointsIn(shortArtist, r);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_DOUBLE_EQ(s[3].x(), 10 + 3 * 128 / 4.0);  // one step short of R
  const double expected[] = {39, 19, 59, 29};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(s[i].y(), expected[i]) << i;

  // Beyond the scale the curve leaves the rectangle: no clamping.
  std::array<float, 3> dB = {75.0f, -150.0f, 0.0f};
  CorvelFloatTablePlotArtist floatArtist(3, 75, kLabelBottomRight);
  floatArtist.SetData(dB.data());
  const auto f = PointsIn(floatArtist, r);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_DOUBLE_EQ(f[0].y(), 19);
  EXPECT_DOUBLE_EQ(f[1].y(), 79);
  EXPECT_DOUBLE_EQ(f[2].y(), 39);

  // No table, nothing to draw.
  CorvelFloatTablePlotArtist empty(3, 75, 0);
  EXPECT_TRUE(PointsIn(empty, r).empty());
}

TEST(PlotArtist, PointsAreRebuiltOnlyForANewRectangleOrNewData) {
  std::array<uint8_t, 4> table = {0, 0, 0, 0};
  CorvelByteTablePlotArtist artist(4, 100, 0);
  artist.SetData(table.data());
  const QRect r(0, 0, 40, 101);
  PointsIn(artist, r);
  table[0] = 100;
  EXPECT_DOUBLE_EQ(PointsIn(artist, r)[0].y(), 100);  // same rectangle: the old points
  EXPECT_DOUBLE_EQ(PointsIn(artist, QRect(0, 0, 40, 51))[0].y(), 50 - 51);
  table[0] = 0;
  artist.SetData(table.data());
  EXPECT_EQ(artist.CachedRect(), QRect());
  EXPECT_DOUBLE_EQ(PointsIn(artist, QRect(0, 0, 40, 51))[0].y(), 50);
}

// A plot whose value picks one of two rows of a byte table (the glide curve's way).
class RowPlot : public CCorvelPlotControl {
 public:
  RowPlot() : CCorvelPlotControl(kPlotSkin) {
    for (int i = 0; i < 128; ++i) {
      rows[0][i] = 0;
      rows[1][i] = static_cast<uint8_t>(i);
    }
  }
  uint8_t rows[2][128];
  int created = 0;

 protected:
  void CreateArtist() override {
    ++created;
    SetArtist(std::make_unique<CorvelByteTablePlotArtist>(128, 128, kLabelBottomRight));
  }
  void UpdateArtist(const ControlValue& value) override {
    static_cast<CorvelPlotArtist*>(Artist())->SetData(rows[value.AsInt() & 1]);
  }
};

int CountNotSkin(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != (kSkinColour & 0xFFFFFF);
  return n;
}

TEST(PlotControl, TheValuePicksTheDataAndAMixedPlotShowsOnlyItsSkin) {
  ControlTestApplication();
  PlotSkins skins;
  RecordingParent parent;
  RowPlot plot;
  plot.Create(&parent, QPoint(0, 0), 5);
  EXPECT_EQ(plot.size(), QSize(128, 40));
  EXPECT_EQ(plot.focusPolicy(), Qt::NoFocus);

  plot.SetValue(0, V::Int(1), true, true);
  EXPECT_EQ(plot.created, 1);
  EXPECT_EQ(plot.Value(0), V::Int(1));
  EXPECT_TRUE(parent.notices.empty());  // a display never notifies
  const QImage ramp = plot.grab().toImage();
  ramp.save(input::ShotPath("plot_ramp.png"));
  // The ramp climbs from the bottom left to the top right.
  auto lit = [](const QImage& im, int x) {
    for (int y = 0; y < im.height(); ++y)
      if ((im.pixel(x, y) & 0xFFFFFF) != (kSkinColour & 0xFFFFFF)) return y;
    return -1;
  };
  EXPECT_NEAR(lit(ramp, 2), 38, 2);
  EXPECT_NEAR(lit(ramp, 120), 40 - 1 - 40 * 120 / 128, 2);

  plot.SetValue(0, V::Int(0), false, false);
  EXPECT_EQ(plot.created, 1);
  const QImage flat = plot.grab().toImage();
  EXPECT_NEAR(lit(flat, 64), 39, 1);

  plot.SetMixed(true);
  plot.SetValue(0, V::Int(1), false, false);
  EXPECT_EQ(CountNotSkin(plot.grab().toImage()), 0);
}

// Records the clicks handed on by a display.
struct ClickTarget : DibDisplayableButton {
  int clicks = 0;
  Qt::KeyboardModifiers modifiers;
  void RefreshDisplay() override {}
  void ActivateFromDisplay(Qt::KeyboardModifiers m) override {
    ++clicks;
    modifiers = m;
  }
};

TEST(PlotControl, ClicksGoToTheLinkedButton) {
  ControlTestApplication();
  PlotSkins skins;
  RecordingParent parent;
  RowPlot plot;
  CCorvelFilterPlot filter(kPlotSkin);
  plot.Create(&parent, QPoint(0, 0), 5);
  filter.Create(&parent, QPoint(0, 50), 6);
  ClickTarget target;
  plot.SetClickTarget(&target);
  filter.SetClickTarget(&target);
  input::Click(&plot, QPoint(5, 5), Qt::AltModifier);
  input::Click(&filter, QPoint(5, 5));
  EXPECT_EQ(target.clicks, 2);
  EXPECT_EQ(target.modifiers, Qt::NoModifier);
}

// A filter plot over an engine of the test's own, counting the engine's calls.
class CountingFilterPlot : public CCorvelFilterPlot {
 public:
  CountingFilterPlot() : CCorvelFilterPlot(kPlotSkin), execution(44100, 128, &midi, 0) {}
  CCorvelMidi midi;
  CCorvelExecution execution;
  bool withEngine = true;
  mutable int asked = 0;

 protected:
  CCorvelExecution* ResponseEngine() const override {
    ++asked;
    return withEngine ? const_cast<CCorvelExecution*>(&execution) : nullptr;
  }
};

TEST(FilterPlot, WithoutEngineTheResponseIsAFlatLineThroughTheMiddle) {
  ControlTestApplication();
  PlotSkins skins;
  RecordingParent parent;
  CCorvelFilterPlot plot(kPlotSkin);  // no hub
  plot.Create(&parent, QPoint(0, 0), 5);
  const QImage shot = plot.grab().toImage();
  EXPECT_TRUE(plot.Dirty());  // still due once an engine is there
  const int row = (40 + 0) / 2 - 1;
  int onRow = 0, elsewhere = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const bool lit = (shot.pixel(x, y) & 0xFFFFFF) != (kSkinColour & 0xFFFFFF);
      (std::abs(y - row) <= 1 ? onRow : elsewhere) += lit;
    }
  EXPECT_GT(onRow, 120);
  EXPECT_EQ(elsewhere, 0);
}

TEST(FilterPlot, BoundValuesReachTheFilterAndTheEngineIsAskedOncePerPaint) {
  ControlTestApplication();
  PlotSkins skins;
  RecordingParent parent;
  CountingFilterPlot plot;
  plot.Create(&parent, QPoint(0, 0), 5);
  plot.SetId(0, 0x7000000000000000ull | CorvelParamId::kFilterType);
  plot.SetId(1, 0x7000000000000000ull | CorvelParamId::kFilterFrequency);
  plot.grab();
  ASSERT_EQ(plot.asked, 1);
  EXPECT_FALSE(plot.Dirty());

  // Several changes, one computation at the next paint, none at a paint without change.
  plot.SetValue(0, V::Int(1), true, true);  // a low-pass type
  plot.SetValue(1, V::Float(0.5f), false, false);
  plot.SetValue(2, V::Float(0.9f), false, false);  // unbound: stored, the filter untouched
  EXPECT_TRUE(parent.notices.empty());
  EXPECT_EQ(plot.FilterBlock()->type, 1);
  EXPECT_FLOAT_EQ(plot.FilterBlock()->frequency, 0.5f);
  EXPECT_FLOAT_EQ(plot.FilterBlock()->gain, 0.0f);
  EXPECT_EQ(plot.Value(2), V::Float(0.9f));
  EXPECT_TRUE(plot.Dirty());
  EXPECT_EQ(plot.asked, 1);
  const QImage shot = plot.grab().toImage();
  shot.save(input::ShotPath("plot_filter.png"));
  plot.grab();
  EXPECT_EQ(plot.asked, 2);
  // The low-pass falls far below its low end at the top of the band.
  const float* r = plot.Response();
  EXPECT_NEAR(r[10], r[0], 1.0);
  EXPECT_LT(r[1999], r[0] - 20);

  // A choice shown marks it due again; a mixed plot paints no curve and asks nothing.
  plot.ShowChoice(QString(), V::Int(0), false);
  EXPECT_TRUE(plot.Dirty());
  plot.SetMixed(true);
  EXPECT_EQ(CountNotSkin(plot.grab().toImage()), 0);
  EXPECT_EQ(plot.asked, 2);
}

TEST(FilterPlot, EachPointIsThePeakOfFourEngineValues) {
  // Sign kept; of equal magnitudes the first.
  const float in[] = {1, -5, 5, 2, 0, 0, 0, 0, -1, -1, 1, 0.5f, 3, 2, 1, 0};
  float out[4] = {};
  PeakDecimate(in, 16, 4, out);
  const float expected[] = {-5, 0, -1, 3};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(PlotArtist, TheRandomShapeShowsItsPlaceholder) {
  ControlTestApplication();
  QImage image(128, 40, QImage::Format_RGB32);
  image.fill(kSkinColour);
  {
    QPainter p(&image);
    CorvelVoiceRandomArtist artist;
    artist.Draw(p, image.rect());
  }
  image.save(input::ShotPath("plot_random.png"));
  EXPECT_GT(CountNotSkin(image), 100);
}

}  // namespace
