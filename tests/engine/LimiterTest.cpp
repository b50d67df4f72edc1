#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/CorvelNoise.h"
#include "engine/base/StereoLimiter.h"

namespace {

std::vector<float> Constant(float v, int frames) { return std::vector<float>(2 * frames, v); }

TEST(StereoLimiter, BelowThresholdPassesUnchanged) {
  CStereoLimiter l;
  std::vector<float> b = Constant(0.5f, 512);
  l.Process(b.data(), 512);
  for (float s : b) ASSERT_EQ(s, 0.5f);
  EXPECT_EQ(l.LowestGain(), 1.0f);
}

// At rest a block is only looked at: a single sample over the threshold,
// wherever it lies (also in the frames after the last whole group of four
// samples) and on either side, still starts the attack; a NaN does not.
TEST(StereoLimiter, OneSampleOverTheThresholdAnywhereWakesTheLimiter) {
  for (int frames : {1, 2, 3, 128}) {
    for (int at = 0; at < 2 * frames; ++at) {
      for (float over : {0.64f, -0.64f}) {
        CStereoLimiter l;
        std::vector<float> b = Constant(0.62f, frames);
        b[at] = over;
        l.Process(b.data(), frames);
        EXPECT_LT(l.Gain(), 1.0f) << frames << " frames, sample " << at << " at " << over;
      }
    }
    CStereoLimiter l;
    std::vector<float> b = Constant(0.63f, frames);  // at the threshold, not over it
    b[0] = std::nanf("");
    l.Process(b.data(), frames);
    EXPECT_EQ(l.Gain(), 1.0f);
    EXPECT_EQ(b[1], 0.63f);
  }
}

TEST(StereoLimiter, ConstantFullScaleFallsByAttackSteps) {
  CStereoLimiter l;
  std::vector<float> b = Constant(1.0f, 200);
  l.Process(b.data(), 200);
  // The gain drops by 0.99 per frame while the output would pass 0.63.
  int drops = 0;
  for (int i = 0; i < 200 && b[2 * i] > 0.63f; ++i) ++drops;
  for (int i = 0; i < 46; ++i) EXPECT_NEAR(b[2 * i], std::pow(0.99, i + 1), 1e-4) << i;
  EXPECT_EQ(drops, 45);  // frame 46 lands at 0.6298, the first below the threshold
  EXPECT_NEAR(b[2 * 45], 0.6298, 1e-3);
  // Afterwards it hovers at the threshold: up by release steps, down by attack steps.
  for (int i = 46; i < 200; ++i) {
    EXPECT_GT(b[2 * i], 0.62f) << i;
    EXPECT_LT(b[2 * i], 0.64f) << i;
  }
}

TEST(StereoLimiter, StepOvershootsWithoutLookAheadButNeverReachesFullScale) {
  // A step to 12 dB above the threshold: the output stays above the threshold
  // until the attack has pulled the gain down, but no frame reaches full
  // scale: the first loud frame is brought just below it at once, and the
  // attack steps go on from there (about 46 frames down to the threshold).
  CStereoLimiter l;
  const float quiet = 0.5f, loud = 0.63f * 3.98107f;
  std::vector<float> b = Constant(quiet, 64);
  std::vector<float> step = Constant(loud, 400);
  b.insert(b.end(), step.begin(), step.end());
  l.Process(b.data(), static_cast<int>(b.size() / 2));
  int over = 0;
  float highest = 0;
  for (size_t i = 64; i < b.size() / 2; ++i) {
    if (b[2 * i] > 0.63f) ++over;
    highest = std::max(highest, b[2 * i]);
  }
  EXPECT_NEAR(over, 46, 2);
  EXPECT_LT(highest, 1.0f);
  EXPECT_NEAR(b[2 * 64], CStereoLimiter::kCeiling, 1e-4) << "the first loud frame, just below full scale";
  EXPECT_LT(b[2 * 65], b[2 * 64]) << "and the attack goes on from there";
}

// Bursts of any height, on either side, of any length, in blocks of any
// size: every limited frame stays below full scale.
TEST(StereoLimiter, NoBurstReachesFullScale) {
  for (float height : {1.001f, 2.0f, 10.0f, 1000.0f})
    for (int length : {1, 7, 300})
      for (int side : {0, 1}) {
        CStereoLimiter l;
        const int frames = 10 + length + 20;
        std::vector<float> b = Constant(0.2f, frames);
        for (int i = 0; i < length; ++i) b[2 * (10 + i) + side] = i % 2 ? -height : height;
        for (int at = 0; at < frames; at += 16) l.Process(b.data() + 2 * at, std::min(16, frames - at));
        float highest = 0;
        for (float s : b) highest = std::max(highest, std::fabs(s));
        EXPECT_LT(highest, 1.0f) << height << " x " << length << " frames, side " << side;
      }
}

// Once a loud passage is over the gain recovers to 1 and stops there: a quiet
// level long after comes out as it went in, never lifted.
TEST(StereoLimiter, RecoversToUnityAndNeverAbove) {
  for (int setting : {0, 50}) {
    CStereoLimiter l;
    l.SetRelease(setting);
    std::vector<float> loud = Constant(1.0f, 2000);
    l.Process(loud.data(), 2000);
    ASSERT_LT(l.Gain(), 1.0f);
    std::vector<float> quiet = Constant(0.1f, 400000);
    l.Process(quiet.data(), 400000);
    float highest = 0;
    for (float s : quiet) highest = std::max(highest, s);
    EXPECT_LE(highest, 0.1f) << "release setting " << setting;
    EXPECT_EQ(quiet.back(), 0.1f) << "release setting " << setting;
    EXPECT_EQ(l.Gain(), 1.0f);
  }
}

TEST(StereoLimiter, DisabledLeavesBufferButFrameStillLimits) {
  CStereoLimiter l;
  l.SetEnabled(false);
  std::vector<float> b = Constant(1.0f, 10);
  l.Process(b.data(), 10);
  for (float s : b) EXPECT_EQ(s, 1.0f);
  float L = 1, R = -1;
  l.ProcessFrame(L, R);
  EXPECT_FLOAT_EQ(L, 0.99f);
  EXPECT_FLOAT_EQ(R, -0.99f);
  l.SetEnabled(true);
  EXPECT_EQ(l.Gain(), 1.0f);
  EXPECT_EQ(l.LowestGain(), 1.0f);
}

TEST(StereoLimiter, ReleaseSettingRows) {
  struct Case {
    int setting, row;
  };
  for (const Case c : {Case{0, 0}, {11, 0}, {12, 1}, {50, 4}, {96, 8}, {107, 8}, {108, 8}, {1000, 8}, {-5, 0}}) {
    CStereoLimiter l;
    l.SetRelease(c.setting);
    EXPECT_FLOAT_EQ(l.ReleaseFactor(), 1.0f / CStereoLimiter::kReleaseTable[c.row]) << c.setting;
    EXPECT_FLOAT_EQ(l.AttackFactor(), CStereoLimiter::kAttackTable[c.row]) << c.setting;
  }
  // A louder right channel alone triggers the attack.
  CStereoLimiter l;
  float L = 0.1f, R = 0.9f;
  l.ProcessFrame(L, R);
  EXPECT_FLOAT_EQ(l.Gain(), 0.99f);
}

// A block through Process comes out as its frames one at a time through
// ProcessFrame, bit for bit, gain and lowest gain too: over lengths that end
// inside and on the edges of the block's stretches, at rest and limiting, on
// loud noise with NaNs, infinities, denormals and signed zeros among it.
TEST(StereoLimiter, BlockAsItsFramesOneAtATime) {
  for (int frames : {1, 3, 4, 5, 63, 64, 65, 130, 1000}) {
    for (bool limiting : {false, true}) {
      CStereoLimiter block, single;
      if (limiting) {
        std::vector<float> loud = Constant(1.0f, 100), same = loud;
        block.Process(loud.data(), 100);
        for (int i = 0; i < 100; ++i) single.ProcessFrame(same[2 * i], same[2 * i + 1]);
      }
      CCorvelNoise noise(static_cast<uint32_t>(frames));
      std::vector<float> in(2 * frames);
      for (float& v : in) v = 1.5f * noise.Next();
      const float odd[] = {std::nanf(""), INFINITY, -INFINITY, 1e-40f, -0.0f, 0.7f, -0.7f};
      for (size_t k = 0; k < in.size(); k += 7) in[k] = odd[(k / 7) % 7];
      std::vector<float> a = in, b = in;
      block.Process(a.data(), frames);
      for (int i = 0; i < frames; ++i) single.ProcessFrame(b[2 * i], b[2 * i + 1]);
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << frames << " frames";
      EXPECT_EQ(block.Gain(), single.Gain()) << frames << " frames";
      EXPECT_EQ(block.LowestGain(), single.LowestGain()) << frames << " frames";
    }
  }
}

TEST(Noise, KnownSequenceAndRange) {
  CCorvelNoise n(0);
  EXPECT_FLOAT_EQ(n.Next(), 25451 / 32768.0f);
  EXPECT_EQ(n.seed, 907633515u);
  CCorvelNoise a(17), b(17);
  float lo = 1, hi = -1;
  for (int i = 0; i < 100000; ++i) {
    const float v = a.Next();
    ASSERT_EQ(v, b.Next());
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 32767 / 32768.0f);
  EXPECT_LT(lo, -0.99f);
  EXPECT_GT(hi, 0.99f);
  CCorvelNoise c;
  c.SeedFromClock(0x1'0000'0000ull + 100);
  EXPECT_EQ(c.seed, 100u % 59u);
}

TEST(ControllerLag, ReachesTargetWithoutOvershoot) {
  const float step = 0.1f;
  CCorvelRTCCLag lag;
  lag.SetTarget(1.0f);
  int blocks = 0;
  while (lag.Step(step)) {
    ++blocks;
    ASSERT_LE(lag.current, 1.0f);
  }
  EXPECT_EQ(blocks + 1, static_cast<int>(std::ceil(1.0f / step)));
  EXPECT_EQ(lag.current, 1.0f);
  lag.SetTarget(lag.current);  // no change: the movement ends at the next step
  EXPECT_FALSE(lag.Step(step));
  lag.SetTarget(0.25f);
  while (lag.Step(step)) ASSERT_GE(lag.current, 0.25f);
  EXPECT_EQ(lag.current, 0.25f);
  lag.Jump(0.7f);
  EXPECT_FALSE(lag.moving);
  EXPECT_EQ(lag.target, 0.7f);
}

}  // namespace
