// The pitch shifter, the growl and the reverb lite measured on rendered
// buffers: the shifted tone at f 2^(s/12), the recirculation of both delay
// effects, the growl's signal-driven delay, the reverb's pre-delay onset and
// its LFOs stepping once per block whatever the block size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EffectRig.h"
#include "SignalMeasure.h"

namespace {

using fxtest::Effect;

std::vector<float> Impulse(size_t frames) {
  std::vector<float> s(frames * 2, 0.0f);
  s[0] = s[1] = 1.0f;
  return s;
}

// The frame of the largest magnitude in [from, to) of one channel.
size_t PeakAt(const std::vector<float>& s, size_t from, size_t to, int channel = 0) {
  size_t best = from;
  for (size_t i = from; i < to; ++i)
    if (std::fabs(s[2 * i + static_cast<size_t>(channel)]) > std::fabs(s[2 * best + static_cast<size_t>(channel)]))
      best = i;
  return best;
}

// --- pitch shifter ------------------------------------------------------------

enum { kPMix, kPPitch, kPFeedback, kPPan };

TEST(PitchShifter, ShiftsASineToFTimesTwoToTheSemitonesOverTwelve) {
  const double semitones[] = {-36, -24, -12, -7, -1, 0, 0.5, 3, 7, 12, 19, 24};
  for (int rate : {44100, 48000, 96000}) {
    for (double st : semitones) {
      // The two voices read a sixteenth of a second apart; a tone with a
      // whole number of cycles in that adds up in phase in both.
      const double f = st < -12 ? 2000 : 448;
      const double expect = f * std::pow(2.0, st / 12);
      Effect fx("fx_pitch");
      fx.SetFloat(kPMix, 100);
      fx.SetFloat(kPPitch, static_cast<float>(st));
      ASSERT_TRUE(fx.Start(rate, 128));
      std::vector<float> s = fxtest::Sine(static_cast<size_t>(rate * 1.5), f, rate, 0.5f);
      fx.Run(s);
      const size_t from = static_cast<size_t>(rate / 2), to = static_cast<size_t>(rate * 1.5);
      const double coarse = fxtest::PeakFrequency(s, from, to, 0, expect * 0.8, expect * 1.25, expect / 400, rate);
      const double found = fxtest::PeakFrequency(s, from, to, 0, coarse - expect / 400, coarse + expect / 400,
                                                 expect / 8000, rate);
      EXPECT_NEAR(found, expect, expect * 0.003) << st << " semitones at " << rate;
      if (std::fabs(st) >= 1) {
        const double shifted = fxtest::ToneAmplitude(s, from, to, 0, expect, rate);
        const double original = fxtest::ToneAmplitude(s, from, to, 0, f, rate);
        EXPECT_GT(fxtest::Db(shifted / original), 15) << st << " semitones at " << rate;
      }
    }
  }
}

TEST(PitchShifter, PitchQuickParameterAddsUpToTwoOctavesWithinTheRange) {
  struct Case {
    float setting, source;
    double semitones;
  };
  for (const Case c : {Case{0, 0.5f, 12}, Case{0, -0.25f, -6}, Case{-36, -1, -36}, Case{24, 1, 24}, Case{12, 1, 24}}) {
    const int rate = 48000;
    Effect fx("fx_pitch");
    fx.SetFloat(kPMix, 100);
    fx.SetFloat(kPPitch, c.setting);
    fx.master().sources[1] = c.source;
    ASSERT_TRUE(fx.Start(rate, 128));
    const double f = c.semitones < -12 ? 2000 : 448;
    const double expect = f * std::pow(2.0, c.semitones / 12);
    std::vector<float> s = fxtest::Sine(static_cast<size_t>(rate), f, rate, 0.5f);
    fx.Run(s);
    const double coarse = fxtest::PeakFrequency(s, 12000, 48000, 0, expect * 0.8, expect * 1.25, expect / 400, rate);
    EXPECT_NEAR(coarse, expect, expect / 200) << c.setting << " + source " << c.source;
  }
}

TEST(PitchShifter, AtUnisonItDelaysBySixteenthOfASecondAndFeedsBackInverted) {
  struct Case {
    float feedback;
    double ratio;  // of each echo to the one before
  };
  for (int rate : {44100, 48000}) {
    for (const Case c : {Case{0, 0}, Case{50, -0.4}, Case{90, -0.72}}) {
      Effect fx("fx_pitch");
      fx.SetFloat(kPMix, 100);
      fx.SetFloat(kPFeedback, c.feedback);
      ASSERT_TRUE(fx.Start(rate, 64));
      // Past the mix ramp, an impulse.
      std::vector<float> warm = fxtest::Silence(static_cast<size_t>(rate));
      fx.Run(warm);
      std::vector<float> s = Impulse(static_cast<size_t>(rate));
      fx.Run(s);
      // The loop is one frame longer than the line: the shifter's output
      // goes back in with the next frame.
      const size_t d = static_cast<size_t>(rate / 16 + 5);
      EXPECT_EQ(PeakAt(s, 1, d + d / 2), d) << rate;
      EXPECT_NEAR(s[2 * d], 0.75f, 1e-4f);  // centre pan
      EXPECT_NEAR(s[2 * (2 * d + 1)] / s[2 * d], c.ratio, 1e-3) << "feedback " << c.feedback;
      if (c.ratio != 0) EXPECT_NEAR(s[2 * (3 * d + 2)] / s[2 * (2 * d + 1)], c.ratio, 1e-3);
    }
  }
}

TEST(PitchShifter, PanAndZeroMix) {
  Effect fx("fx_pitch");
  fx.SetFloat(kPMix, 100);
  fx.SetFloat(kPPitch, 5);
  fx.SetFloat(kPPan, -100);
  ASSERT_TRUE(fx.Start(48000, 64));
  std::vector<float> s = fxtest::Sine(48000, 440, 48000, 0.5f);
  fx.Run(s);
  EXPECT_GT(fxtest::Rms(s, 9600, 48000, 0), 0.1);
  EXPECT_LT(fxtest::Rms(s, 9600, 48000, 1), 1e-6);

  Effect dry("fx_pitch");
  dry.SetFloat(kPMix, 0);
  ASSERT_TRUE(dry.Start(48000, 64));
  const std::vector<float> in = fxtest::Noise(4800, 0.5f);
  std::vector<float> out = in;
  dry.Run(out);
  // Only the alternating guard of 2^-28 is added.
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 4e-9f);
}

// --- growl --------------------------------------------------------------------

enum { kGMix, kGInitial, kGDepth, kGColor, kGPreFilter };

TEST(Growl, WithoutDepthItIsAFilteredDelayThatRecirculatesByColor) {
  struct Case {
    float initialMs, color;
  };
  const Case cases[] = {{2, 0}, {5, 50}, {10, -99}, {15, 99}, {5, -40}};
  for (int rate : {48000, 96000}) {
    for (const Case& c : cases) {
      Effect fx("growl");
      fx.SetFloat(kGMix, 100);
      fx.SetFloat(kGInitial, c.initialMs);
      fx.SetFloat(kGDepth, 0);
      fx.SetFloat(kGColor, c.color);
      fx.SetFloat(kGPreFilter, 0);  // a short low-pass, its impulse peaking at once
      ASSERT_TRUE(fx.Start(rate, 64));
      std::vector<float> warm = fxtest::Silence(static_cast<size_t>(rate / 10));
      fx.Run(warm);
      std::vector<float> s = Impulse(static_cast<size_t>(rate / 10));
      fx.Run(s);
      const size_t d = static_cast<size_t>(std::lround(rate * c.initialMs / 1000));
      SCOPED_TRACE(std::to_string(c.initialMs) + " ms, color " + std::to_string(c.color) + " at " +
                   std::to_string(rate));
      for (int ch : {0, 1}) {
        EXPECT_EQ(PeakAt(s, 1, d + d / 2, ch), d);
        EXPECT_NEAR(s[2 * d + static_cast<size_t>(ch)], 0.49f, 1e-4f);
        // The second pass meets the pre-filter's tail from the first only.
        const double ratio = s[2 * 2 * d + static_cast<size_t>(ch)] / s[2 * d + static_cast<size_t>(ch)];
        EXPECT_NEAR(ratio, 0.9 * c.color / 100, 2e-3);
      }
    }
  }
}

TEST(Growl, DepthLetsTheSignalModulateTheDelay) {
  // A pure tone through a fixed delay stays pure; moved by the signal, the
  // read position adds harmonics.
  auto harmonicsDb = [](float depth) {
    Effect fx("growl");
    fx.SetFloat(kGMix, 100);
    fx.SetFloat(kGInitial, 10);
    fx.SetFloat(kGDepth, depth);
    EXPECT_TRUE(fx.Start(48000, 128));
    std::vector<float> s = fxtest::Sine(48000, 200, 48000, 0.5f);
    fx.Run(s);
    const double f1 = fxtest::ToneAmplitude(s, 9600, 48000, 0, 200, 48000);
    const double f2 = fxtest::ToneAmplitude(s, 9600, 48000, 0, 400, 48000);
    const double f3 = fxtest::ToneAmplitude(s, 9600, 48000, 0, 600, 48000);
    return fxtest::Db(std::hypot(f2, f3) / f1);
  };
  EXPECT_LT(harmonicsDb(0), -80);
  EXPECT_GT(harmonicsDb(12), -40);
  EXPECT_GT(harmonicsDb(100), harmonicsDb(12) + 6);
}

TEST(Growl, AnyInputKeepsTheDelayInsideTheLine) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  for (float level : {1e6f, -1e30f, kInf, kNan}) {
    Effect fx("growl");
    fx.SetFloat(kGDepth, 100);
    fx.SetFloat(kGInitial, 15);
    ASSERT_TRUE(fx.Start(48000, 64));
    std::vector<float> s(2 * 4800, level);
    fx.Run(s);
    fx.rt()->Reset();
    std::vector<float> t = fxtest::Noise(4800, 0.5f);
    fx.Run(t);
    for (float v : t) ASSERT_TRUE(std::isfinite(v)) << level;
  }
}

// --- reverb lite ------------------------------------------------------------

enum { kVMix, kVPreDelay, kVDecay, kVDiffusion, kVRoomSize, kVHfDamping, kVPan };

TEST(ReverbLite, OnsetAtThePreDelayWithinTheLine) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float ms;
    double expectSeconds;  // -1: the shortest delay, 2 frames
  };
  const Case cases[] = {{10, 0.010}, {80, 0.080}, {200, 0.200}, {1000, 0.205}, {1e30f, 0.205},
                        {kNan, -1},  {-50, -1},   {0, -1}};
  for (int rate : {44100, 48000}) {
    for (const Case& c : cases) {
      Effect fx("fx_monoverb");
      fx.SetFloat(kVMix, 100);
      fx.SetFloat(kVPreDelay, c.ms);
      fx.SetFloat(kVDecay, 0);
      ASSERT_TRUE(fx.Start(rate, 32));
      std::vector<float> warm = fxtest::Silence(static_cast<size_t>(rate / 10));
      fx.Run(warm);
      std::vector<float> s = Impulse(static_cast<size_t>(rate / 2));
      fx.Run(s);
      size_t onset = 0;
      while (onset < s.size() / 2 && std::fabs(s[2 * onset]) < 1e-3f) ++onset;
      const size_t expect = c.expectSeconds < 0 ? 2 : static_cast<size_t>(rate * c.expectSeconds);
      EXPECT_EQ(onset, expect) << c.ms << " ms at " << rate;
    }
  }
}

TEST(ReverbLite, DecayLengthensTheTail) {
  auto lateDb = [](float decay) {
    Effect fx("fx_monoverb");
    fx.SetFloat(kVMix, 100);
    fx.SetFloat(kVDecay, decay);
    fx.SetFloat(kVPreDelay, 20);
    EXPECT_TRUE(fx.Start(48000, 64));
    std::vector<float> warm = fxtest::Silence(4800);
    fx.Run(warm);
    std::vector<float> s = Impulse(48000);
    fx.Run(s);
    return fxtest::Db(fxtest::Rms(s, 36000, 48000) / fxtest::Rms(s, 0, 12000));
  };
  const double d0 = lateDb(0), d3 = lateDb(0.3f), d6 = lateDb(0.6f), d9 = lateDb(0.9f);
  EXPECT_LT(d0, -45);  // the allpass lines' own ringing only
  EXPECT_LT(d3, d6 - 6);
  EXPECT_LT(d6, d9 - 6);
  EXPECT_GT(d9, -30);
}

TEST(ReverbLite, LfosMoveAtTheSameRateWhateverTheBlockSize) {
  // The LFOs step once per block by a block's worth; a 200 Hz tone through
  // the swept lines comes out the same, within a fraction of a frame of
  // sweep, at one frame per block and at 512.
  auto render = [](int block) {
    Effect fx("fx_monoverb");
    fx.SetFloat(kVMix, 100);
    fx.SetFloat(kVDecay, 0.5f);
    fx.SetFloat(kVDiffusion, 0.8f);
    fx.SetFloat(kVRoomSize, 1);
    EXPECT_TRUE(fx.Start(48000, block));
    std::vector<float> s = fxtest::Sine(48000 * 3, 200, 48000, 0.5f);
    fx.Run(s);
    return s;
  };
  const std::vector<float> one = render(1);
  for (int block : {32, 128, 512}) {
    const std::vector<float> other = render(block);
    double diff = 0, sum = 0;
    for (size_t i = 2 * 48000; i < one.size(); ++i) {
      diff += (one[i] - other[i]) * (one[i] - other[i]);
      sum += one[i] * one[i];
    }
    EXPECT_LT(fxtest::Db(std::sqrt(diff / sum)), -26) << "block " << block;
  }
}

TEST(ReverbLite, PanAndZeroMix) {
  Effect fx("fx_monoverb");
  fx.SetFloat(kVMix, 100);
  fx.SetFloat(kVPan, -100);
  ASSERT_TRUE(fx.Start(48000, 64));
  std::vector<float> s = fxtest::Noise(48000, 0.5f);
  fx.Run(s);
  EXPECT_GT(fxtest::Rms(s, 9600, 48000, 0), 0.05);
  for (size_t i = 2 * 4800 + 1; i < s.size(); i += 2) ASSERT_EQ(s[i], 0.0f);

  Effect dry("fx_monoverb");
  dry.SetFloat(kVMix, 0);
  ASSERT_TRUE(dry.Start(48000, 64));
  const std::vector<float> in = fxtest::Noise(4800, 0.5f);
  std::vector<float> out = in;
  dry.Run(out);
  // Only the noise guard, at most 2^-26, is added.
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1.5e-8f);
}

}  // namespace
