// The time ruler's marker band: icons where the display puts the markers,
// dragging, Ctrl+click selection, filters and the tooltip.
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include "tests/views/RulerRig.h"

namespace {

struct StripRig : RulerRig {
  StripRig() : RulerRig(100000, 2, 200) {
    AddLoop(20000, 40000);
    AddOnset(10000, 0.8f);
    AddMarker(kMarkerDefault, 60000);
    UseMarkers();
    display->SetZoom(125, true);  // 800 pixels show the whole sample
    time->SetLoopMargin(8);
    time->Update();
  }
  WaveformMarker* Find(int type) {
    for (WaveformMarker& m : markers)
      if (m.type == type) return &m;
    return nullptr;
  }
  // The icon's middle column on the ruler, a few rows above the bottom.
  QPoint IconPoint(const WaveformMarker& m) const {
    return {display->FrameToX(m.frame) + time->DisplayOffset(), time->height() - time->IconSize() / 2};
  }
};

// Pixels of an icon or text: neither the background nor the tick colour.
bool Inked(const QImage& image, QRect area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.valid(x, y) && image.pixel(x, y) != 0xFFFFFFFFu && image.pixel(x, y) != kRulerTestColour) return true;
  return false;
}

// The display's dotted line of a default marker.
const QRgb kDefaultLine = 0xFFCCECFFu;

bool DisplayLineAt(CWaveformDisplay& d, int x, QRgb colour) {
  QImage image(d.size(), QImage::Format_RGB32);
  QPainter p(&image);
  d.Render(&p);
  p.end();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) count += image.pixel(x, y) == colour;
  return count > image.height() / 4;
}

}  // namespace

TEST(WaveformMarkerStrip, IconsStandWhereTheDisplayPutsTheMarkers) {
  StripRig rig;
  EXPECT_EQ(rig.time->IconSize(), 32);  // a 40-pixel ruler
  const QImage image = RulerRig::Render(rig.time);
  for (const WaveformMarker& m : rig.markers) {
    SCOPED_TRACE(m.type);
    const int X = rig.display->FrameToX(m.frame) + rig.time->DisplayOffset();
    // Ink in the icon's band around the marker's column; none well clear of it.
    EXPECT_TRUE(Inked(image, QRect(X - 2, image.height() - 24, 5, 23)));
    EXPECT_FALSE(Inked(image, QRect(X + 30, image.height() - 24, 10, 23)));
    WaveformMarker* hit = nullptr;
    ASSERT_TRUE(rig.time->HitTestMarker(rig.IconPoint(m), &hit, nullptr, true));
    EXPECT_EQ(hit, &m);
  }
  // A type made invisible leaves the ruler and the display.
  rig.time->SetMarkerTypeVisible(kMarkerDefault, false);
  const WaveformMarker& other = *rig.Find(kMarkerDefault);
  EXPECT_FALSE(rig.time->HitTestMarker(rig.IconPoint(other), nullptr, nullptr, false));
  const QImage without = RulerRig::Render(rig.time);
  const int X = rig.display->FrameToX(other.frame) + rig.time->DisplayOffset();
  EXPECT_FALSE(Inked(without, QRect(X - 2, without.height() - 24, 5, 23)));
  EXPECT_FALSE(DisplayLineAt(*rig.display, rig.display->FrameToX(other.frame), kDefaultLine));
  rig.time->SetMarkerTypeVisible(kMarkerDefault, true);
  EXPECT_TRUE(DisplayLineAt(*rig.display, rig.display->FrameToX(other.frame), kDefaultLine));
}

TEST(WaveformMarkerStrip, DraggingALoopStart) {
  StripRig rig;
  WaveformMarker* start = rig.Find(kMarkerLoopStart);
  const QPoint p = rig.IconPoint(*start) + QPoint(3, 0);
  rig.parent.codes.clear();
  Mouse(rig.time, QEvent::MouseButtonPress, p);
  ASSERT_EQ(rig.time->DraggedMarker(), start);
  EXPECT_TRUE(rig.time->DragTimerRunning());
  EXPECT_EQ(rig.time->DragMinimum(), 0);
  EXPECT_EQ(rig.time->DragMaximum(), 40000 - 8);
  // 40 pixels right: the icon's column follows the pointer, keeping the grab offset.
  Mouse(rig.time, QEvent::MouseMove, p + QPoint(40, 0));
  const int expected = rig.display->XToFrame(p.x() + 40 - 3 - rig.time->DisplayOffset());
  EXPECT_EQ(start->frame, expected);
  EXPECT_EQ(rig.display->FrameToX(start->frame), rig.display->FrameToX(20000) + 40);
  // The display draws the loop line at the new frame.
  EXPECT_TRUE(DisplayLineAt(*rig.display, rig.display->FrameToX(start->frame), 0xFF909030u));
  // Past its loop end it stops at the loop margin.
  Mouse(rig.time, QEvent::MouseMove, p + QPoint(600, 0));
  EXPECT_EQ(start->frame, 40000 - 8);
  Mouse(rig.time, QEvent::MouseButtonRelease, p + QPoint(600, 0));
  EXPECT_EQ(rig.time->DraggedMarker(), nullptr);
  EXPECT_FALSE(rig.time->DragTimerRunning());
  EXPECT_EQ(rig.parent.codes.front(), kRulerDragBegin);
  EXPECT_EQ(rig.parent.codes.back(), kRulerDragEnd);
  EXPECT_EQ(rig.parent.Count(kRulerDragChanged), 2);
  EXPECT_EQ(rig.parent.lastControlId, 21);
  // The loop end cannot come closer than the margin either.
  WaveformMarker* end = rig.Find(kMarkerLoopEnd);
  int lo = 0, hi = 0;
  rig.time->GetMarkerRegion(*end, &lo, &hi);
  EXPECT_EQ(lo, 40000);
  EXPECT_EQ(hi, 99999);
}

TEST(WaveformMarkerStrip, LockedMarkersStayButCtrlClickSelects) {
  StripRig rig;
  WaveformMarker* start = rig.Find(kMarkerLoopStart);
  start->locked = true;
  const QPoint p = rig.IconPoint(*start);
  rig.parent.codes.clear();
  Mouse(rig.time, QEvent::MouseButtonPress, p);
  Mouse(rig.time, QEvent::MouseMove, p + QPoint(30, 0));
  Mouse(rig.time, QEvent::MouseButtonRelease, p + QPoint(30, 0));
  EXPECT_EQ(start->frame, 20000);
  EXPECT_EQ(rig.parent.Count(kRulerDragBegin), 0);
  // Ctrl+click on the locked loop start selects its loop.
  Mouse(rig.time, QEvent::MouseButtonPress, p, Qt::ControlModifier);
  Mouse(rig.time, QEvent::MouseButtonRelease, p, Qt::ControlModifier);
  EXPECT_EQ(rig.display->SelectionStart(), 20000);
  EXPECT_EQ(rig.display->SelectionEnd(), 40000);
  // Nor is anything dragged when the owner forbids it.
  start->locked = false;
  rig.time->SetDraggingAllowed(false);
  Mouse(rig.time, QEvent::MouseButtonPress, p);
  EXPECT_EQ(rig.time->DraggedMarker(), nullptr);
  Mouse(rig.time, QEvent::MouseButtonRelease, p);
}

TEST(WaveformMarkerStrip, SelectedMarkerBeneathIsPreferred) {
  RulerRig rig(100000, 1, 200);
  rig.AddMarker(kMarkerDefault, 50000);
  rig.AddMarker(kMarkerDefault, 50100);
  rig.UseMarkers();
  rig.display->SetZoom(125, true);
  const QPoint p(rig.display->FrameToX(50050) + rig.time->DisplayOffset(), rig.time->height() - 12);
  WaveformMarker* hit = nullptr;
  ASSERT_TRUE(rig.time->HitTestMarker(p, &hit, nullptr, true));
  EXPECT_EQ(hit, &rig.markers[1]);  // the topmost: last in the list
  rig.markers[0].highlighted = true;
  ASSERT_TRUE(rig.time->HitTestMarker(p, &hit, nullptr, true));
  EXPECT_EQ(hit, &rig.markers[0]);
}

TEST(WaveformMarkerStrip, DragAutoScrollsAndStopsWhenTheListIsRebuilt) {
  StripRig rig;
  rig.display->SetZoom(10, true);
  rig.display->SetScrollPosition(55000);
  rig.time->Update();
  WaveformMarker* other = rig.Find(kMarkerDefault);
  const QPoint p = rig.IconPoint(*other);
  Mouse(rig.time, QEvent::MouseButtonPress, p);
  ASSERT_EQ(rig.time->DraggedMarker(), other);
  // The pointer beyond the right edge: each timer tick scrolls and carries the marker.
  const QPoint beyond(rig.time->width() + 30, p.y());
  Mouse(rig.time, QEvent::MouseMove, beyond);
  const int first = rig.display->FirstVisibleFrame();
  const int frame = other->frame;
  rig.time->OnDragTimer(beyond);
  EXPECT_GT(rig.display->FirstVisibleFrame(), first);
  EXPECT_GT(other->frame, frame);
  EXPECT_EQ(other->frame, rig.display->LastVisibleFrame());
  // The owner rebuilds the list during the drag: the old marker is let go.
  WaveformMarkerList rebuilt = rig.markers;
  rig.display->SetMarkerList(&rebuilt);
  const int kept = other->frame;
  Mouse(rig.time, QEvent::MouseMove, p);
  EXPECT_EQ(other->frame, kept);
  Mouse(rig.time, QEvent::MouseButtonRelease, p);
  rig.display->SetMarkerList(&rig.markers);
}

TEST(WaveformMarkerStrip, BeatMarkersOnlyInBarsAndBeats) {
  RulerRig rig(100000, 1, 200);
  rig.AddBeats(5000, 10000, 8);
  rig.beats[2]->isTempoPoint = true;
  rig.beats[2]->tempo = 120.0;
  rig.UseMarkers();
  rig.display->SetZoom(125, true);
  const WaveformMarker& beat = rig.markers[2];
  const QPoint p(rig.display->FrameToX(beat.frame) + rig.time->DisplayOffset(), rig.time->height() - 6);
  rig.time->Update();
  EXPECT_FALSE(rig.time->HitTestMarker(p, nullptr, nullptr, true));
  const QImage frames = RulerRig::Render(rig.time);
  rig.time->SetUnit(kTimeUnitBarsBeats);
  rig.time->Update();
  EXPECT_TRUE(rig.time->HitTestMarker(p, nullptr, nullptr, true));
  EXPECT_TRUE(rig.time->TipTextAt(p).isEmpty());  // beats never give tip text
  const QImage bars = RulerRig::Render(rig.time);
  const QRect icon(p.x() - 3, rig.time->height() - 8, 7, 6);
  EXPECT_FALSE(Inked(frames, icon));
  EXPECT_TRUE(Inked(bars, icon));
  // The tempo text stands right of the tempo beat.
  EXPECT_TRUE(Inked(bars, QRect(p.x() + 10, rig.time->height() - 28, 40, 9)));
  // A beat drags at most half-way to its neighbours.
  int lo = 0, hi = 0;
  rig.time->GetMarkerRegion(beat, &lo, &hi);
  EXPECT_EQ(lo, 20000);
  EXPECT_EQ(hi, 30000);
}

TEST(WaveformMarkerStrip, NoteSensitivityFilters) {
  RulerRig rig(100000, 1, 200);
  struct Onset {
    float level;
    bool always;
    int metric;
  };
  const Onset onsets[] = {{0.2f, false, 1}, {0.51f, false, 3}, {0.5f, false, 2}, {0.9f, false, 3}, {0.1f, true, 0}};
  for (size_t i = 0; i < std::size(onsets); ++i) {
    rig.AddOnset(10000 + 10000 * static_cast<int>(i), onsets[i].level, onsets[i].always);
    rig.onsets.back()->metricLevel = onsets[i].metric;
  }
  rig.UseMarkers();
  auto shown = [&] {
    std::vector<bool> out;
    for (const WaveformMarker& m : rig.markers) out.push_back(!m.hidden);
    return out;
  };
  // Fine 0.5: level x 0.99 must reach 0.5.
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, true, true}));
  rig.time->SetNoteSensitivity(1.0f);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true, true}));
  rig.time->SetNoteSensitivity(0.0f);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, true}));
  // The level is stored in fine mode and applies once coarse mode is on.
  rig.time->SetNoteSensitivityLevel(3);
  rig.time->SetNoteSensitivityLevel(2);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, true}));
  rig.time->SetCoarseSensitivity(true);
  std::vector<bool> coarse;
  for (const auto& o : rig.onsets) {
    CCvNoteOnset probe = *o;
    coarse.push_back(probe.showAlways || probe.MatchesResolution(2));
  }
  EXPECT_EQ(shown(), coarse);
}

TEST(WaveformMarkerStrip, TooltipTellsTheMarkerPosition) {
  StripRig rig;
  CDibToolTip tip(&rig.parent);
  rig.time->SetToolTip(&tip, DibToolInfo{});
  const WaveformMarker& onset = *rig.Find(kMarkerNoteOnset);
  const QPoint on = rig.IconPoint(onset) + QPoint(-4, 6);
  ASSERT_TRUE(rig.time->HitTestMarker(on, nullptr, nullptr, false));
  Mouse(rig.time, QEvent::MouseMove, on);
  EXPECT_TRUE(tip.isVisible());
  EXPECT_EQ(tip.text().toStdString(), rig.time->FormatPosition(10000).toStdString());
  rig.time->SetUnit(kTimeUnitSeconds);
  Mouse(rig.time, QEvent::MouseMove, on);
  EXPECT_EQ(tip.text().toStdString(), "0.227");
  // Off every marker the tip goes away; leaving the ruler gives the tool up.
  Mouse(rig.time, QEvent::MouseMove, {5, 5});
  EXPECT_FALSE(tip.isVisible());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(rig.time, &leave);
  EXPECT_EQ(tip.Tool(), nullptr);
}
