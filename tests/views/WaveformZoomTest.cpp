// Zoom steps and their limits, the focus frame, scrolling and the vertical zoom.
#include <gtest/gtest.h>

#include "tests/views/WaveformRig.h"

TEST(WaveformZoom, StepsInAndOut) {
  struct Case {
    int from;
    bool in;
    int to;
  } cases[] = {{2, true, 1},    {1, true, -1},  {-1, true, -2},      {-8, true, -16},     {-16, true, -16},
               {-3, false, -1}, {-1, false, 1}, {1, false, 2},       {-16, false, -8},    {262144, false, 262144},
               {3, true, 1},    {5, false, 10}, {131072, false, 262144}};
  for (const Case& c : cases) EXPECT_EQ(CWaveformDisplay::ZoomStepFrom(c.from, c.in), c.to) << c.from << c.in;

  DisplayRig rig(502, 100);
  CWaveformDisplay& d = *rig.display;
  d.SetZoom(-16, true);
  EXPECT_FALSE(d.ZoomIn());  // already the closest view: no change reported
  EXPECT_FALSE(d.SetZoom(-17, false));
  EXPECT_EQ(d.Zoom(), -16);
  EXPECT_TRUE(d.SetZoom(262144, true));
  EXPECT_FALSE(d.ZoomOut(false));
  EXPECT_FALSE(d.SetZoom(300000, false));  // beyond the range is the range's end: no change
}

TEST(WaveformZoom, ZoomOutStopsNearTheWholeSample) {
  DisplayRig rig(502, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> big(100000, 0.0f), small(100, 0.0f);
  d.SetData(big.data(), big.size(), 1, nullptr, false);
  ASSERT_EQ(d.ZoomForFrameCount(d.FrameCount()), 200);
  d.SetZoom(128, true);
  EXPECT_TRUE(d.ZoomOut(true));
  EXPECT_EQ(d.Zoom(), 256);
  EXPECT_FALSE(d.ZoomOut(true));  // 512 >= 400
  EXPECT_EQ(d.Zoom(), 256);
  EXPECT_TRUE(d.ZoomOut(false));  // the menu command goes on
  EXPECT_EQ(d.Zoom(), 512);

  d.SetData(small.data(), small.size(), 1, nullptr, false);
  ASSERT_EQ(d.ZoomForFrameCount(100), -5);
  d.SetZoom(-8, true);
  EXPECT_TRUE(d.ZoomOut(true));
  EXPECT_EQ(d.Zoom(), -4);
  EXPECT_TRUE(d.IsZoomOutLimit());  // -2 >= -5 / 2
  EXPECT_FALSE(d.ZoomOut(true));
}

TEST(WaveformZoom, FocusFrameStaysInView) {
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(1000000, 0.0f);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  d.SetZoom(64, true);  // 32000 frames in view
  d.SetScrollPosition(100000);
  const int first = d.FirstVisibleFrame();
  // The edit cursor in view is the focus: it ends up in the middle.
  d.SetEditCursor(first + 1000, false);
  rig.parent.codes.clear();
  EXPECT_TRUE(d.SetZoom(4, false));
  EXPECT_EQ(d.FirstVisibleFrame(), first + 1000 - d.VisibleCount() / 2);
  EXPECT_EQ(rig.parent.codes, std::vector<int>{kWaveZoomChanged});
  // Without cursor or selection the centre stays the centre.
  d.SetEditCursor(-1, false);
  const int centre = d.FirstVisibleFrame() + d.VisibleCount() / 2;
  d.SetZoom(16, true);
  EXPECT_EQ(d.FirstVisibleFrame() + d.VisibleCount() / 2, centre);
  // A selection wholly in view: its middle.
  d.SelectRange(centre - 100, centre + 300, false);
  d.SetZoom(2, true);
  EXPECT_EQ(d.FirstVisibleFrame() + d.VisibleCount() / 2, centre + 100);
  // Near the end the view is held inside the sample.
  d.SetEditCursor(-1, false);
  d.SelectRange(999990, 999999, false);
  d.ShowRange(990000, 999999);
  EXPECT_LE(d.FirstVisibleFrame() + d.VisibleCount(), 1000000);
}

TEST(WaveformZoom, WheelZoomKeepsCursorOrPointerFrame) {
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(1000000, 0.0f);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  d.SetZoom(64, true);
  d.SetScrollPosition(200000);
  // No cursor, no selection: the frame under x = 100 stays under it.
  const int under = d.XToFrame(100);
  d.ZoomAroundFocus(100, true);
  EXPECT_EQ(d.Zoom(), 32);
  EXPECT_NEAR(d.XToFrame(100), under, 32);
  // With the edit cursor in view it moves to the centre.
  const int cursor = d.FirstVisibleFrame() + 777;
  d.SetEditCursor(cursor, false);
  d.ZoomAroundFocus(10, true);
  EXPECT_EQ(d.Zoom(), 16);
  EXPECT_NEAR(d.FirstVisibleFrame() + d.VisibleCount() / 2, cursor, 16);
  // Pixels per frame: rounding of x / |zoom|.
  d.SetEditCursor(-1, false);
  d.SetZoom(1, true);
  const int f = d.XToFrame(101);
  d.ZoomAroundFocus(101, true);
  EXPECT_EQ(d.Zoom(), -1);
  d.ZoomAroundFocus(101, true);
  EXPECT_EQ(d.Zoom(), -2);
  EXPECT_NEAR(d.XToFrame(101), f, 1);
}

TEST(WaveformZoom, ScrollLimitsAndColumnAlignment) {
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(1000000, 0.0f);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  d.SetZoom(300, true);
  d.SetScrollPosition(0);
  rig.parent.codes.clear();
  d.SetScrollPosition(1000);
  EXPECT_EQ(d.FirstVisibleFrame(), 900);  // columns start on multiples of the zoom
  EXPECT_EQ(rig.parent.codes, std::vector<int>{kWaveScrolled});
  // A move inside one pixel column is not a scroll.
  rig.parent.codes.clear();
  d.SetScrollPosition(1000 + 100);
  EXPECT_TRUE(rig.parent.codes.empty());
  // Beyond the end and before the start the view stays within the sample.
  d.SetScrollPosition(5000000);
  EXPECT_EQ(d.FirstVisibleFrame(), 1000000 - d.VisibleCount() - 1);
  EXPECT_EQ(d.LastVisibleFrame(), 999999);
  d.SetScrollPosition(-100);
  EXPECT_EQ(d.FirstVisibleFrame(), 0);
  // A sample shorter than the window does not scroll at all.
  std::vector<float> shortFrames(100, 0.0f);
  d.SetData(shortFrames.data(), shortFrames.size(), 1, nullptr, false);
  d.ZoomToFit();
  rig.parent.codes.clear();
  d.SetScrollPosition(50);
  EXPECT_EQ(d.FirstVisibleFrame(), 0);
  EXPECT_TRUE(rig.parent.codes.empty());
  EXPECT_EQ(d.LastVisibleFrame(), 99);
}

TEST(WaveformZoom, ZoomToFitResetsTheVerticalView) {
  DisplayRig rig(502, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(100000, 0.0f);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  d.SetVerticalView(0.5f, 3);
  d.SetScrollPosition(40000);
  rig.parent.codes.clear();
  d.ZoomToFit();
  EXPECT_EQ(d.Zoom(), 200);
  EXPECT_EQ(d.FirstVisibleFrame(), 0);
  EXPECT_EQ(d.VerticalLevel(), 0);
  EXPECT_EQ(d.VerticalOffset(), 0.0f);
  EXPECT_EQ(rig.parent.codes, (std::vector<int>{kWaveZoomChanged, kWaveVerticalZoomChanged, kWaveScrolled}));
}

TEST(WaveformZoom, VerticalZoomLimitsTheOffset) {
  DisplayRig rig(300, 100);
  CWaveformDisplay& d = *rig.display;
  rig.parent.codes.clear();
  d.SetVerticalZoom(3);
  EXPECT_FLOAT_EQ(d.VerticalGain(), 8.0f);
  EXPECT_EQ(rig.parent.codes, std::vector<int>{kWaveVerticalZoomChanged});
  d.SetVerticalZoom(3);
  d.SetVerticalZoom(-1);
  EXPECT_EQ(rig.parent.codes.size(), 1u);  // no change, nothing reported
  struct Case {
    float offset;
    int level;
    float stored;
  } cases[] = {{2.0f, 3, 0.875f}, {-2.0f, 3, -0.875f}, {0.3f, 3, 0.3f}, {0.9f, 1, 0.5f}, {0.9f, 0, 0.0f},
               {NAN, 2, 0.0f}};
  for (const Case& c : cases) {
    rig.parent.codes.clear();
    d.SetVerticalView(c.offset, c.level);
    EXPECT_FLOAT_EQ(d.VerticalOffset(), c.stored) << c.offset << " " << c.level;
    EXPECT_EQ(rig.parent.codes.back(), kWaveVerticalViewSet);
  }
  // A lower level narrows the limit again.
  d.SetVerticalView(0.875f, 3);
  d.SetVerticalZoom(1);
  EXPECT_FLOAT_EQ(d.VerticalOffset(), 0.5f);
}

TEST(WaveformZoom, FollowingPlayShowRangeChangesOnlyTheZoom) {
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(1000000, 0.0f);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  d.SetZoom(100, true);
  d.SetScrollPosition(0);
  d.SetPlayCursor(60000, true);
  d.SetPlayCursor(60100, true);  // out of view: the view follows, centred on the old position
  ASSERT_TRUE(d.FollowingPlay());
  const int first = d.FirstVisibleFrame();
  d.ShowRange(first, first + 1000);
  EXPECT_EQ(d.Zoom(), 3);
  EXPECT_TRUE(d.FollowingPlay());
}
