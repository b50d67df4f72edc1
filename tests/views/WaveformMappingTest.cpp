// Frames to pixels and back, the fitting zoom, levels to rows, and the rows
// of mono and stereo data.
#include <gtest/gtest.h>

#include "tests/views/WaveformRig.h"

TEST(WaveformMapping, VisibleCountFollowsZoomAndWidth) {
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  struct Case {
    int zoom, visible;
  } cases[] = {{1, 500}, {-4, 125}, {262144, 131072000}, {-16, 31}, {2, 1000}};
  for (const Case& c : cases) {
    d.SetZoom(c.zoom, true);
    EXPECT_EQ(d.Zoom(), c.zoom);
    EXPECT_EQ(d.VisibleCount(), c.visible) << c.zoom;
  }
}

TEST(WaveformMapping, FramesToPixelsAtPositiveAndNegativeZooms) {
  DisplayRig rig(502, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames = SineFrames(200000, 100.0, 0.5);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  struct Case {
    int zoom, first, frame, x, backFrame;
  } cases[] = {
      // frames per pixel: x = (frame - first) / zoom, truncated; back = first + x * zoom
      {1, 0, 100, 100, 100},
      {4, 0, 103, 25, 100},
      {300, 900, 2000, 3, 1800},
      // pixels per frame: x = |zoom| * (frame - first); back = first + x / |zoom|
      {-4, 0, 10, 40, 10},
      {-16, 5000, 5010, 160, 5010},
      {-3, 1000, 1001, 3, 1001},
  };
  for (const Case& c : cases) {
    d.SetZoom(c.zoom, true);
    d.SetScrollPosition(c.first);
    ASSERT_EQ(d.FirstVisibleFrame(), c.first) << c.zoom;
    EXPECT_EQ(d.FrameToX(c.frame), c.x) << c.zoom;
    EXPECT_EQ(d.XToFrame(c.x), c.backFrame) << c.zoom;
    // A frame before the view lies left of the row; x outside the row clamps.
    EXPECT_LT(d.FrameToX(c.first - std::abs(c.zoom) * 2), 0);
    EXPECT_EQ(d.XToFrame(-50), c.first);
    const int right = c.zoom > 0 ? c.first + 502 * c.zoom : c.first + 502 / -c.zoom;
    EXPECT_EQ(d.XToFrame(5000), right);
  }
  // One pixel at zoom -4 covers frame 10 for x 40..43.
  d.SetZoom(-4, true);
  d.SetScrollPosition(0);
  for (int x = 40; x < 44; ++x) EXPECT_EQ(d.XToFrame(x), 10);
}

TEST(WaveformMapping, ZoomForFrameCount) {
  DisplayRig rig(502, 100);
  struct Case {
    int frames, zoom;
  } cases[] = {{1000, 2}, {100, -5}, {10, -16}, {502, -1}, {503, 2}, {100000, 200}, {0, -16}, {1001, 3}};
  for (const Case& c : cases) EXPECT_EQ(rig.display->ZoomForFrameCount(c.frames), c.zoom) << c.frames;
}

TEST(WaveformMapping, ZoomForFrameCountInATinyWindowStaysUsable) {
  // A window squeezed to two pixels or less must not divide by zero or turn the zoom around.
  for (int w : {0, 1, 2, 3}) {
    DisplayRig rig(w, 50);
    const int z = rig.display->ZoomForFrameCount(1000);
    EXPECT_GE(z, 1) << w;
    EXPECT_LE(z, kWaveZoomMax) << w;
    EXPECT_NE(rig.display->ZoomForFrameCount(0), 0) << w;
  }
}

TEST(WaveformMapping, LevelsToRowsAndBack) {
  DisplayRig rig(300, 202);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(1000, 0.0f);
  d.SetData(frames.data(), frames.size(), 2, frames.data(), false);
  // Row 0 spans 0..100 (the last pixel is the separator gap), row 1 101..202.
  const WaveRect r0 = d.ChannelRows()[0], r1 = d.ChannelRows()[1];
  EXPECT_EQ(r0.top, 0);
  EXPECT_EQ(r0.bottom, 100);
  EXPECT_EQ(r1.top, 101);
  EXPECT_EQ(r1.bottom, 202);
  // Shrunk by a pixel: top 1, height 98, centre 1 + 49 = 50; full scale reaches 49 pixels.
  EXPECT_EQ(d.LevelToY(0.0f, 0), 50);
  EXPECT_EQ(d.LevelToY(1.0f, 0), 1);
  EXPECT_EQ(d.LevelToY(-1.0f, 0), 99);
  EXPECT_EQ(d.LevelToY(0.0f, 1), 101 + 1 + 99 / 2);  // row 1 is 101 high
  for (float level : {-1.0f, -0.5f, 0.0f, 0.25f, 1.0f})
    for (int c : {0, 1}) EXPECT_NEAR(d.YToLevel(d.LevelToY(level, c), c), level, 1.0f / 49) << level << " " << c;
  // The vertical zoom doubles the swing per level; the offset moves the row's centre level.
  d.SetVerticalView(0.25f, 1);
  EXPECT_EQ(d.LevelToY(0.25f, 0), 50 - 24 - 24);  // offset 0.25 at gain 2 lifts everything by 24 pixels
  EXPECT_NEAR(d.YToLevel(50, 0), -0.25f, 0.02f);
}

TEST(WaveformMapping, MonoToStereoReplacesTheRows) {
  DisplayRig rig(400, 201);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(1000, 0.0f);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  ASSERT_EQ(d.ChannelRows().size(), 1u);
  EXPECT_EQ(d.ChannelRows()[0].bottom, 201);
  d.SetData(frames.data(), frames.size(), 2, frames.data(), false);
  ASSERT_EQ(d.ChannelRows().size(), 2u);
  EXPECT_EQ(d.ChannelRows()[0].Height(), 99);  // 100 high, one pixel left for the separator
  EXPECT_EQ(d.ChannelRows()[1].top, 100);
  EXPECT_EQ(d.ChannelRows()[1].Height(), 100);
  EXPECT_EQ(d.FrameCount(), 1000);
  // A second channel without its frames stays one row.
  d.SetData(frames.data(), frames.size(), 2, nullptr, false);
  EXPECT_EQ(d.ChannelCount(), 1);
}

TEST(WaveformMapping, NewDataClampsTheSelectionStartAndSelectsBothChannels) {
  DisplayRig rig(400, 200);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(5000, 0.0f);
  d.SetData(frames.data(), frames.size(), 2, frames.data(), false);
  d.RestoreSelection({4000, 4500, -1, false, true}, false);
  d.SetData(frames.data(), 1000, 2, frames.data(), false);
  EXPECT_EQ(d.SelectionStart(), 999);
  EXPECT_EQ(d.SelectionEnd(), 4500);  // the owner sets the selection after new data
  EXPECT_TRUE(d.LeftSelected());
  EXPECT_TRUE(d.RightSelected());
}

TEST(WaveformMapping, RulersHearOfDataScrollAndVerticalZoom) {
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  FakeTimeRuler time;
  FakeLevelRuler level;
  WaveformRulerMap rulers{{kLevelRulerId, &level}, {kTimeRulerId, &time}};
  d.AttachRulers(&rulers);
  EXPECT_EQ(time.display, &d);
  EXPECT_EQ(level.display, &d);
  EXPECT_EQ(d.FindRuler(kTimeRulerId), &time);
  EXPECT_EQ(d.FindRuler(kOverviewStripId), nullptr);
  std::vector<float> frames(100000, 0.0f);
  d.SetData(frames.data(), frames.size(), 1, nullptr, false);
  EXPECT_EQ(time.updates, 1);
  EXPECT_EQ(level.updates, 1);
  d.SetScrollPosition(5000);
  EXPECT_EQ(time.scrolls, 1);
  EXPECT_EQ(level.scrolls, 0);  // the level ruler does not follow horizontal scrolling
  d.SetVerticalZoom(2);
  EXPECT_EQ(level.updates, 2);
  EXPECT_EQ(time.updates, 1);
  d.SetZoom(4, true);
  EXPECT_EQ(time.updates, 2);
  EXPECT_EQ(level.updates, 2);
  d.RefreshRulers();
  EXPECT_EQ(level.scrolls, 1);
  d.AttachRulers(nullptr);
  EXPECT_EQ(d.FindRuler(kTimeRulerId), nullptr);
}

TEST(WaveformMapping, FarFramesAtCloseZoomsDoNotWrapAround) {
  // 200 million frames at 16 pixels per frame: the selection's end lies 3.2
  // billion pixels to the right, beyond int. Only the first frames are ever
  // read here (no cache, no paint), so a short buffer stands in.
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames(1000, 0.0f);
  d.SetPeakCacheEnabled(false);
  d.SetData(frames.data(), 200000000, 1, nullptr, false);
  d.SetZoom(-16, true);
  d.SetScrollPosition(0);  // paints the first 32 frames
  ASSERT_EQ(d.FirstVisibleFrame(), 0);
  d.SelectRange(10, 199999999, false);
  WaveRect rect;
  ASSERT_TRUE(d.GetSelectionRect(&rect));
  EXPECT_EQ(rect.left, 160);
  EXPECT_GT(rect.right, 500);
  EXPECT_GT(d.FrameToX(199999999), 500);
  EXPECT_FALSE(d.IsOnSelectionEdge({20, 50}));
}
