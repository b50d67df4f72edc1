// The curve previews of the preferences: which curve a number shows, the
// tables they show, and what a preview paints.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/CorvelCurveControls.h"
#include "engine/base/CorvelTables.h"
#include "tests/controls/ControlInput.h"
#include "tests/controls/ControlRig.h"

namespace {

// Velocity curves run from 0 to 23 and volume curves from 0 to 2. A number outside is moved to the
// nearer end: 30 shows 23, -4 shows 0, and volume 3 shows 2.
TEST(CurveControl, NumbersOutsideTheFamilyShowItsNearestCurve) {
  // The widgets below need the application to exist; repeated calls return the same one.
  ControlTestApplication();
  CCorvelVelocityCurveControl velocity;
  CCorvelVolumeCurveControl volume;
  struct Case {
    CCorvelCurveControl* control;
    int asked, shown;
    const uint8_t* table;
  };
  const Case cases[] = {{&velocity, 30, 23, CorvelVelocityCurveTable(23)}, {&velocity, -4, 0, CorvelVelocityCurveTable(0)},
                        {&velocity, 13, 13, CorvelVelocityCurveTable(13)}, {&volume, -1, 0, CorvelVolumeCurveTable(0)},
                        {&volume, 2, 2, CorvelVolumeCurveTable(2)},        {&volume, 3, 2, CorvelVolumeCurveTable(2)}};
  for (const Case& c : cases) {
    c.control->SetCurve(c.asked);
    EXPECT_EQ(c.control->Curve(), c.shown) << c.asked;
    // Compares pointers: the artist must use the shared table itself, not a copy.
    EXPECT_EQ(c.control->Artist().Table(), c.table) << c.asked;
  }
}

TEST(CurveControl, TheTablesHaveTheirShapes) {
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(CorvelVelocityCurveTable(0)[i], i);
    EXPECT_EQ(CorvelVolumeCurveTable(0)[i], i);
  }
  // The logarithmic volume curve previews the law the engine plays the channel volume by.
  const CCorvelCC7LogTable played;
  const uint8_t logBegins[] = {0, 6, 18, 28, 36, 41, 46, 50, 54, 57};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(CorvelVolumeCurveTable(2)[i], logBegins[i]) << i;
  // Holds for the full table: each entry is the engine's gain for i / 127, scaled to 127 and
  // rounded. A change to the engine's law must reach the preview too.
  for (int i = 0; i < 128; ++i)
    EXPECT_EQ(CorvelVolumeCurveTable(2)[i], std::lround(127.0 * played.Lookup(i / 127.0))) << i;
  const uint8_t begins[] = {1, 3, 5, 7, 9, 11, 13, 14, 16, 18};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(CorvelVolumeCurveTable(1)[i], begins[i]) << i;
  EXPECT_EQ(CorvelVolumeCurveTable(1)[120], 127);
  // Curves 9 and 10 stop short of full velocity, at 125 and 124.
  for (int c = 0; c < 24; ++c) EXPECT_EQ(CorvelVelocityCurveTable(c)[127], c == 9 ? 125 : c == 10 ? 124 : 127) << c;
  // The table functions do not clamp as the controls do; a number outside the family gives null.
  EXPECT_EQ(CorvelVelocityCurveTable(24), nullptr);
  EXPECT_EQ(CorvelVolumeCurveTable(-1), nullptr);
}

TEST(CurveControl, APreviewPaintsItsBackgroundAndTheCurve) {
  ControlTestApplication();
  CCorvelVelocityCurveControl control;
  control.resize(132, 132);
  const QRgb dark = control.palette().color(QPalette::Dark).rgb();
  // Lists the rows, from top to bottom, where a column differs from the background, leaving out
  // the outermost row at each edge.
  auto curvePixels = [&](const QImage& im, int column) {
    std::vector<int> rows;
    for (int y = 1; y < im.height() - 1; ++y)
      if (im.pixel(column, y) != dark) rows.push_back(y);
    return rows;
  };
  // Never set: the background alone.
  const QImage blank = control.grab().toImage();
  for (int x = 1; x < 131; ++x) EXPECT_TRUE(curvePixels(blank, x).empty()) << x;

  control.SetCurve(0);
  const QImage shot = control.grab().toImage();
  // Enlarged for the saved picture only; the checks below use the original pixels.
  shot.scaled(shot.size() * 3).save(input::ShotPath("curve_identity.png"));
  // The identity rises from (2, 129) to (129, 2), drawn two pixels wide.
  const auto left = curvePixels(shot, 4), right = curvePixels(shot, 127);
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  // On the line from (2, 129) to (129, 2), x and y add up to 131, so column 4 meets it at 127 and
  // column 127 at 4. The tolerance of 4 allows for the pen's width, as front() is the topmost row.
  EXPECT_NEAR(left.front(), 127, 4);
  EXPECT_NEAR(right.front(), 4, 4);
}

}  // namespace
