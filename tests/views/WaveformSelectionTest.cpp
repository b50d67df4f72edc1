// Selections made with the mouse (per channel, with snapping), edge grabs,
// shift clicks, auto-scroll, the owner's operations and the notifications.
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "samples/CorvelSample.h"
#include "tests/views/WaveformRig.h"

namespace {
void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, from, mods);
  Mouse(w, QEvent::MouseMove, (from + to) / 2, mods);
  Mouse(w, QEvent::MouseMove, to, mods);
  Mouse(w, QEvent::MouseButtonRelease, to, mods);
}
void Click(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, p, mods);
  Mouse(w, QEvent::MouseButtonRelease, p, mods);
}
}  // namespace

TEST(WaveformSelection, ClickInsideASelectionRemovesItAndPlacesTheCursor) {
  DisplayRig rig(1000, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames = SineFrames(5000, 100.0, 0.5);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  d.SelectRange(100, 600, false);
  rig.parent.codes.clear();
  Mouse(&d, QEvent::MouseButtonPress, {350, 50});
  EXPECT_EQ(rig.parent.codes, (std::vector<int>{kWaveCursorPlaced, kWaveSelectionBegin, kWaveSelectionChanged}));
  Mouse(&d, QEvent::MouseButtonRelease, {350, 50});
  EXPECT_EQ(rig.parent.codes, (std::vector<int>{kWaveCursorPlaced, kWaveSelectionBegin, kWaveSelectionChanged,
                                                kWaveSelectionChanged, kWaveSelectionEnd}));
  EXPECT_FALSE(d.HasSelection());
  EXPECT_EQ(d.EditCursor(), 350);
  EXPECT_EQ(rig.parent.lastControlId, 1234);
  EXPECT_EQ(rig.parent.lastSender, &d);
  // A double click off the selection edges is reported.
  rig.parent.codes.clear();
  Mouse(&d, QEvent::MouseButtonDblClick, {350, 50});
  EXPECT_EQ(rig.parent.codes, std::vector<int>{kWaveDoubleClick});
}

TEST(WaveformSelection, WithoutDataPressesDoNothing) {
  DisplayRig rig(300, 100);
  Drag(rig.display, {10, 50}, {200, 50});
  EXPECT_TRUE(rig.parent.codes.empty());
  EXPECT_FALSE(rig.display->HasSelection());
}

TEST(WaveformSelection, DragsChooseChannelsByTheRowQuarters) {
  DisplayRig rig(500, 202, true);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> l = SineFrames(5000, 100.0, 0.5), r = SineFrames(5000, 80.0, 0.5);
  d.SetData(l.data(), 5000, 2, r.data(), false);
  // Rows: 0..100 and 101..202; the top quarter of the left row is y < 25, the
  // bottom quarter of the right row y - 101 > 75.
  struct Case {
    int y;
    bool left, right;
  } cases[] = {{10, true, false}, {24, true, false}, {25, true, true}, {100, true, true},
               {176, true, true}, {177, false, true}, {200, false, true}};
  for (const Case& c : cases) {
    d.ClearSelection(false);
    Drag(&d, {100, c.y}, {300, c.y});
    EXPECT_EQ(d.SelectionStart(), 100) << c.y;
    EXPECT_EQ(d.SelectionEnd(), 300) << c.y;
    EXPECT_EQ(d.LeftSelected(), c.left) << c.y;
    EXPECT_EQ(d.RightSelected(), c.right) << c.y;
    WaveRect rect;
    ASSERT_TRUE(d.GetSelectionRect(&rect));
    EXPECT_EQ(rect.top, c.left ? 0 : d.ChannelRows()[1].top) << c.y;
    EXPECT_EQ(rect.bottom, c.right ? 202 : d.ChannelRows()[0].bottom) << c.y;
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.right, 300);
  }
  // Right to left gives the same range; the anchor is the press frame.
  d.ClearSelection(false);
  Drag(&d, {300, 100}, {100, 100});
  EXPECT_EQ(d.SelectionStart(), 100);
  EXPECT_EQ(d.SelectionEnd(), 300);
  EXPECT_EQ(d.DragAnchor(), 300);
  // A display that is not channel-selective always takes both.
  DisplayRig plain(500, 202, false);
  plain.display->SetData(l.data(), 5000, 2, r.data(), false);
  Drag(plain.display, {100, 10}, {300, 10});
  EXPECT_TRUE(plain.display->LeftSelected());
  EXPECT_TRUE(plain.display->RightSelected());
}

TEST(WaveformSelection, DragNotificationsAndShortMovesStayClicks) {
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames = SineFrames(5000, 100.0, 0.5);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  rig.parent.codes.clear();
  Drag(&d, {100, 50}, {300, 50});
  EXPECT_EQ(rig.parent.codes.front(), kWaveCursorPlaced);
  EXPECT_EQ(rig.parent.Count(kWaveSelectionBegin), 1);
  EXPECT_EQ(rig.parent.Count(kWaveSelectionEnd), 1);
  EXPECT_EQ(rig.parent.codes.back(), kWaveSelectionEnd);
  EXPECT_GE(rig.parent.Count(kWaveSelectionChanged), 3);  // press, each drag step
  EXPECT_EQ(d.EditCursor(), -1);  // a range hides the edit cursor
  // A move shorter than the drag distance is no drag.
  Drag(&d, {150, 50}, {153, 50});
  EXPECT_FALSE(d.HasSelection());
  EXPECT_EQ(d.EditCursor(), 150);
}

TEST(WaveformSelection, EdgeGrabsAndShiftClicks) {
  DisplayRig rig(1000, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames = SineFrames(5000, 100.0, 0.5);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  // A press within 4 pixels of the end grabs the end.
  d.SelectRange(100, 300, false);
  EXPECT_TRUE(d.IsOnSelectionEdge({296, 50}));
  EXPECT_FALSE(d.IsOnSelectionEdge({295, 50}));
  Drag(&d, {297, 50}, {450, 50});
  EXPECT_EQ(d.SelectionStart(), 100);
  EXPECT_EQ(d.SelectionEnd(), 450);
  // ... and near the start the start.
  Drag(&d, {102, 50}, {50, 50});
  EXPECT_EQ(d.SelectionStart(), 50);
  EXPECT_EQ(d.SelectionEnd(), 450);
  // Shift-click inside moves the nearer edge; the end edge on a tie.
  Click(&d, {150, 50}, Qt::ShiftModifier);
  EXPECT_EQ(d.SelectionStart(), 150);
  EXPECT_EQ(d.SelectionEnd(), 450);
  Click(&d, {300, 50}, Qt::ShiftModifier);  // 150 from either edge
  EXPECT_EQ(d.SelectionStart(), 150);
  EXPECT_EQ(d.SelectionEnd(), 300);
  // Shift-click outside extends to the point.
  Click(&d, {700, 50}, Qt::ShiftModifier);
  EXPECT_EQ(d.SelectionStart(), 150);
  EXPECT_EQ(d.SelectionEnd(), 700);
  // With no selection and a cursor at 500, shift-click on 800 selects 500-800.
  d.ClearSelection(false);
  d.SetEditCursor(500, false);
  Click(&d, {800, 50}, Qt::ShiftModifier);
  EXPECT_EQ(d.SelectionStart(), 500);
  EXPECT_EQ(d.SelectionEnd(), 800);
  EXPECT_EQ(d.DragAnchor(), 500);
  // With no cursor nothing becomes selected.
  d.ClearSelection(false);
  Click(&d, {800, 50}, Qt::ShiftModifier);
  EXPECT_FALSE(d.HasSelection());
  EXPECT_EQ(d.EditCursor(), -1);
}

TEST(WaveformSelection, ZeroCrossingSnapping) {
  DisplayRig rig(1000, 100);
  CWaveformDisplay& d = *rig.display;
  // Positive up to 600, a crossing 40 / -50 there, negative to 900, a
  // crossing -100 / 30 there, positive after.
  std::vector<int16_t> frames(3000, 1000);
  for (int i = 601; i <= 900; ++i) frames[i] = -1000;
  frames[600] = 40;
  frames[601] = -50;
  frames[900] = -100;
  frames[901] = 30;
  d.SetData(frames.data(), frames.size(), 1, nullptr, true);
  d.SetSnapMode(kSnapZeroCrossing);
  EXPECT_EQ(d.FindZeroCrossing(400, 0, true), 600);
  EXPECT_EQ(d.FindZeroCrossing(700, 0, true), 901);
  EXPECT_EQ(d.FindZeroCrossing(700, 0, false), 600);
  EXPECT_EQ(d.FindZeroCrossing(2997, 0, true), -1);  // from the third-last frame
  EXPECT_EQ(d.FindZeroCrossing(300, 0, false), -1);
  // The press snaps to the nearer crossing, the drag's end to the crossing
  // on the far side of the pointer: both on the smaller-magnitude sample.
  Drag(&d, {620, 50}, {880, 50});
  EXPECT_EQ(d.SelectionStart(), 600);
  EXPECT_EQ(d.SelectionEnd(), 901);
  // A threshold below 40 (in 16-bit units trunc(t x 32767)) finds no crossing.
  d.SetZeroThreshold(1.0f / 2048);  // 15
  EXPECT_EQ(d.FindZeroCrossing(400, 0, true), -1);
  // With nothing to snap to the edges stay at the pointer's frames.
  Drag(&d, {100, 50}, {400, 50});
  EXPECT_EQ(d.SelectionStart(), 100);
  EXPECT_EQ(d.SelectionEnd(), 400);
}

TEST(WaveformSelection, FloatZeroCrossingsCompareMagnitudes) {
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(1000, 0.5f);
  for (int i = 300; i < 1000; ++i) frames[i] = -0.5f;
  frames[299] = 0.004f;   // above 1/512: no crossing here ...
  frames[300] = -0.003f;
  for (int i = 600; i < 1000; ++i) frames[i] = 0.5f;
  frames[599] = -0.0015f;  // ... but here, on the smaller one
  frames[600] = 0.0019f;
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  EXPECT_EQ(d.FindZeroCrossing(100, 0, true), 599);
  EXPECT_EQ(d.FindZeroCrossing(800, 0, false), 599);
  d.SetZeroThreshold(0.01f);
  EXPECT_EQ(d.FindZeroCrossing(100, 0, true), 300);
}

// A stereo display of 6000 frames snapping to the markers of one loop, shown
// by a time ruler.
struct MarkerSnapRig {
  MarkerSnapRig(int loopStart, int loopEnd) : frames(SineFrames(6000, 100.0, 0.5)) {
    sample.loopZones->AppendItem(new CCvSampleLoopZone(loopStart, loopEnd));
    markers.Rebuild(&sample);
    d.SetData(frames.data(), 6000, 2, frames.data(), false);
    d.AttachRulers(&rulers);
    d.SetMarkerList(&markers);
    d.SetSnapMode(kSnapMarkers);
  }
  ~MarkerSnapRig() { d.AttachRulers(nullptr); }
  CCorvelSample sample;
  WaveformMarkerList markers;
  DisplayRig rig{2500, 202, true};
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames;
  FakeTimeRuler time;
  WaveformRulerMap rulers{{kTimeRulerId, &time}};
};

TEST(WaveformSelection, MarkerSnappingEndsBeforeLoopStartsAndOnLoopEnds) {
  for (bool rightOnly : {false, true}) {
    MarkerSnapRig r(1000, 2000);
    CWaveformDisplay& d = r.d;
    FakeTimeRuler& time = r.time;
    const int y = rightOnly ? 195 : 100;
    Drag(&d, {200, y}, {1003, y});
    EXPECT_EQ(d.SelectionStart(), 0) << rightOnly;  // the press snapped back to the sample's start
    EXPECT_EQ(d.SelectionEnd(), 999) << rightOnly;
    EXPECT_EQ(d.LeftSelected(), !rightOnly);
    Drag(&d, {200, y}, {1995, y});
    EXPECT_EQ(d.SelectionEnd(), 1999) << rightOnly;
    // Markers the time ruler hides do not snap.
    for (bool& shown : time.shown) shown = false;
    EXPECT_FALSE(d.HasShownMarkers());
    Drag(&d, {200, y}, {1003, y});
    EXPECT_EQ(d.SelectionStart(), 200);
    EXPECT_EQ(d.SelectionEnd(), 1003);
  }
}

// A frame that lies on a marker snaps onto that marker in both directions;
// between markers it goes to the next one on its side.
TEST(WaveformSelection, AMarkerUnderTheFrameIsItsOwnSnapPoint) {
  MarkerSnapRig r(100, 201);  // the loop's last frame is 200
  std::vector<WaveformMarker> sorted(r.markers.begin(), r.markers.end());
  struct Case {
    int frame;
    bool forward;
    int expect;
  };
  for (const Case c : {Case{100, true, 100}, Case{100, false, 100}, Case{200, true, 200}, Case{200, false, 200},
                       Case{150, true, 200}, Case{150, false, 100}, Case{201, true, 5999}, Case{99, false, 0}})
    EXPECT_EQ(r.d.FindMarkerSnapPoint(sorted, c.frame, c.forward, nullptr), c.expect)
        << c.frame << (c.forward ? " forward" : " backward");
}

TEST(WaveformSelection, AutoScrollWhileDraggingBeyondTheEdge) {
  DisplayRig rig(400, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames = SineFrames(20000, 100.0, 0.5);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  d.SetZoom(-16, true);
  d.SetScrollPosition(1000);
  const int first = d.FirstVisibleFrame();
  Mouse(&d, QEvent::MouseButtonPress, {200, 50});
  Mouse(&d, QEvent::MouseMove, {400 + 200, 50});
  EXPECT_TRUE(d.AutoScrollRunning());
  d.OnAutoScrollTimer();  // 50 pixels' worth at 16 pixels per frame: 3 frames
  EXPECT_EQ(d.FirstVisibleFrame(), first + 3);
  Mouse(&d, QEvent::MouseMove, {400 + 5, 50});
  d.OnAutoScrollTimer();  // less than a frame still moves one
  EXPECT_EQ(d.FirstVisibleFrame(), first + 4);
  Mouse(&d, QEvent::MouseMove, {-30, 50});
  d.OnAutoScrollTimer();
  EXPECT_EQ(d.FirstVisibleFrame(), first + 3);
  // The selection follows the pointer's frame at the left edge.
  EXPECT_EQ(d.SelectionStart(), d.FirstVisibleFrame());
  Mouse(&d, QEvent::MouseButtonRelease, {-30, 50});
  EXPECT_FALSE(d.AutoScrollRunning());
}

TEST(WaveformSelection, OwnerOperations) {
  DisplayRig rig(1000, 202);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames = SineFrames(5000, 100.0, 0.5);
  d.SetData(frames.data(), frames.size(), 2, frames.data(), false);
  // Extend without a selection takes the given range; with one it widens.
  rig.parent.codes.clear();
  d.SelectRange(200, 300, true);
  EXPECT_EQ(d.SelectionStart(), 200);
  EXPECT_EQ(d.SelectionEnd(), 300);
  EXPECT_EQ(rig.parent.codes, (std::vector<int>{kWaveSelectionBegin, kWaveSelectionChanged, kWaveSelectionEnd}));
  d.SelectRange(100, 250, true);
  EXPECT_EQ(d.SelectionStart(), 100);
  EXPECT_EQ(d.SelectionEnd(), 300);
  // Restoring a right-only selection covers only the lower row.
  d.RestoreSelection({400, 420, 410, false, true}, false);
  WaveRect rect;
  ASSERT_TRUE(d.GetSelectionRect(&rect));
  EXPECT_EQ(rect.top, d.ChannelRows()[1].top);
  EXPECT_EQ(d.EditCursor(), 410);
  // A one-frame selection is a pixel wide.
  d.SelectRange(500, 500, false);
  ASSERT_TRUE(d.GetSelectionRect(&rect));
  EXPECT_EQ(rect.Width(), 1);
  rig.parent.codes.clear();
  d.ClearSelection(true);
  EXPECT_FALSE(d.HasSelection());
  EXPECT_EQ(rig.parent.codes.size(), 3u);
  d.ClearSelection(false);
  EXPECT_EQ(rig.parent.codes.size(), 3u);
  // Marker regions: a loop marker selects its loop; an onset up to the next onset.
  CCorvelSample s;
  s.loopZones->AppendItem(new CCvSampleLoopZone(1000, 2000));
  for (int p : {2500, 3000, 3500}) s.noteOnsets->AppendItem(new CCvNoteOnset(p, 0.5f));
  WaveformMarkerList markers;
  markers.Rebuild(&s);
  d.SetMarkerList(&markers);
  for (const WaveformMarker& m : markers) {
    d.SelectMarkerRegion(m, false);
    if (m.type == kMarkerLoopStart || m.type == kMarkerLoopEnd) {
      EXPECT_EQ(d.SelectionStart(), 1000);
      EXPECT_EQ(d.SelectionEnd(), 1999);
    } else if (m.frame == 3500) {
      EXPECT_EQ(d.SelectionEnd(), 4999);
    } else {
      EXPECT_EQ(d.SelectionEnd(), m.frame + 500);
    }
  }
  d.SetMarkerList(nullptr);
  // GoToFrame scrolls the frame to the middle when the sample is wider than the view.
  d.SetZoom(-4, true);
  d.GoToFrame(3000, true);
  EXPECT_EQ(d.EditCursor(), 3000);
  EXPECT_EQ(d.FirstVisibleFrame(), 3000 - d.VisibleCount() / 2);
  d.GoToFrame(5000, true);  // beyond the end: nothing
  EXPECT_EQ(d.EditCursor(), 3000);
  d.SetEditCursor(99999, false);
  EXPECT_EQ(d.EditCursor(), 4999);
}
