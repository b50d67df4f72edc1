// The compressor measured on rendered levels: its static curve, its attack
// and release times, and the output gain.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectRig.h"

namespace {

using fxtest::Effect;
using fxtest::RunCase;

enum { kThreshold, kAttack, kRelease, kRatio, kOutputGain };

std::vector<float> Level(size_t frames, float amplitude) { return std::vector<float>(frames * 2, amplitude); }

class CompressorRuns : public ::testing::TestWithParam<RunCase> {};

// A steady level above the threshold comes out at T + (in - T) / ratio dB;
// below it, unchanged. Below a ratio of 1 the same law expands.
TEST_P(CompressorRuns, StaticCurveFollowsTheRatioAboveTheThreshold) {
  struct Case {
    float thresholdDb, ratio, inDb, outputGainDb;
  };
  const Case cases[] = {{-20, 2, -10, 0},   {-20, 4, 0, 0},    {-20, 10, -2, 0},  {-30, 3, -6, 6},
                        {-20, 2, -26, 0},   {-20, 10, -30, -6}, {-20, 1, -3, 0},  {-20, 0.5f, -14, 0},
                        {-10, 99, 0, 0},    {6, 4, 0, 12}};
  const int rate = GetParam().rate;
  for (const Case& c : cases) {
    Effect fx("compressor");
    fx.SetFloat(kThreshold, c.thresholdDb);
    fx.SetFloat(kAttack, 50);
    fx.SetFloat(kRelease, 1);
    fx.SetFloat(kRatio, c.ratio);
    fx.SetFloat(kOutputGain, c.outputGainDb);
    ASSERT_TRUE(fx.Start(rate, GetParam().block));
    const float in = static_cast<float>(std::pow(10.0, c.inDb / 20));
    std::vector<float> s = Level(static_cast<size_t>(rate), in);
    fx.Run(s);
    const double out = fxtest::Rms(s, static_cast<size_t>(rate * 0.8), static_cast<size_t>(rate), 1);
    const double expect = (c.inDb > c.thresholdDb ? c.thresholdDb + (c.inDb - c.thresholdDb) / c.ratio : c.inDb) +
                          c.outputGainDb;
    EXPECT_NEAR(fxtest::Db(out), expect, 0.1)
        << "threshold " << c.thresholdDb << ", ratio " << c.ratio << ", in " << c.inDb;
  }
}

// A steady overload divides the gain state by 5 in the attack time; once the
// level drops below the threshold it grows by 5 in the release time.
TEST_P(CompressorRuns, AttackAndReleaseMoveTheGainByFiveInTheirTimes) {
  const int rate = GetParam().rate;
  for (float attackMs : {1.0f, 20.0f, 200.0f}) {
    Effect fx("compressor");
    fx.SetFloat(kThreshold, -50);
    fx.SetFloat(kAttack, attackMs);
    fx.SetFloat(kRelease, 0.5f);
    fx.SetFloat(kRatio, 10);
    ASSERT_TRUE(fx.Start(rate, GetParam().block));
    std::vector<float> s = Level(static_cast<size_t>(rate * attackMs / 1000 * 2), 1.0f);
    fx.Run(s);
    // The gain applied is the state to the power 0.9.
    const float fifth = std::pow(0.2f, 0.9f);
    size_t reached = 0;
    while (reached < s.size() / 2 && s[2 * reached] > fifth) ++reached;
    const double expect = rate * attackMs / 1000.0;
    EXPECT_NEAR(static_cast<double>(reached), expect, 1 + expect * 0.005) << attackMs << " ms";
  }
  // Release: a loud burst pulls the state down, then a level just under the
  // threshold lets it grow back.
  Effect fx("compressor");
  fx.SetFloat(kThreshold, 0);
  fx.SetFloat(kAttack, 1);
  fx.SetFloat(kRelease, 0.4f);
  fx.SetFloat(kRatio, 10);
  ASSERT_TRUE(fx.Start(rate, GetParam().block));
  std::vector<float> burst = Level(static_cast<size_t>(rate / 10), 100.0f);  // state settles at 0.01
  fx.Run(burst);
  std::vector<float> quiet = Level(static_cast<size_t>(rate), 0.001f);
  fx.Run(quiet);
  const float start = quiet[0] / 0.001f;
  size_t grown = 0;
  const float target = start * std::pow(5.0f, 0.9f);
  while (grown < quiet.size() / 2 && quiet[2 * grown] / 0.001f < target) ++grown;
  EXPECT_NEAR(static_cast<double>(grown), rate * 0.4, rate * 0.4 * 0.01);
}

INSTANTIATE_TEST_SUITE_P(AllRates, CompressorRuns, ::testing::ValuesIn(fxtest::AllRuns()), fxtest::RunName);

TEST(Compressor, BelowTheThresholdOnlyTheOutputGainActs) {
  Effect fx("compressor");
  fx.SetFloat(kThreshold, 0);
  fx.SetFloat(kOutputGain, -6);
  ASSERT_TRUE(fx.Start(44100, 64));
  const std::vector<float> in = fxtest::Noise(44100, 0.9f);
  std::vector<float> out = in;
  fx.Run(out);
  const float gain = std::pow(10.0f, -6.0f / 20);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i] * gain, 1e-6f);
}

TEST(Compressor, RatiosOutsideTheTablesStaySound) {
  // A ratio of 0 would make the exponent infinite; it is used as 0.2, and a
  // huge one as 99. Under the finest table step the gain stays finite.
  struct Case {
    float ratio, inDb, expectDb;
  };
  for (const Case c : {Case{0, -14, -20 + 6 / 0.2f}, Case{-5, -14, -20 + 6 / 0.2f}, Case{1e9f, 0, -20 + 20 / 99.0f}}) {
    Effect fx("compressor");
    fx.SetFloat(kThreshold, -20);
    fx.SetFloat(kAttack, 50);
    fx.SetFloat(kRelease, 1);
    fx.SetFloat(kRatio, c.ratio);
    ASSERT_TRUE(fx.Start(48000, 128));
    std::vector<float> s = Level(48000, static_cast<float>(std::pow(10.0, c.inDb / 20)));
    fx.Run(s);
    EXPECT_NEAR(fxtest::Db(fxtest::Rms(s, 40000, 48000)), c.expectDb, 0.15) << "ratio " << c.ratio;
  }
  Effect fx("compressor");
  fx.SetFloat(kThreshold, -50);
  fx.SetFloat(kAttack, 1);
  fx.SetFloat(kRatio, 0.2f);
  ASSERT_TRUE(fx.Start(48000, 128));
  std::vector<float> s = Level(48000, 1e6f);  // pulls the state under 1e-6
  fx.Run(s);
  for (float v : s) ASSERT_TRUE(std::isfinite(v));
}

// Below a ratio of 1 the law expands, and the lower the level the more it
// lifts: the lift stops at +24 dB, so a loud input under the lowest
// threshold cannot come out hundreds of decibels up.
TEST(Compressor, ExpansionLiftsByAtMost24Decibels) {
  struct Case {
    float thresholdDb, ratio, inDb, expectDb;
  };
  const Case cases[] = {
      {-50, 0.2f, 0, 24},       // the law asks +200 dB
      {-50, 0.2f, -40, -16},    // the law asks 0 dB out
      {-20, 0.5f, -14, -8},     // well inside: the law as it is
      {-50, 0.9f, 0, 5.5556f},  // the law's own +5.6 dB
      {6, 0.2f, 0, 0},          // under the threshold nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("threshold " + std::to_string(c.thresholdDb) + ", ratio " + std::to_string(c.ratio) + ", in " +
                 std::to_string(c.inDb));
    Effect fx("compressor");
    fx.SetFloat(kThreshold, c.thresholdDb);
    fx.SetFloat(kAttack, 1);
    fx.SetFloat(kRelease, 1);
    fx.SetFloat(kRatio, c.ratio);
    ASSERT_TRUE(fx.Start(48000, 64));
    // A full-scale square: the peak detector sees the level every frame.
    const float in = static_cast<float>(std::pow(10.0, c.inDb / 20));
    std::vector<float> s(2 * 48000);
    for (size_t i = 0; i < 48000; ++i) s[2 * i] = s[2 * i + 1] = (i / 54) % 2 ? in : -in;
    fx.Run(s);
    EXPECT_NEAR(fxtest::Db(fxtest::Rms(s, 24000, 48000)), c.expectDb, 0.2);
    for (float v : s) ASSERT_LE(std::fabs(v), in * 15.85f);
  }
}

}  // namespace
