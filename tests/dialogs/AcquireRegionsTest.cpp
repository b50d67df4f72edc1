// The level gate measured on generated audio (steady stretches for the
// frame arithmetic, tone bursts over a noise floor for where real material
// is cut), the marker pairs that stand for regions, and the names, edges
// and navigation steps of the acquire dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dialogs/AcquireRegions.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 44100;

// Silence with loud stretches [from, to] (inclusive) at the level.
std::vector<float> Stretches(int frames, std::vector<GateRegion> loud, float level = 0.5f) {
  std::vector<float> x(frames, 0.0f);
  for (const GateRegion& r : loud)
    for (int i = r.first; i <= r.last; ++i) x[i] = level;
  return x;
}
}  // namespace

TEST(LevelGate, SteadyStretchesAreCutAtTheFramesTheGateCounts) {
  const float level = GateThresholdFromTenths(-300);
  const int32_t hold = MillisecondsToFrames(20, kRate);
  ASSERT_EQ(hold, 882);
  struct Case {
    const char* what;
    int frames;
    std::vector<GateRegion> loud;
    int32_t preMs;
    std::vector<GateRegion> expected;
  } cases[] = {
      {"never above the level", 20000, {}, 0, {}},
      {"a single loud frame is too short", 20000, {{3000, 3000}}, 0, {}},
      {"a burst", 20000, {{1000, 5000}}, 0, {{1000, 4999}}},
      {"a burst with a 10 ms margin", 20000, {{1000, 5000}}, 10, {{559, 5440}}},
      {"a burst near the start takes frame 0", 20000, {{100, 5000}}, 10, {{0, 5440}}},
      {"a burst to the end stops at the end", 8000, {{1000, 7999}}, 10, {{559, 7999}}},
      {"a burst to the end keeps its loud frames", 8000, {{1000, 7999}}, 0, {{1000, 7998}}},
      {"a burst that stops just before the end", 8000, {{1000, 7900}}, 0, {{1000, 7899}}},
      {"a short gap joins two bursts", 20000, {{1000, 2000}, {2800, 4000}}, 0, {{1000, 3999}}},
      {"a long gap parts them", 20000, {{1000, 2000}, {4000, 5000}}, 0, {{1000, 1999}, {4000, 4999}}},
  };
  for (const Case& c : cases) {
    const std::vector<float> x = Stretches(c.frames, c.loud);
    EXPECT_EQ(ScanLevelGate(x.data(), nullptr, c.frames, level, MillisecondsToFrames(c.preMs, kRate), hold),
              c.expected)
        << c.what;
  }
}

TEST(LevelGate, TheRightChannelAloneOpensARegionAndNoSourceFindsNothing) {
  const std::vector<float> quiet(20000, 0.0f);
  const std::vector<float> right = Stretches(20000, {{1000, 5000}});
  const float level = GateThresholdFromTenths(-300);
  EXPECT_EQ(ScanLevelGate(quiet.data(), right.data(), 20000, level, 0, 882), (std::vector<GateRegion>{{1000, 4999}}));
  EXPECT_TRUE(ScanLevelGate(quiet.data(), nullptr, 20000, level, 0, 882).empty());
  EXPECT_TRUE(ScanLevelGate(nullptr, nullptr, 0, level, 0, 882).empty());
}

// Three notes of a decaying tone over a noise floor 60 dB down: each note is
// one region that starts at its onset and ends where its decay falls below
// the gate, whatever the zero crossings of the tone do meanwhile.
TEST(LevelGate, ToneBurstsOverANoiseFloorAreCutAtTheirOnsetsAndDecays) {
  const int frames = 3 * kRate;
  std::vector<float> left(frames), right(frames);
  std::mt19937 noise(7);
  std::uniform_real_distribution<float> floorNoise(-0.001f, 0.001f);
  for (int i = 0; i < frames; ++i) left[i] = right[i] = floorNoise(noise);
  const int onsets[] = {10000, 50000, 90000};
  const double decayPerFrame = std::log(0.8 / 0.0316) / 20000.0;  // reaches -30 dB 20000 frames in
  for (int onset : onsets)
    for (int i = 0; i < 25000; ++i) {
      const double v = 0.8 * std::exp(-decayPerFrame * i) * std::sin(2 * kPi * 220.0 * i / kRate);
      left[onset + i] += static_cast<float>(v);
      right[onset + i] += static_cast<float>(0.5 * v);
    }
  const float level = GateThresholdFromTenths(-300);
  const int32_t hold = MillisecondsToFrames(20, kRate);
  const std::vector<GateRegion> found = ScanLevelGate(left.data(), right.data(), frames, level, 0, hold);
  ASSERT_EQ(found.size(), 3u);
  for (size_t n = 0; n < 3; ++n) {
    // The onset within the first rise of the sine (under a quarter period).
    EXPECT_GE(found[n].first, onsets[n]);
    EXPECT_LT(found[n].first, onsets[n] + static_cast<int>(kRate / 220 / 4));
    // The end within a period of where the envelope crosses the level.
    EXPECT_NEAR(found[n].last, onsets[n] + 20000, kRate / 220 + 2);
  }
}

TEST(LevelGate, AZeroHoldClosesOnTheFirstQuietFrame) {
  const std::vector<float> x = Stretches(20000, {{1000, 5000}, {6000, 7000}});
  const float level = 0.1f;
  EXPECT_EQ(ScanLevelGate(x.data(), nullptr, 20000, level, 0, 0), (std::vector<GateRegion>{{1000, 5000}, {6000, 7000}}));
  // Not only at the end of the source, as a countdown from zero would.
  EXPECT_EQ(ScanLevelGate(x.data(), nullptr, 20000, level, 100, 0),
            (std::vector<GateRegion>{{900, 5100}, {5900, 7100}}));
}

TEST(GateLevel, DecibelsAndThresholdsMeetAtTheRangeEnds) {
  EXPECT_NEAR(GateThresholdFromTenths(-300), 0.031623f, 1e-6);
  EXPECT_FLOAT_EQ(GateThresholdFromTenths(0), 1.0f);
  EXPECT_NEAR(GateDecibelsFromThreshold(GateThresholdFromTenths(-300)), -30.0, 1e-4);
  EXPECT_EQ(GateDecibelsFromThreshold(1e-7f), -96.0);
  EXPECT_EQ(GateDecibelsFromThreshold(0.0f), -96.0);
  EXPECT_EQ(DecibelsToTenths(-29.95), -300);
  EXPECT_EQ(DecibelsToTenths(-0.04), 0);
  EXPECT_EQ(MillisecondsToFrames(10, 44100), 441);
  EXPECT_EQ(MillisecondsToFrames(1, 22050), 22);  // 22.05 rounds down
  EXPECT_EQ(MillisecondsToFrames(500, 96000), 48000);
}

TEST(RegionOverlap, EdgesTouchingCountForTheGateButNotForASelection) {
  const GateRegion existing{1000, 2000};
  EXPECT_TRUE(RegionsOverlap({2000, 3000}, existing));
  EXPECT_TRUE(RegionsOverlap({0, 1000}, existing));
  EXPECT_FALSE(RegionsOverlap({2001, 3000}, existing));
  EXPECT_FALSE(SelectionReachesInto(2000, 3000, existing));
  EXPECT_FALSE(SelectionReachesInto(0, 1000, existing));
  EXPECT_TRUE(SelectionReachesInto(1999, 3000, existing));
  EXPECT_TRUE(SelectionReachesInto(1200, 1300, existing));
}

TEST(RegionEdges, TypedFramesStayWhereADragCouldPutThem) {
  const GateRegion r{1000, 2000};
  EXPECT_EQ(ClampRegionEdge(true, 1995, r, 10000), 1992);
  EXPECT_EQ(ClampRegionEdge(true, 500, r, 10000), 500);
  EXPECT_EQ(ClampRegionEdge(false, 20000, r, 10000), 9999);
  EXPECT_EQ(ClampRegionEdge(false, 1003, r, 10000), 1008);
  // A region shorter than the margin leaves its end no room below first + 8.
  EXPECT_EQ(ClampRegionEdge(true, 100, GateRegion{0, 4}, 10000), 0);
  EXPECT_EQ(ClampRegionEdge(false, 0, GateRegion{9995, 9999}, 10000), 10003);
}

TEST(RegionMarkers, EachRowOwnsItsPairAndDeletingOneLeavesTheNeighbourWhole) {
  WaveformMarkerList markers;
  int a = 0, b = 0;
  AppendRegionMarkers(markers, &a, {100, 500}, true, false);
  // b starts on the frame where a ends.
  AppendRegionMarkers(markers, &b, {500, 900}, false, true);
  ASSERT_EQ(markers.size(), 4u);
  WaveformMarker *start = nullptr, *end = nullptr;
  FindRegionMarkers(markers, &b, &start, &end);
  ASSERT_TRUE(start && end);
  EXPECT_EQ(start->frame, 500);
  EXPECT_EQ(end->frame, 900);
  EXPECT_TRUE(start->locked);
  EXPECT_EQ(RegionPartner(markers, start), end);
  EXPECT_EQ(RegionPartner(markers, end), start);
  EXPECT_EQ(RegionPartner(markers, &markers[1]), &markers[0]);

  RemoveRegionMarkers(markers, &a);
  ASSERT_EQ(markers.size(), 2u);
  for (const WaveformMarker& m : markers) EXPECT_EQ(m.owner, &b);
  FindRegionMarkers(markers, &a, &start, &end);
  EXPECT_EQ(start, nullptr);
  EXPECT_EQ(end, nullptr);
  WaveformMarker outside;
  EXPECT_EQ(RegionPartner(markers, &outside), nullptr);
}

TEST(RegionNames, PrefixesAndFileNames) {
  EXPECT_EQ(RegionNamePrefix(u"Kick"), u"Kick ");
  EXPECT_EQ(RegionNamePrefix(u"Kick "), u"Kick ");
  EXPECT_EQ(RegionNamePrefix(u""), u"Region ");
  EXPECT_EQ(RegionFileName(u"a:b?c/d", u".wav"), u"a-b-c-d.wav");
  EXPECT_EQ(RegionFileName(u"Region 1", u".tmp"), u"Region 1.tmp");
  // A typed name keeps what a file name may hold; only a separator and control characters go.
  const struct {
    std::u16string typed, file;
  } typed[] = {{u"a:b?c*d", u"a:b?c*d.wav"}, {u"<Bass> \"Low\"|", u"<Bass> \"Low\"|.wav"}, {u"up/down", u"up-down.wav"},
               {std::u16string(u"tab\tnul") + char16_t(0) + u"x", u"tab-nul-x.wav"}, {u"back\\slash", u"back\\slash.wav"}};
  for (const auto& t : typed) EXPECT_EQ(TypedFileName(t.typed, u".wav"), t.file);
}

TEST(AcquireNavigation, ScrollCodesAndWheelNotches) {
  // pos, min, limit, page, step, track
  struct Case {
    int code, pos, expected;
  } cases[] = {
      {kScrollLineBack, 500, 490},    {kScrollLineBack, 0, 0},          {kScrollLineForward, 500, 510},
      {kScrollLineForward, 900, 900}, {kScrollPageBack, 50, 0},         {kScrollPageForward, 850, 900},
      {kScrollThumbTrack, 500, 321},  {kScrollThumbPosition, 500, 321}, {kScrollToStart, 500, 0},
      {kScrollToEnd, 500, 900},       {kScrollEnd, 500, 500},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HorizontalScrollTarget(c.code, c.pos, 0, 900, 100, 10, 321), c.expected) << c.code;

  WheelNotches wheel;
  EXPECT_EQ(wheel.Take(40), 0);
  EXPECT_EQ(wheel.Take(40), 0);
  EXPECT_EQ(wheel.Take(40), 1);
  EXPECT_EQ(wheel.remainder, 0);
  EXPECT_EQ(wheel.Take(-360), -3);
  EXPECT_EQ(wheel.Take(-100), 0);
  EXPECT_EQ(wheel.Take(30), 0);
  EXPECT_EQ(wheel.remainder, -70);
}
