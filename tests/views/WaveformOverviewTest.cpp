// The overview's rubber band and clicks, and the strip above it that shows
// and moves the large display's visible range.
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "tests/views/WaveformRig.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/CWaveformOverviewRuler.h"

namespace {

// A large display over an overview with the strip between, as the sample editor lays them out.
struct OverviewRig {
  OverviewRig() : frames(SineFrames(100000, 2000.0, 0.7)) {
    parent.resize(820, 400);
    display = new CWaveformDisplay(true, false, &parent);
    display->setGeometry(0, 150, 800, 200);
    overview = new CWaveformOverview(&parent);
    overview->SetDlgCtrlID(77);
    overview->setGeometry(0, 30, 400, 60);
    strip = new CWaveformOverviewRuler(&parent);
    strip->setGeometry(0, 15, 400, 12);
    strip->SetOverview(overview);
    rulers[kOverviewStripId] = strip;
    parent.show();
    display->AttachRulers(&rulers);
    display->SetData(frames.data(), frames.size(), 1, nullptr, false);
    overview->CopyDataFrom(*display);
    overview->SetZoom(0, false);
  }
  NotificationRecorder parent;
  std::vector<float> frames;
  CWaveformDisplay* display;
  CWaveformOverview* overview;
  CWaveformOverviewRuler* strip;
  WaveformRulerMap rulers;
};
}  // namespace

TEST(WaveformOverview, ClicksAndRubberBand) {
  OverviewRig rig;
  CWaveformOverview& o = *rig.overview;
  EXPECT_EQ(o.Zoom(), 252);  // the whole sample: 100000 / 398 rounded up
  rig.parent.codes.clear();
  Mouse(&o, QEvent::MouseButtonPress, {100, 30});
  Mouse(&o, QEvent::MouseButtonRelease, {100, 30});
  EXPECT_EQ(rig.parent.codes, std::vector<int>{kWaveCursorPlaced});
  EXPECT_EQ(rig.parent.lastControlId, 77);
  EXPECT_FALSE(o.HasSelection());
  EXPECT_EQ(o.EditCursor(), -1);  // an overview press places no cursor
  EXPECT_EQ(o.DragAnchor(), o.XToFrame(100));
  // A drag right to left: begin, moves, end; the band is normalised.
  rig.parent.codes.clear();
  Mouse(&o, QEvent::MouseButtonPress, {300, 30});
  Mouse(&o, QEvent::MouseMove, {250, 30});
  EXPECT_TRUE(o.RubberBandShown());
  Mouse(&o, QEvent::MouseMove, {120, 30});
  rig.display->SetZoom(16, true);
  rig.display->SetScrollPosition(20000);
  rig.parent.grab().save(QString::fromLocal8Bit(qgetenv("TARROW_TEST_TMP")) + "/waveform_overview.png");
  std::erase(rig.parent.codes, kWaveScrolled);  // the large display's, to the same parent
  Mouse(&o, QEvent::MouseButtonRelease, {120, 30});
  EXPECT_EQ(rig.parent.codes,
            (std::vector<int>{kWaveRubberBandBegin, kWaveRubberBandMoved, kWaveRubberBandMoved, kWaveRubberBandEnd}));
  EXPECT_EQ(o.RubberBand().left, 120);
  EXPECT_EQ(o.RubberBand().right, o.FrameToX(o.XToFrame(300)));
  EXPECT_EQ(o.RubberBand().top, 1);
  EXPECT_EQ(o.RubberBand().bottom, 59);
  EXPECT_FALSE(o.RubberBandShown());
  EXPECT_FALSE(o.HasSelection());
  // A move shorter than the drag distance is a click.
  rig.parent.codes.clear();
  Mouse(&o, QEvent::MouseButtonPress, {200, 30});
  Mouse(&o, QEvent::MouseMove, {203, 30});
  Mouse(&o, QEvent::MouseButtonRelease, {203, 30});
  EXPECT_EQ(rig.parent.codes, std::vector<int>{kWaveCursorPlaced});
  // A double click is reported: the overview has no selection edges.
  rig.parent.codes.clear();
  Mouse(&o, QEvent::MouseButtonDblClick, {200, 30});
  EXPECT_EQ(rig.parent.codes, std::vector<int>{kWaveDoubleClick});
}

TEST(WaveformOverview, StripShowsAndMovesTheVisibleRange) {
  OverviewRig rig;
  CWaveformDisplay& d = *rig.display;
  CWaveformOverviewRuler& s = *rig.strip;
  EXPECT_EQ(s.Display(), &d);
  d.SetZoom(16, true);  // 12800 frames of 100000: about 50 strip pixels
  d.SetScrollPosition(20000);
  const int x1 = s.RangeLeft(), x2 = s.RangeRight();
  EXPECT_EQ(x1, rig.overview->FrameToX(d.FirstVisibleFrame()));
  EXPECT_GT(x2 - x1, 10);
  // The box in the strip's colours.
  QImage image = s.grab().toImage();
  EXPECT_EQ(image.pixelColor((x1 + x2) / 2, 5), QColor(0x06, 0xA9, 0xAC));
  EXPECT_EQ(image.pixelColor(x1, 5), QColor(0x79, 0x7C, 0x7E));
  image.save(QString::fromLocal8Bit(qgetenv("TARROW_TEST_TMP")) + "/waveform_strip.png");
  // A press outside the range takes no capture; moves do nothing.
  Mouse(&s, QEvent::MouseButtonPress, {x2 + 40, 5});
  EXPECT_FALSE(s.HoldsCapture());
  Mouse(&s, QEvent::MouseMove, {x2 + 80, 5});
  EXPECT_EQ(d.FirstVisibleFrame(), 20000);
  Mouse(&s, QEvent::MouseButtonRelease, {x2 + 80, 5});
  // Inside: the whole range moves with the pointer.
  const int mid = (x1 + x2) / 2;
  Mouse(&s, QEvent::MouseButtonPress, {mid, 5});
  ASSERT_TRUE(s.HoldsCapture());
  EXPECT_EQ(s.DragAnchor(), -1);
  Mouse(&s, QEvent::MouseMove, {mid + 100, 5});
  EXPECT_NEAR(d.FirstVisibleFrame(), rig.overview->XToFrame(x1 + 100), 16);
  Mouse(&s, QEvent::MouseButtonRelease, {mid + 100, 5});
  EXPECT_EQ(s.DragOffset(), 0);
  // The right edge: the left end stays, the range grows in zoom steps.
  const int first = d.FirstVisibleFrame();
  const int right = s.RangeRight();
  Mouse(&s, QEvent::MouseButtonPress, {right - 1, 5});
  EXPECT_EQ(s.DragAnchor(), first);
  Mouse(&s, QEvent::MouseMove, {s.RangeLeft() + 1, 5});  // within 2 pixels of the fixed edge: nothing
  EXPECT_EQ(d.Zoom(), 16);
  EXPECT_EQ(d.FirstVisibleFrame(), first);
  Mouse(&s, QEvent::MouseMove, {right + 60, 5});
  EXPECT_GT(d.Zoom(), 16);
  EXPECT_EQ(d.FirstVisibleFrame(), first - first % d.Zoom());
  // Past the fixed left edge the range turns round it.
  Mouse(&s, QEvent::MouseMove, {rig.overview->FrameToX(first) - 60, 5});
  EXPECT_LE(d.LastVisibleFrame(), first + d.Zoom());
  EXPECT_GE(d.LastVisibleFrame(), first - d.Zoom());
  Mouse(&s, QEvent::MouseButtonRelease, {0, 5});
}

TEST(WaveformOverview, NarrowRangesAndMissingPartners) {
  OverviewRig rig;
  CWaveformDisplay& d = *rig.display;
  CWaveformOverviewRuler& s = *rig.strip;
  d.SetZoom(-4, true);  // 200 frames: under one strip pixel
  d.SetScrollPosition(50000);
  EXPECT_LE(s.RangeRight() - s.RangeLeft(), 1);
  const QImage image = s.grab().toImage();
  int filled = 0;
  for (int x = 0; x < image.width(); ++x)
    if (image.pixelColor(x, 5) == QColor(0x06, 0xA9, 0xAC) || image.pixelColor(x, 5) == QColor(0x79, 0x7C, 0x7E))
      ++filled;
  EXPECT_EQ(filled, 5);  // drawn four pixels wide, outline included
  // A range of ten pixels or less has no edges: a press moves the whole range.
  Mouse(&s, QEvent::MouseButtonPress, {s.RangeLeft(), 5});
  EXPECT_EQ(s.DragAnchor(), -1);
  Mouse(&s, QEvent::MouseButtonRelease, {s.RangeLeft(), 5});
  // Without an overview the strip ignores presses and paints nothing.
  CWaveformOverviewRuler lone(&rig.parent);
  lone.AttachDisplay(&d);
  Mouse(&lone, QEvent::MouseButtonPress, {10, 5});
  EXPECT_FALSE(lone.HoldsCapture());
  // The acquire dialog's bracket.
  CAcquireDialogOverviewRuler bracket(&rig.parent);
  bracket.setGeometry(0, 0, 400, 12);
  bracket.SetOverview(rig.overview);
  bracket.AttachDisplay(&d);
  d.SetZoom(16, true);
  const QImage b = bracket.grab().toImage();
  const QColor text = bracket.palette().color(QPalette::ButtonText);
  EXPECT_EQ(b.pixelColor(bracket.RangeLeft(), 3), text);
  EXPECT_EQ(b.pixelColor(bracket.RangeRight(), 3), text);
  EXPECT_EQ(b.pixelColor((bracket.RangeLeft() + bracket.RangeRight()) / 2, 11), text);
  EXPECT_NE(b.pixelColor((bracket.RangeLeft() + bracket.RangeRight()) / 2, 3), text);  // open at the top
}
