// The range controls: ends, fades and the band dragged, the window's ends
// grabbing edges beyond the shown span, Alt+click, typed ends in the linked
// edits, the mixed look, and the band's fades measured on the drawn picture;
// the simple range's ends and band.
#include <gtest/gtest.h>

#include <QTest>

#include "app/CRestrictedEdit.h"
#include "controls/CorvelRanges.h"
#include "tests/controls/ControlRig.h"
#include "tests/controls/InputRig.h"
#include "support/Screenshots.h"

namespace {

using V = ControlValue;

struct RangeRig {
  explicit RangeRig(CDibRangeControl* c) : control(c) {
    parent.resize(420, 120);
    control->Create(&parent, QPoint(10, 10), 601);
  }
  void Set(int low, int lowFade, int high, int highFade) {
    const int v[4] = {low, lowFade, high, highFade};
    for (int i = 0; i < 4; ++i) control->SetValue(i, V::Int(v[i]), false, false);
    parent.Clear();
  }
  std::vector<int> Values() const {
    return {control->Value(0).AsInt(), control->Value(1).AsInt(), control->Value(2).AsInt(), control->Value(3).AsInt()};
  }
  // The pixel of the axis at position p (the middle row).
  QPoint At(int p) const { return QPoint(p, 7); }
  // The control outlives the rig: it leaves the parent first.
  ~RangeRig() { control->setParent(nullptr); }
  RecordingParent parent;
  CDibRangeControl* control;
};

TEST(RangeControl, PositionsFollowTheShownSpan) {
  CCorvelLinksKeyRangeControl key;
  RangeRig r(&key);
  EXPECT_EQ(key.size(), QSize(351, 14));
  // 88 keys in 88 slots over the whole width; the last pixel is C7's.
  EXPECT_EQ(key.PositionOf(21), 0);
  EXPECT_EQ(key.PositionOf(108), 87 * 351 / 88);
  EXPECT_EQ(key.PositionOf(60), 39 * 351 / 88);
  EXPECT_EQ(key.SlotEnd(108), 350);
  EXPECT_EQ(key.SlotEnd(60), 40 * 351 / 88 - 1);
  EXPECT_EQ(key.ValueAt(350), 108);
  EXPECT_EQ(key.ValueAt(key.PositionOf(60)), 60);
  EXPECT_EQ(key.ValueAt(key.PositionOf(60) - 1), 59);
  CCorvelLinksVelocityRangeControl velocity;
  RangeRig v(&velocity);
  EXPECT_EQ(velocity.PositionOf(127), 350);
  EXPECT_EQ(velocity.ValueAt(175), 175 * 127 / 350);
}

TEST(RangeControl, EdgeAndBandDragsKeepTheSpanOrdered) {
  struct Case {
    const char* what;
    std::vector<int> start;
    int grab;  // the value whose edge is pressed, or -1 for a point inside the band
    int to;    // the pixel the pointer ends at
    Qt::KeyboardModifiers mods;
    std::vector<int> expected;
  };
  CCorvelLinksVelocityRangeControl c;  // 0..127 over 351 pixels
  RangeRig r(&c);
  auto px = [&](int v) { return c.PositionOf(v); };
  const Case cases[] = {
      {"low end", {20, 0, 100, 0}, 20, px(40), Qt::NoModifier, {c.ValueAt(px(40)), 0, 100, 0}},
      {"low end past high pushes high", {20, 0, 60, 0}, 20, px(90), Qt::NoModifier,
       {c.ValueAt(px(90)), 0, c.ValueAt(px(90)), 0}},
      {"Alt on the low end pulls the fade out", {20, 0, 100, 0}, 20, px(35), Qt::AltModifier,
       {c.ValueAt(px(20)), c.ValueAt(px(35)) - c.ValueAt(px(20)), 100, 0}},  // the press snaps low to its pixel
      {"low fade above high pushes high and shrinks its fade", {20, 10, 60, 20}, 30, px(90), Qt::NoModifier,
       {20, c.ValueAt(px(90)) - 20, c.ValueAt(px(90)), 0}},
      {"high end beyond the window clamps to 127", {20, 0, 100, 0}, 100, 500, Qt::NoModifier, {20, 0, 127, 0}},
      {"low end below the window clamps to 0", {20, 0, 100, 0}, 20, -40, Qt::NoModifier, {0, 0, 100, 0}},
      {"high end below low pulls low under the high fade", {50, 5, 100, 5}, 100, px(30), Qt::NoModifier,
       {c.ValueAt(px(30)) - 5, 0, c.ValueAt(px(30)), 5}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    r.Set(k.start[0], k.start[1], k.start[2], k.start[3]);
    Drag(&c, r.At(px(k.grab)), r.At(k.to), k.mods);
    EXPECT_EQ(r.Values(), k.expected);
    const std::vector<int> codes = r.parent.Codes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), 100);
    EXPECT_EQ(codes.back(), 102);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 101), static_cast<long>(codes.size()) - 2);
    EXPECT_EQ(c.DragMode(), -1);
  }
  // The band moves every edge by the same pixels.
  r.Set(30, 10, 80, 10);
  const int from = px(55);
  Drag(&c, r.At(from), r.At(from + 50));
  EXPECT_EQ(r.Values(), (std::vector<int>{c.ValueAt(px(30) + 50), c.ValueAt(px(40) + 50) - c.ValueAt(px(30) + 50),
                                          c.ValueAt(px(80) + 50), c.ValueAt(px(80) + 50) - c.ValueAt(px(70) + 50)}));
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 101, 101, 102}));
  // A press outside the band and the edges does nothing.
  r.Set(30, 0, 40, 0);
  Drag(&c, r.At(px(100)), r.At(px(110)));
  EXPECT_TRUE(r.parent.notices.empty());
}

TEST(RangeControl, WindowEndsGrabEdgesBeyondTheShownKeys) {
  CCorvelLinksKeyRangeControl c;  // shows 21..108, values run 0..127
  RangeRig r(&c);
  r.Set(10, 0, 60, 0);
  EXPECT_EQ(c.HitTest(1), CDibRangeControl::kLow);
  r.Set(5, 10, 60, 0);  // the fade edge at 15 lies left of the window too
  EXPECT_EQ(c.HitTest(1), CDibRangeControl::kLowFade);
  r.Set(30, 0, 120, 0);
  EXPECT_EQ(c.HitTest(349), CDibRangeControl::kHigh);
  Drag(&c, r.At(349), r.At(c.PositionOf(100)));
  EXPECT_EQ(c.Value(2).AsInt(), c.ValueAt(c.PositionOf(100)));
  // A velocity range shows its whole scale: nothing hides beyond its ends.
  CCorvelLinksVelocityRangeControl v;
  RangeRig rv(&v);
  rv.Set(40, 0, 60, 0);
  EXPECT_EQ(v.HitTest(1), -1);
}

TEST(RangeControl, AltClickResetsToTheFullSpanOnce) {
  CCorvelLinksVelocityRangeControl c;
  RangeRig r(&c);
  r.Set(30, 5, 80, 5);
  Press(&c, r.At(c.PositionOf(55)), Qt::AltModifier);
  Release(&c, r.At(c.PositionOf(55)));
  EXPECT_EQ(r.Values(), (std::vector<int>{0, 0, 127, 0}));
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 101, 102}));
  r.parent.Clear();
  Press(&c, r.At(c.PositionOf(55)), Qt::AltModifier);
  Release(&c, r.At(c.PositionOf(55)));
  EXPECT_TRUE(r.parent.notices.empty());
}

TEST(RangeControl, TypedEndsGoThroughTheLinkedEdits) {
  CCorvelLinksKeyRangeControl c;
  RangeRig r(&c);
  CDibLinkedEdit edits[4] = {{0, Qt::white}, {0, Qt::white}, {0, Qt::white}, {0, Qt::white}};
  for (int i = 0; i < 4; ++i) {
    edits[i].Create(&r.parent, QPoint(10 + 60 * i, 40), 610 + i);
    edits[i].resize(50, 18);
    LinkEdit(&edits[i], &c, i);
  }
  r.Set(36, 0, 96, 0);
  EXPECT_EQ(edits[0].text(), QStringLiteral("C1"));  // the ends read as notes
  EXPECT_EQ(edits[1].text(), QStringLiteral("0"));
  EXPECT_EQ(edits[2].text(), QStringLiteral("C6"));
  EXPECT_EQ(edits[0].maxLength(), 3);
  EXPECT_EQ(c.GetAllowedCharacters(&edits[0]), QStringLiteral("012345456789"));

  c.CommitText(&edits[2], QStringLiteral("72"));
  EXPECT_EQ(c.Value(2), V::Int(72));
  EXPECT_EQ(edits[2].text(), QStringLiteral("C4"));
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 101, 102}));
  // A low fade that passes high pushes high along and refreshes every edit.
  r.parent.Clear();
  c.CommitText(&edits[1], QStringLiteral("50"));
  EXPECT_EQ(r.Values(), (std::vector<int>{36, 50, 86, 0}));
  EXPECT_EQ(edits[2].text(), QStringLiteral("D5"));
  // Text without digits commits 0; the same number again sends nothing.
  r.parent.Clear();
  c.CommitText(&edits[3], QStringLiteral("x"));
  EXPECT_TRUE(r.parent.notices.empty());
  c.CommitText(&edits[0], QStringLiteral("abc"));
  EXPECT_EQ(c.Value(0), V::Int(0));
  // Arrow keys step the value in the edit as one gesture; Page keys by ten.
  r.parent.Clear();
  edits[3].setFocus();
  QTest::keyClick(&edits[3], Qt::Key_PageUp);
  EXPECT_EQ(c.Value(3), V::Int(10));
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 101, 102}));
  // Mixed: the edits go blank; the same number sends the gesture but no change.
  c.SetMixed(true);
  c.SetValue(0, V::Int(0), false, false);
  EXPECT_TRUE(edits[0].text().isEmpty());
  QString tip;
  c.GetText(tip);
  EXPECT_TRUE(tip.isEmpty());
  r.parent.Clear();
  c.CommitText(&edits[0], QStringLiteral("0"));
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 102}));
  // An edit that is not attached commits nothing.
  CDibLinkedEdit stray(0, Qt::white);
  r.parent.Clear();
  c.CommitText(&stray, QStringLiteral("5"));
  EXPECT_TRUE(r.parent.notices.empty());
}

TEST(RangeControl, TheTrackingTipNamesTheDraggedEdge) {
  CCorvelLinksKeyRangeControl c;
  RangeRig r(&c);
  CDibToolTip tip(&r.parent);
  c.SetToolTip(&tip);
  r.Set(48, 12, 84, 0);
  Press(&c, r.At(c.PositionOf(60)));  // the low fade's inner edge
  EXPECT_EQ(c.DragMode(), CDibRangeControl::kLowFade);
  EXPECT_EQ(tip.text(), FormatNoteName(c.ValueAt(c.PositionOf(60))));  // the press snaps to its pixel
  Release(&c, r.At(c.PositionOf(60)));
  EXPECT_TRUE(c.HideTimerRunning());
  QString text;
  c.GetText(text);
  EXPECT_EQ(text, QStringLiteral("C2 - C5"));
  QTRY_VERIFY_WITH_TIMEOUT(tip.Tool() == nullptr, 5000);
}

// The drawn band, measured on the picture: faint at the outer end of each
// fade, solid in the body, and the four lines darker than both sides.
TEST(RangeControl, TheBandIsDrawnWhereTheValuesSay) {
  CCorvelLinksVelocityRangeControl c;
  RangeRig r(&c);
  r.Set(20, 20, 100, 20);
  const QImage shot = c.grab().toImage();
  shot.save(ScreenshotPath("ctl3_range_band.png"));
  const int y = 7;
  const int p0 = c.PositionOf(20), p1 = c.PositionOf(40), p2 = c.PositionOf(80), p3 = c.PositionOf(100);
  const QColor body = QColor::fromRgb(c.ColourStrip()[y]);
  auto distance = [&](int x) {
    const QColor s = shot.pixelColor(x, y);
    return std::abs(s.red() - body.red()) + std::abs(s.green() - body.green()) + std::abs(s.blue() - body.blue());
  };
  EXPECT_LT(distance((p1 + p2) / 2), 6);  // the body is the strip's colour
  EXPECT_GT(distance(p0 + 2), 150);        // the fade starts faint
  EXPECT_LT(distance(p1 - 2), 60);         // and is nearly solid at its inner edge
  EXPECT_GT(distance(p3 - 2), 150);
  EXPECT_LT(distance(p2 + 2), 60);
  EXPECT_GT(distance(p0 - 6), 150);  // outside the band: the track
  EXPECT_GT(distance(p3 + 6), 150);
  for (int p : {p1, p2})
    EXPECT_LT(qGray(shot.pixel(p, y)), qGray(shot.pixel(p + 4 - (p == p2) * 8, y))) << p;
  // Mixed: no band at all.
  c.SetMixed(true);
  c.update();
  const QImage mixed = c.grab().toImage();
  EXPECT_EQ(mixed.pixel((p1 + p2) / 2, y), mixed.pixel(p3 + 6, y));
}

TEST(RangeControl, ProgramChangesStoreWithoutNotifying) {
  CCorvelLinksVelocityRangeControl c;
  RangeRig r(&c);
  r.Set(10, 0, 20, 0);
  c.SetValue(0, V::Int(90), false, false);  // stored as given: high stays below
  EXPECT_EQ(r.Values(), (std::vector<int>{90, 0, 20, 0}));
  EXPECT_TRUE(r.parent.notices.empty());
  c.SetValue(0, V::Int(200), true, true);  // by the user: clamped and ordered
  EXPECT_EQ(r.Values(), (std::vector<int>{127, 0, 127, 0}));
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 101, 102}));
}

// --- simple range ----------------------------------------------------------------------------

struct SimpleRig {
  SimpleRig() {
    parent.resize(420, 60);
    control.Create(&parent, QPoint(10, 10), 620);
  }
  RecordingParent parent;
  CVoiceZoneRegionControl control;
};

TEST(SimpleRange, EndsCarryEachOtherAndTheBandSnapsToPixels) {
  SimpleRig r;
  CVoiceZoneRegionControl& c = r.control;
  EXPECT_EQ(c.Value(0), V::Int(0));
  EXPECT_EQ(c.Value(1), V::Int(0));
  EXPECT_EQ(c.PositionOf(10000), 350);
  EXPECT_EQ(c.PositionOf(5000), 175);
  EXPECT_EQ(c.ValueAt(1), 29);  // 10000 / 350 rounded
  c.SetValue(1, V::Int(6000), false, false);
  c.SetValue(0, V::Int(2000), false, false);
  r.parent.Clear();
  // The low end dragged past high carries high along.
  Drag(&c, QPoint(c.PositionOf(2000), 7), QPoint(c.PositionOf(8000), 7));
  EXPECT_EQ(c.Value(0).AsInt(), c.ValueAt(c.PositionOf(8000)));
  EXPECT_EQ(c.Value(1), c.Value(0));
  EXPECT_EQ(r.parent.Codes().front(), 100);
  EXPECT_EQ(r.parent.Codes().back(), 102);
  // A press on the band that does not move rewrites both ends from their pixels.
  c.SetValue(0, V::Int(1001), false, false);
  c.SetValue(1, V::Int(5001), false, false);
  r.parent.Clear();
  Drag(&c, QPoint(c.PositionOf(3000), 7), QPoint(c.PositionOf(3000), 7));
  EXPECT_EQ(c.Value(0).AsInt(), c.ValueAt(c.PositionOf(1001)));
  EXPECT_EQ(c.Value(1).AsInt(), c.ValueAt(c.PositionOf(5001)));
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 101, 101, 102}));
  // Alt+click anywhere resets to the full scale.
  r.parent.Clear();
  Press(&c, QPoint(c.PositionOf(1001), 7), Qt::AltModifier);
  Release(&c, QPoint(c.PositionOf(1001), 7));
  EXPECT_EQ(c.Value(0), V::Int(0));
  EXPECT_EQ(c.Value(1), V::Int(10000));
  EXPECT_EQ(r.parent.Codes(), (std::vector<int>{100, 101, 102}));
}

TEST(SimpleRange, TypedEndsStopAtThreeDigitsAndTheBandIsAtLeastOnePixel) {
  SimpleRig r;
  CVoiceZoneRegionControl& c = r.control;
  CDibLinkedEdit low(0, Qt::white), high(0, Qt::white);
  low.Create(&r.parent, QPoint(10, 30), 621);
  high.Create(&r.parent, QPoint(80, 30), 622);
  LinkEdit(&low, &c, 0);
  LinkEdit(&high, &c, 1);
  EXPECT_EQ(low.maxLength(), 3);
  c.CommitText(&high, QStringLiteral("900"));
  c.CommitText(&low, QStringLiteral("950"));  // above high: high follows
  EXPECT_EQ(c.Value(1), V::Int(950));
  EXPECT_EQ(high.text(), QStringLiteral("950"));
  // Equal ends draw a band of at least one pixel.
  c.SetValue(0, V::Int(5000), false, false);
  c.SetValue(1, V::Int(5000), false, false);
  const QImage shot = c.grab().toImage();
  const QImage track = CorvelSkinBitmap(kSkinZoneVelocityRange);
  const int x = c.PositionOf(5000);
  EXPECT_NE(shot.pixel(x, 7), track.pixel(x, 7));
  EXPECT_EQ(shot.pixel(x + 3, 7), track.pixel(x + 3, 7));
}

TEST(RangeControls, Screenshot) {
  QWidget parent;
  parent.resize(380, 150);
  parent.setStyleSheet(QStringLiteral("background: #1c2128"));
  CCorvelLinksKeyRangeControl key;
  CCorvelLinksVelocityRangeControl velocity;
  CCorvelLinksCcRangeControl cc;
  CVoiceZoneRegionControl region;
  key.Create(&parent, QPoint(10, 10), 1);
  velocity.Create(&parent, QPoint(10, 40), 2);
  cc.Create(&parent, QPoint(10, 70), 3);
  region.Create(&parent, QPoint(10, 100), 4);
  const int values[3][4] = {{36, 12, 96, 6}, {20, 30, 110, 10}, {0, 0, 64, 32}};
  CDibRangeControl* ranges[3] = {&key, &velocity, &cc};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4; ++i) ranges[k]->SetValue(i, V::Int(values[k][i]), false, false);
  region.SetValue(1, V::Int(7000), false, false);
  region.SetValue(0, V::Int(2500), false, false);
  velocity.setEnabled(false);
  EXPECT_TRUE(parent.grab().save(ScreenshotPath("ctl3_ranges.png")));
}

}  // namespace
