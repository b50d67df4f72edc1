// The envelope graph: its scales from the grid, the polyline the values make
// (measured on the drawn picture), breakpoints dragged and typed, the larger
// handle of the level held until key-up, and a new size keeping the shape.
#include <gtest/gtest.h>

#include "controls/CDibEnvelopeControl.h"
#include "controls/CorvelSpanSkins.h"
#include "tests/controls/ControlRig.h"
#include "tests/controls/InputRig.h"
#include "support/Screenshots.h"

namespace {

using V = ControlValue;
constexpr QRgb kLine = 0xFFFF40FFu, kHandle = 0xFF40FF40u;

struct EnvelopeRig {
  EnvelopeRig()
      : env(kSkinEnvelopeGrid, kLine, 0, kHandle, 4, 1, 4, 8, kCorvelEnvelopeSegments, -100.0f, 100.0f, 163.67f) {
    parent.resize(200, 150);
    env.Create(&parent, QPoint(0, 0), 700);
  }
  // Times and levels of the four segments before key-up and the two after.
  void Set(const std::vector<float>& values) {
    for (size_t i = 0; i < values.size(); ++i) env.SetValue(static_cast<int>(i), V::Float(values[i]), false, false);
    parent.Clear();
  }
  RecordingParent parent;
  CDibEnvelopeControl env;
};

TEST(Envelope, TheScalesComeFromTheGrid) {
  EnvelopeRig r;
  EXPECT_EQ(r.env.Count(), 12);
  EXPECT_EQ(r.env.size(), QSize(187, 143));
  EXPECT_EQ(r.env.SegmentWidth(), 25);
  EXPECT_EQ(r.env.BaselineY(), 71);
  EXPECT_EQ(r.env.KeyUpX(), 129);
  EXPECT_EQ(r.env.KeyUpRow(), 5);
  EXPECT_EQ(r.env.TimeIndex(6), 8);
  EXPECT_EQ(r.env.LevelIndex(7), 11);
  EXPECT_EQ(r.env.TimeIndex(5), -1);
  EXPECT_EQ(r.env.Minimum(0), V::Float(0.0f));
  EXPECT_EQ(r.env.Maximum(0), V::Float(163.67f));
  EXPECT_EQ(r.env.Minimum(1), V::Float(-100.0f));
  // One full time maximum spans one segment; level 0 sits on the baseline.
  r.Set({163.67f, 0.0f});
  EXPECT_EQ(r.env.Polyline()[1], QPoint(4 + 25, 71));
  EXPECT_EQ(r.env.Polyline()[0], QPoint(4, 71));
}

TEST(Envelope, SegmentsAreDrawnWhereTheValuesSay) {
  EnvelopeRig r;
  // Attack to the top, decay to half, hold, then after key-up down to the bottom.
  r.Set({40.0f, 100.0f, 60.0f, 50.0f, 30.0f, 50.0f, 20.0f, 50.0f, 80.0f, -100.0f, 0.0f, -100.0f});
  const std::vector<QPoint>& pl = r.env.Polyline();
  const double tpp = 163.67 / 25, lpp = 200.0 / 134;
  EXPECT_EQ(pl[1], QPoint(4 + static_cast<int>(40 / tpp), 71 - static_cast<int>(100 / lpp)));
  EXPECT_EQ(pl[2], QPoint(pl[1].x() + static_cast<int>(60 / tpp), 71 - static_cast<int>(50 / lpp)));
  EXPECT_EQ(pl[5], QPoint(129, pl[4].y()));  // the key-up point holds the level reached
  EXPECT_EQ(pl[6], QPoint(129 + static_cast<int>(80 / tpp), 71 + static_cast<int>(100 / lpp)));
  const QImage shot = r.env.grab().toImage();
  shot.save(ScreenshotPath("ctl3_envelope.png"));
  // The line passes the middle of each drawn segment; the grid shows well away from it.
  auto lineLike = [&](QPoint p) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QColor c = shot.pixelColor(p + QPoint(dx, dy));
        if (c.red() - c.green() > 60 && c.blue() - c.green() > 60) return true;  // the grid is grey
      }
    return false;
  };
  for (int i = 0; i < 7; ++i) {
    if (pl[i] == pl[i + 1]) continue;
    EXPECT_TRUE(lineLike((pl[i] + pl[i + 1]) / 2)) << "segment " << i;
  }
  EXPECT_FALSE(lineLike(QPoint(pl[1].x(), 120)));
  // The last segment's level is carried to the right edge, but not drawn.
  EXPECT_EQ(pl[8], QPoint(187 - 4 - 1, pl[7].y()));
  EXPECT_FALSE(lineLike(QPoint((pl[7].x() + pl[8].x()) / 2 + 3, pl[7].y() - 20)));
  // The handle before key-up is one pixel larger on every side.
  EXPECT_EQ(r.env.HandleRect(4).size(), QSize(6, 6));
  EXPECT_EQ(r.env.HandleRect(3).size(), QSize(4, 4));
  const QRect big = r.env.HandleRect(4);
  EXPECT_EQ(shot.pixel(big.topLeft()), kHandle);
  const QRect small = r.env.HandleRect(2);
  EXPECT_EQ(shot.pixel(small.topLeft()), kHandle);
  EXPECT_NE(shot.pixel(small.topLeft() - QPoint(1, 1)), kHandle);
}

TEST(Envelope, DraggedBreakpointsClampToTheirRanges) {
  EnvelopeRig r;
  r.Set({40.0f, 50.0f, 60.0f, 20.0f});
  const QPoint handle = r.env.Polyline()[2];
  Press(&r.env, handle);
  EXPECT_EQ(r.env.DragRow(), 2);
  Move(&r.env, QPoint(r.env.Polyline()[1].x() - 20, -30));  // left of the previous point, above the grid
  EXPECT_EQ(r.env.Value(2), V::Float(0.0f));
  EXPECT_EQ(r.env.Value(3), V::Float(100.0f));
  Move(&r.env, QPoint(r.env.Polyline()[1].x() + 10, 71));
  EXPECT_NEAR(r.env.Value(2).AsFloat(), 10.5 * 163.67 / 25, 1e-3);
  EXPECT_NEAR(r.env.Value(3).AsFloat(), -0.5 * 200.0 / 134, 1e-3);
  Release(&r.env, QPoint(0, 0));
  // One 100 and one 102 for the control, a 101 per changed time and level.
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 101, 101, 101, 101, 102}));
  EXPECT_EQ(r.env.DragRow(), -1);
  // A press beside every handle starts nothing.
  r.parent.Clear();
  Press(&r.env, QPoint(150, 130));
  Release(&r.env, QPoint(150, 130));
  EXPECT_TRUE(r.parent.notices.empty());
}

TEST(Envelope, TypedValuesGoThroughTheLinkedEdits) {
  EnvelopeRig r;
  CDibLinkedEdit edit(0, Qt::white);
  edit.Create(&r.parent, QPoint(0, 145), 701);
  LinkEdit(&edit, &r.env, 3);
  r.Set({0, 0, 0, 25.0f});
  EXPECT_EQ(edit.text(), QStringLiteral("25.00"));
  EXPECT_EQ(edit.maxLength(), 5);
  r.env.CommitText(&edit, QStringLiteral("40"));
  EXPECT_EQ(r.env.Value(3), V::Float(40.0f));
  EXPECT_EQ(edit.text(), QStringLiteral("40.00"));
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 101, 102}));
  r.parent.Clear();
  r.env.CommitText(&edit, QStringLiteral("40"));  // the same number: nothing
  EXPECT_TRUE(r.parent.notices.empty());
  r.env.CommitText(&edit, QStringLiteral("500"));  // clamped to the level range
  EXPECT_EQ(r.env.Value(3), V::Float(100.0f));
  r.env.CommitText(&edit, QStringLiteral("x"));  // not a number: 0
  EXPECT_EQ(r.env.Value(3), V::Float(0.0f));
  r.env.StepBy(&edit, -2, true);
  EXPECT_EQ(r.env.Value(3), V::Float(-20.0f));
  r.env.StepBy(&edit, 1, false);
  EXPECT_EQ(r.env.Value(3), V::Float(-19.0f));
  EXPECT_EQ(r.env.GetAllowedCharacters(&edit), QStringLiteral("012345456789"));
}

TEST(Envelope, ANewSizeKeepsTheDrawnShape) {
  EnvelopeRig r;
  r.Set({40.0f, 100.0f, 60.0f, 50.0f});
  const std::vector<QPoint> before = r.env.Polyline();
  r.env.resize(r.env.size() + QSize(0, 0));
  r.env.OnLayout();
  EXPECT_EQ(r.env.Polyline(), before);
}

TEST(Envelope, Screenshot) {
  QWidget parent;
  parent.resize(187, 143);
  CDibEnvelopeControl env(kSkinEnvelopeGrid, 0xE6B5FFFFu, 0, 0xC8FFFFFFu, 4, 1, 4, 8, kCorvelEnvelopeSegments, -100.0f,
                          100.0f, 163.67f);
  env.Create(&parent, QPoint(0, 0), 1);
  const float values[12] = {20.0f, 100.0f, 40.0f, 60.0f, 30.0f, 60.0f, 0.0f, 60.0f, 60.0f, 0.0f, 40.0f, -40.0f};
  for (int i = 0; i < 12; ++i) env.SetValue(i, V::Float(values[i]), false, false);
  EXPECT_TRUE(parent.grab().save(ScreenshotPath("ctl3_envelope_program.png")));
}

}  // namespace
