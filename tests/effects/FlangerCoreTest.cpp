// The through-zero flanger core on its own: how long its lines are at each
// rate, how fast its LFO runs for a rate, a note at a tempo and a rate
// multiplier, and where a resync puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/framework/FxBlocks3.h"

namespace {

using fx::FlangerCore;

struct LengthCase {
  int rate;
  FlangerCore::Variant variant;
  float modulated, fixed;  // longest delays of lines A and B, and of C and D
};

TEST(FlangerCore, LinesHoldTheDeepestSweepAndTheLongestInitialDelay) {
  const LengthCase cases[] = {{48000, FlangerCore::kTempo, 393, 192}, {48000, FlangerCore::kFree, 393, 196},
                              {44100, FlangerCore::kFree, 361, 180}, {96000, FlangerCore::kTempo, 787, 384},
                              {192000, FlangerCore::kFree, 1574, 787}};
  for (const LengthCase& c : cases) {
    FlangerCore core;
    core.Init(c.rate, c.variant);
    ASSERT_TRUE(core.Ok());
    EXPECT_EQ(core.lineA.maxDelay, c.modulated) << c.rate;
    EXPECT_EQ(core.lineB.maxDelay, c.modulated) << c.rate;
    EXPECT_EQ(core.lineC.maxDelay, c.fixed) << c.rate;
    EXPECT_EQ(core.lineD.maxDelay, c.fixed) << c.rate;
    // The longest initial delay, 4 ms, and any beyond it.
    core.SetDelay(1.0f);
    EXPECT_EQ(core.delay, std::floor(c.rate * 0.004f)) << c.rate;
  }
}

// LFO cycles per second, counted between upward crossings of 0 over forty
// seconds.
double MeasuredRate(FlangerCore& core, int rate) {
  int crossings = 0;
  float before = core.lfo;
  const int frames = rate * 40;
  int first = -1, last = -1;
  float l, r, a, b;
  for (int n = 0; n < frames; ++n) {
    core.Tick(0, 0, l, r, a, b);
    if (before < 0 && core.lfo >= 0) {
      if (first < 0) first = n;
      last = n;
      ++crossings;
    }
    before = core.lfo;
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / (static_cast<double>(last - first) / rate);
}

TEST(FlangerCore, TempoRateIsOneCyclePerNoteTimesTheMultiplier) {
  struct Case {
    int division;
    float tempo, multiplierSource;
    double hz;
  };
  const Case cases[] = {{4, 120, 0, 2},      {4, 60, 0, 1},      {0, 120, 0, 0.125},  {16, 120, 0, 4.0 / 3},
                        {4, 120, -1, 0.125}, {4, 120, 1, 32},    {4, 120, -0.5f, 0.5}, {4, 120, 0.1f, 2},
                        {11, 90, 0, 4.5},    {30, 120, 0, 64.0 / 3}};  // an entry beyond the list is the last
  for (const Case& c : cases) {
    FlangerCore core;
    core.Init(48000, FlangerCore::kTempo);
    core.SetDivision(c.division);
    core.SetTempo(c.tempo);
    core.SetRateMultiplier(c.multiplierSource);
    EXPECT_NEAR(MeasuredRate(core, 48000), c.hz, c.hz * 1e-3) << "division " << c.division << " at " << c.tempo;
  }
}

TEST(FlangerCore, FreeRateFollowsItsHertzUpToNearlyHalfTheSampleRate) {
  for (const double hz : {0.1, 0.4, 7.0, 20.0}) {
    FlangerCore core;
    core.Init(44100, FlangerCore::kFree);
    core.SetRate(static_cast<float>(hz));
    EXPECT_NEAR(MeasuredRate(core, 44100), hz, hz * 1e-3);
  }
  FlangerCore core;
  core.Init(44100, FlangerCore::kFree);
  core.SetRate(30000);
  EXPECT_EQ(core.increment, static_cast<int32_t>(0.46 * 4294967296.0));
  core.SetRate(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(core.increment, 0);
}

TEST(FlangerCore, ResyncStartsFromTheLowestPointAndClearReturnsToTheMiddle) {
  FlangerCore core;
  core.Init(48000, FlangerCore::kTempo);
  float l, r, a, b;
  for (int n = 0; n < 1000; ++n) core.Tick(0, 0, l, r, a, b);
  core.Resync();
  core.Tick(0, 0, l, r, a, b);
  EXPECT_NEAR(core.lfo, std::fabs(core.increment * 9.3132257e-10) - 1, 1e-7);
  core.Clear();
  core.Tick(0, 0, l, r, a, b);
  EXPECT_NEAR(core.lfo, core.increment * 9.3132257e-10, 1e-7);
}

}  // namespace
