// The peak cache and the polyline against minima and maxima computed
// directly from synthesised frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/views/WaveformRig.h"

namespace {
template <class T>
void ExpectPeaksMatch(const std::vector<T>& peaks, const std::vector<T>& frames, int channel, int blocks) {
  for (int b = 0; b < blocks; ++b) {
    const auto begin = frames.begin() + b * 1024;
    const auto end = frames.begin() + std::min<size_t>(frames.size(), (b + 1) * 1024);
    const auto [mn, mx] = std::minmax_element(begin, end);
    EXPECT_EQ(peaks[2 * (channel * blocks + b)], *mn) << "block " << b;
    EXPECT_EQ(peaks[2 * (channel * blocks + b) + 1], *mx) << "block " << b;
  }
}
}  // namespace

TEST(WaveformPeakCache, PairsMatchDirectMinimaAndMaxima) {
  DisplayRig rig(400, 200);
  CWaveformDisplay& d = *rig.display;
  const int frames = 10 * 1024 + 300;
  const int blocks = 11;
  // Float: a sine on the left, a square on the right.
  std::vector<float> sine = SineFrames(frames, 3000.0, 0.8), square = SquareFrames(frames, 700, 0.6f);
  d.SetData(sine.data(), frames, 2, square.data(), false);
  ASSERT_GE(d.PeakCacheFloat().size(), static_cast<size_t>(2 * blocks * 2));
  EXPECT_EQ(d.PeakCacheEntries(), static_cast<uint32_t>((2 * frames / 1024) * 2 + 4));
  ExpectPeaksMatch(d.PeakCacheFloat(), sine, 0, blocks);
  ExpectPeaksMatch(d.PeakCacheFloat(), square, 1, blocks);
  // 16-bit frames get 16-bit pairs.
  std::vector<int16_t> s16 = ToShort(sine), q16 = ToShort(square);
  d.SetData(s16.data(), frames, 2, q16.data(), true);
  EXPECT_TRUE(d.PeakCacheFloat().empty());
  ExpectPeaksMatch(d.PeakCache16(), s16, 0, blocks);
  ExpectPeaksMatch(d.PeakCache16(), q16, 1, blocks);
}

TEST(WaveformPeakCache, BlockCountFollowsTheFrameCount) {
  DisplayRig rig(400, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> frames = SineFrames(1025, 100.0, 0.5);
  frames[1024] = 0.9f;  // the second block holds this one frame
  d.SetData(frames.data(), 1000, 1, nullptr, false);
  ExpectPeaksMatch(d.PeakCacheFloat(), std::vector<float>(frames.begin(), frames.begin() + 1000), 0, 1);
  d.SetData(frames.data(), 1025, 1, nullptr, false);
  EXPECT_EQ(d.PeakCacheFloat()[2], 0.9f);
  EXPECT_EQ(d.PeakCacheFloat()[3], 0.9f);
  // Switched off, nothing is built; a copy follows the source display's cache.
  CWaveformDisplay other(false, false, &rig.parent);
  other.SetPeakCacheEnabled(false);
  other.SetData(frames.data(), 1025, 1, nullptr, false);
  EXPECT_TRUE(other.PeakCacheFloat().empty());
  other.SetPeakCacheEnabled(true);
  other.CopyDataFrom(d);
  EXPECT_EQ(other.PeakCacheFloat(), d.PeakCacheFloat());
  EXPECT_EQ(other.FrameCount(), 1025);
}

TEST(WaveformPeakCache, FarZoomColumnsShowEachChannelsOwnPeaks) {
  DisplayRig rig(300, 202);
  CWaveformDisplay& d = *rig.display;
  std::vector<int16_t> left(3000, 0), right(3000, 0);
  left[10] = 20000;    // the left row's first column peaks up
  right[20] = -30000;  // the right row's first column peaks down
  d.SetData(left.data(), 3000, 2, right.data(), true);
  d.SetZoom(2048, true);
  d.BuildPoints();
  const std::vector<QPoint> l = d.ChannelPoints(0), r = d.ChannelPoints(1);
  ASSERT_GE(l.size(), 1u);
  ASSERT_GE(r.size(), 1u);
  // (last - first) x 2 / zoom = 2999 x 2 / 2048 = 2 values: one column.
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].y(), d.LevelToY(20000.0f / 32767, 0));
  EXPECT_EQ(l[0].y(), d.LevelToY(0.0f, 0));
  EXPECT_EQ(r[0].y(), d.LevelToY(-30000.0f / 32767, 1));
  EXPECT_EQ(r[1].y(), d.LevelToY(0.0f, 1));
}

TEST(WaveformPeakCache, EveryBlockReachesAColumnAtAnyZoom) {
  // At 1500 frames per column a column can span three blocks; a transient in
  // the block between two column starts must still be drawn.
  DisplayRig rig(400, 100);
  CWaveformDisplay& d = *rig.display;
  const int frames = 600000;
  std::vector<float> data(frames, 0.0f);
  data[3500] = 0.9f;  // block 3, which no column begins in at zoom 1500
  d.SetData(data.data(), frames, 1, nullptr, false);
  d.SetZoom(1500, true);
  d.SetScrollPosition(0);
  d.BuildPoints();
  const std::vector<QPoint> pts = d.ChannelPoints(0);
  const int peakY = d.LevelToY(0.9f, 0);
  const bool drawn = std::any_of(pts.begin(), pts.end(), [&](QPoint p) { return p.y() == peakY; });
  EXPECT_TRUE(drawn);
  // The column of frame 3500 (x = 2) carries it.
  EXPECT_EQ(pts[2 * 2 + 1].y(), peakY);
}

TEST(WaveformPeakCache, RawScanBelowTheCacheZoom) {
  DisplayRig rig(500, 100);
  CWaveformDisplay& d = *rig.display;
  const int frames = 100000;
  std::vector<float> sine = SineFrames(frames, 5000.0, 0.7);
  d.SetData(sine.data(), frames, 1, nullptr, false);
  d.SetZoom(200, true);
  d.SetScrollPosition(0);
  d.BuildPoints();
  const std::vector<QPoint> pts = d.ChannelPoints(0);
  ASSERT_EQ(pts.size(), static_cast<size_t>((d.LastVisibleFrame() - d.FirstVisibleFrame()) * 2 / 200));
  for (int k = 0; 2 * k + 1 < static_cast<int>(pts.size()); ++k) {
    const auto [mn, mx] = std::minmax_element(sine.begin() + k * 200, sine.begin() + (k + 1) * 200);
    EXPECT_EQ(pts[2 * k].y(), d.LevelToY(*mn, 0)) << k;
    EXPECT_EQ(pts[2 * k + 1].y(), d.LevelToY(*mx, 0)) << k;
    EXPECT_EQ(pts[2 * k].x(), k);
  }
}

TEST(WaveformPeakCache, PointsAtCloseZooms) {
  DisplayRig rig(400, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> sine = SineFrames(5000, 64.0, 0.5);
  d.SetData(sine.data(), 5000, 1, nullptr, false);
  d.SetScrollPosition(1000);
  d.BuildPoints();
  std::vector<QPoint> pts = d.ChannelPoints(0);
  EXPECT_EQ(static_cast<int>(pts.size()), d.LastVisibleFrame() - d.FirstVisibleFrame());
  d.SetZoom(-8, true);
  d.BuildPoints();
  pts = d.ChannelPoints(0);
  ASSERT_EQ(static_cast<int>(pts.size()), d.LastVisibleFrame() - d.FirstVisibleFrame() + 1);
  for (size_t k = 0; k < pts.size(); ++k) {
    EXPECT_EQ(pts[k].x(), static_cast<int>(k) * 8);
    EXPECT_EQ(pts[k].y(), d.LevelToY(sine[d.FirstVisibleFrame() + k], 0));
  }
}

TEST(WaveformPeakCache, HighVerticalZoomKeepsPointsNearTheRows) {
  DisplayRig rig(400, 100);
  CWaveformDisplay& d = *rig.display;
  std::vector<float> square = SquareFrames(4000, 40, 1.0f);
  d.SetData(square.data(), 4000, 1, nullptr, false);
  const int h = d.ChannelRows()[0].Height() - 2;
  // Level 9 is the editor's deepest; far beyond it the level arithmetic
  // leaves int, which must still give clamped rows, not wrapped ones.
  for (int level : {9, 26, 40}) {
    d.SetVerticalZoom(level);
    d.BuildPoints();
    const std::vector<QPoint> pts = d.ChannelPoints(0);
    ASSERT_FALSE(pts.empty());
    for (const QPoint& p : pts) {
      EXPECT_GE(p.y(), -3 * h) << level;
      EXPECT_LE(p.y(), 3 * h) << level;
    }
    // Full scale positive lies above the row, negative below, whatever the level.
    EXPECT_LT(d.LevelToY(1.0f, 0), 0) << level;
    EXPECT_GT(d.LevelToY(-1.0f, 0), h) << level;
  }
}
