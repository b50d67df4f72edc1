// The level ruler: its labels in percent, level and decibels, its ticks
// against the display's level-to-pixel mapping, and the zero-threshold
// handles dragged with the mouse.
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>

#include "tests/views/RulerRig.h"

// Each case sets the unit and then formats, so the expected texts fix the rounding per unit.
// Percent drops trailing zeros (0.75 gives "75", 0.125 gives "12.5"), the plain level keeps four
// decimals, and decibels follow 20·log10 of the magnitude: 0.5 gives -6.02, shown as "-6.0". The
// sign is lost there, so -1.0 reads "0.0", and level 0, which has no logarithm, reads "-Inf.".
TEST(WaveformLevelRuler, FormatsLevels) {
  RulerRig rig(1000);
  struct Case {
    int unit;
    float level;
    const char* text;
  };
  const Case cases[] = {
      {kLevelUnitPercent, 0.75f, "75"},  {kLevelUnitPercent, 1.0f, "100"}, {kLevelUnitPercent, 0.125f, "12.5"},
      {kLevelUnitPercent, -0.5f, "-50"}, {kLevelUnitPercent, 0.0f, "0"},    {kLevelUnitPlain, 0.25f, "0.2500"},
      {kLevelUnitPlain, -1.0f, "-1.0000"}, {kLevelUnitDecibels, 0.0f, "-Inf."}, {kLevelUnitDecibels, 0.5f, "-6.0"},
      {kLevelUnitDecibels, -1.0f, "0.0"},  {kLevelUnitDecibels, 0.1f, "-20.0"},
  };
  for (const Case& c : cases) {
    rig.level->SetUnit(c.unit);
    EXPECT_EQ(rig.level->FormatLevel(c.level).toStdString(), c.text) << c.unit << " " << c.level;
  }
}

TEST(WaveformLevelRuler, TicksFollowTheLevelMapping) {
  RulerRig rig(20000, 1, 240);
  CWaveformVerticalRuler& r = *rig.level;
  CWaveformDisplay& d = *rig.display;
  r.SetUnit(kLevelUnitPlain);
  r.Update();
  // 240 pixels: 8 steps per half, labels at every other level from +1 down.
  std::vector<std::string> labels;
  // The ticks are keyed by pixel row in ascending order, so this walk meets the highest level
  // first and the labels come out from +1 down.
  for (const auto& [y, tick] : r.ticks)
    if (tick.longTick) labels.push_back(tick.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1.0000", "0.7500", "0.5000", "0.2500", "0.0000", "-0.2500", "-0.5000",
                                               "-0.7500", "-1.0000"}));
  // Two halves of 8 steps plus the centre tick make 17.
  EXPECT_EQ(r.ticks.size(), 17u);
  for (int k = 0; k <= 16; ++k) {
    // Steps of 0.125 are exact in binary, so each computed level lands on its tick's row: k = 2 is
    // 0.75 and long, k = 3 is 0.625 and short.
    const int y = d.LevelToY(1.0f - k * 0.125f, 0);
    ASSERT_TRUE(r.ticks.count(y)) << k;
    EXPECT_EQ(r.ticks[y].longTick, k % 2 == 0);
  }
  // Rendered: a line at the right edge on each tick's row, longer for long ticks.
  const QImage image = RulerRig::Render(&r);
  for (const auto& [y, tick] : r.ticks) {
    // Tick rows are in the display's coordinates; DisplayOffset turns them into rows of the ruler
    // widget, which is what the rendered image uses.
    const int Y = y + r.DisplayOffset();
    EXPECT_EQ(image.pixel(image.width() - 1, Y), kRulerTestColour) << Y;
    // The fourth column from the right tells the two lengths apart, because a short tick ends
    // before it.
    EXPECT_EQ(image.pixel(image.width() - 4, Y) == kRulerTestColour, tick.longTick) << Y;
  }
  // At gain 2 the ticks step by half as much and only visible levels count.
  d.SetVerticalZoom(1);
  // No Update() call comes before this loop, so it also checks that changing the display's
  // vertical zoom rebuilds the ruler's ticks.
  for (const auto& [y, tick] : r.ticks) {
    // std::stof throws on an empty string, hence the "0" for unlabelled ticks.
    const float level = std::stof(tick.label.empty() ? "0" : tick.label);
    if (!tick.label.empty()) EXPECT_LE(std::fabs(level), 0.5f + 1e-4f) << tick.label;
    EXPECT_GE(y, d.ChannelRows()[0].top);
    EXPECT_LT(y, d.ChannelRows()[0].bottom);
  }
  // Checked with count() first, since operator[] on the next line would insert an empty tick for a
  // missing row and hide the failure.
  ASSERT_TRUE(r.ticks.count(d.LevelToY(0.0625f, 0)));
  EXPECT_FALSE(r.ticks[d.LevelToY(0.0625f, 0)].longTick);
  EXPECT_EQ(r.ticks[d.LevelToY(0.125f, 0)].label, "0.1250");
  // Decibels: the centre reads -Inf.
  d.SetVerticalZoom(0);
  r.SetUnit(kLevelUnitDecibels);
  r.Update();
  EXPECT_EQ(r.ticks[d.LevelToY(0.0f, 0)].label, "-Inf.");
  EXPECT_EQ(r.ticks[d.LevelToY(0.5f, 0)].label, "-6.0");
}

TEST(WaveformLevelRuler, SecondChannelStartsUnlabelled) {
  RulerRig rig(20000, 2, 241);
  CWaveformVerticalRuler& r = *rig.level;
  r.Update();
  const WaveRect& second = rig.display->ChannelRows()[1];
  // The first tick at or below the second channel's top row, which is that channel's topmost one.
  const auto firstOfSecond = r.ticks.lower_bound(second.top);
  ASSERT_NE(firstOfSecond, r.ticks.end());
  EXPECT_TRUE(firstOfSecond->second.longTick);
  EXPECT_TRUE(firstOfSecond->second.label.empty());
  // Long and short ticks alternate, so two steps on is the next long tick, and that one does carry
  // a label.
  EXPECT_FALSE(std::next(firstOfSecond, 2)->second.label.empty());
  // Two handles per channel, one for each sign of the threshold.
  EXPECT_EQ(r.Handles().size(), 4u);
}

TEST(WaveformLevelRuler, DraggingTheThreshold) {
  RulerRig rig(20000, 2, 240);
  CWaveformVerticalRuler& r = *rig.level;
  CWaveformDisplay& d = *rig.display;
  r.SetShowThreshold(true);
  d.SetZeroThreshold(0.05f);
  d.RefreshRulers();
  ASSERT_EQ(r.Handles().size(), 4u);
  const QRect upper = r.Handles()[0];
  EXPECT_EQ(upper.top(), d.LevelToY(0.05f, 0) + r.DisplayOffset());
  const QRect lower = r.Handles()[1];
  // The lower handle hangs the other way round: its last pixel row, not its top, lies on the
  // negative threshold. QRect::bottom() is already that last row, so the +1 on both sides cancels
  // out.
  EXPECT_EQ(lower.bottom() + 1, d.LevelToY(-0.05f, 0) + r.DisplayOffset() + 1);
  // Grab the upper handle 3 pixels under its top and pull it up 20 pixels.
  rig.parent.codes.clear();
  const QPoint grab(upper.left() + 4, upper.top() + 3);
  Mouse(&r, QEvent::MouseButtonPress, grab);
  EXPECT_EQ(r.DraggedChannel(), 0);
  Mouse(&r, QEvent::MouseMove, grab - QPoint(0, 20));
  // The drag keeps the 3 pixels between pointer and handle top, so the level comes from the
  // handle's moved edge and not from the pointer's row.
  const float expected = std::fabs(d.YToLevel(upper.top() - 20 - r.DisplayOffset(), 0));
  EXPECT_FLOAT_EQ(d.ZeroThreshold(), expected);
  EXPECT_GT(d.ZeroThreshold(), 0.05f);
  // One value for every channel and both signs: all four handles moved.
  EXPECT_EQ(r.Handles()[0].top(), d.LevelToY(expected, 0) + r.DisplayOffset());
  EXPECT_EQ(r.Handles()[3].bottom() + 1, d.LevelToY(-expected, 1) + r.DisplayOffset() + 1);
  // Above +1 or below the centre the handle stops.
  Mouse(&r, QEvent::MouseMove, grab - QPoint(0, 500));
  // A move out of range is refused rather than clamped, so the threshold keeps its last accepted
  // value instead of jumping to 1 or 0.
  EXPECT_FLOAT_EQ(d.ZeroThreshold(), expected);
  Mouse(&r, QEvent::MouseMove, grab + QPoint(0, 80));
  EXPECT_FLOAT_EQ(d.ZeroThreshold(), expected);
  Mouse(&r, QEvent::MouseButtonRelease, grab);
  EXPECT_EQ(r.DraggedChannel(), -1);
  // Three moves were sent but one change is reported: the two refused ones notify nobody.
  EXPECT_EQ(rig.parent.codes, (std::vector<int>{kRulerDragBegin, kRulerDragChanged, kRulerDragEnd}));
  EXPECT_EQ(rig.parent.lastControlId, 20);
  EXPECT_EQ(rig.parent.lastSender, &r);
  // The lower handle of the second channel, dragged down, widens the threshold too.
  rig.parent.codes.clear();
  // Taken as a copy, because the drag moves the handles while the expected value below still needs
  // the starting position.
  const QRect low2 = r.Handles()[3];
  const QPoint g2(low2.left() + 2, low2.top() + 2);
  Mouse(&r, QEvent::MouseButtonPress, g2);
  EXPECT_EQ(r.DraggedChannel(), 1);
  Mouse(&r, QEvent::MouseMove, g2 + QPoint(0, 6));
  // The edge that counts is the handle's bottom row, 10 rows below its top; with the 6 dragged
  // pixels that gives top + 6 + 10. The level there is negative, and the threshold stores its
  // magnitude.
  EXPECT_FLOAT_EQ(d.ZeroThreshold(), std::fabs(d.YToLevel(low2.top() + 6 + 10 - r.DisplayOffset(), 1)));
  EXPECT_GT(d.ZeroThreshold(), expected);
  Mouse(&r, QEvent::MouseButtonRelease, g2);
  EXPECT_EQ(rig.parent.Count(kRulerDragChanged), 1);
  // A press off the handles starts nothing.
  rig.parent.codes.clear();
  Mouse(&r, QEvent::MouseButtonPress, {2, 5});
  Mouse(&r, QEvent::MouseMove, {2, 50});
  Mouse(&r, QEvent::MouseButtonRelease, {2, 50});
  EXPECT_TRUE(rig.parent.codes.empty());
}

TEST(WaveformLevelRuler, HiddenThresholdStillDragsButTellsNothing) {
  RulerRig rig(20000, 1, 240);
  CWaveformVerticalRuler& r = *rig.level;
  CDibToolTip tip(&rig.parent);
  DibToolInfo info;
  r.SetToolTip(&tip, info);
  r.SetUnit(kLevelUnitDecibels);
  // The handle rectangles exist even while the threshold is hidden, which is why it can still be
  // grabbed further down.
  const QRect upper = r.Handles()[0];
  const QPoint on = upper.center();
  EXPECT_TRUE(r.TipTextAt(on).isEmpty());
  r.SetShowThreshold(true);
  EXPECT_EQ(r.TipTextAt(on).toStdString(), r.FormatLevel(rig.display->ZeroThreshold()).toStdString() + " dB");
  r.SetUnit(kLevelUnitPercent);
  // In percent the tip cuts the number to four characters before adding the sign; in decibels it
  // shows the whole text.
  EXPECT_EQ(r.TipTextAt(on).toStdString(), r.FormatLevel(rig.display->ZeroThreshold()).left(4).toStdString() + "%");
  EXPECT_TRUE(r.TipTextAt({2, 2}).isEmpty());
  // Hovering the handle shows the tip with its text; leaving hides it.
  Mouse(&r, QEvent::MouseMove, on);
  EXPECT_TRUE(tip.isVisible());
  EXPECT_EQ(tip.text(), r.TipTextAt(on));
  Mouse(&r, QEvent::MouseMove, {2, 2});
  EXPECT_FALSE(tip.isVisible());
  r.SetShowThreshold(false);
  rig.parent.codes.clear();
  Mouse(&r, QEvent::MouseButtonPress, on);
  Mouse(&r, QEvent::MouseButtonRelease, on);
  // Begin and end without a change between them, since the pointer never moved.
  EXPECT_EQ(rig.parent.codes, (std::vector<int>{kRulerDragBegin, kRulerDragEnd}));
  // The icons are drawn only while shown.
  r.SetShowThreshold(true);
  QImage shown = RulerRig::Render(&r);
  r.SetShowThreshold(false);
  QImage hidden = RulerRig::Render(&r);
  // A point inside the upper handle's icon, so the two renderings must differ there.
  const QPoint icon(r.width() - 6, upper.top() + 2);
  EXPECT_NE(shown.pixel(icon), hidden.pixel(icon));
}

TEST(WaveformLevelRuler, VoiceZoneVariantIgnoresDoubleClicks) {
  for (bool voiceZones : {false, true}) {
    RulerRig rig(20000, 1, 240);
    CWaveformVerticalRuler* r = voiceZones ? new CVoiceZoneWaveformVerticalRuler(&rig.parent)
                                           : new CWaveformVerticalRuler(&rig.parent);
    r->setGeometry(rig.level->geometry());
    // The new ruler takes the rig's own level ruler's place in the map, and attaching the map
    // again makes the display use it.
    rig.rulers[kLevelRulerId] = r;
    rig.display->AttachRulers(&rig.rulers);
    const QPoint on = r->Handles()[0].center();
    rig.parent.codes.clear();
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(on), QPointF(r->mapToGlobal(on)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(r, &e);
    // The plain ruler treats a double click like a press and begins a drag; the voice zone variant
    // lets it pass without a notification.
    EXPECT_EQ(rig.parent.Count(kRulerDragBegin), voiceZones ? 0 : 1);
    // Detach before deleting, or the display would keep a pointer to the destroyed ruler through
    // the map.
    rig.display->AttachRulers(nullptr);
    delete r;
  }
}
