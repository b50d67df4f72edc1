// The twin amplifier, the tube stage and the limiter measured on rendered
// buffers: small-signal gains, harmonics of a driven tone, panning, the
// tube's silence at rest and its compression, the limiter's exact unity
// below the threshold, its bands, attack and release.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "EffectRig.h"
#include "SignalMeasure.h"

namespace {

using fxtest::Effect;

// Renders known signals through three effects and compares the result with closed-form numbers.
// Each case builds a fresh effect by name, sets controls by index, calls Start with a rate and
// block size, then Run, which overwrites an interleaved stereo buffer in place; tests that compare
// against the input keep a copy. The enums supply those indices, so their order has to match the
// effect's own. Controls left unset stay at their defaults, and some expectations rest on these,
// such as a limiter threshold of level 1 and an attack of 20 ms.
std::vector<float> Level(size_t frames, float v) { return std::vector<float>(frames * 2, v); }

// --- limiter ----------------------------------------------------------------

enum { kLThreshold, kLAttack, kLRelease, kLOutputGain };

TEST(Limiter, BelowTheThresholdTheGainIsExactlyOne) {
  struct Case {
    float thresholdDb, outputDb, peak;
  };
  // A threshold above the control's 20 dB still acts up to 24 dB.
  const Case cases[] = {{0, 0, 0.99f}, {-20, 6, 0.099f}, {-50, 12, 0.0031f}, {20, -24, 9.9f}, {30, 0, 15.8f},
                        {24, 0, 15.8f}, {6, -6, 1.99f}};
  // Each peak sits just under its threshold: -20 dB is 0.1 against 0.099, and 6 dB is 1.995
  // against 1.99. The 30 dB row acts as 24 dB, or 15.85, against 15.8.
  for (const Case& c : cases) {
    Effect fx("limiter");
    fx.SetFloat(kLThreshold, c.thresholdDb);
    fx.SetFloat(kLOutputGain, c.outputDb);
    ASSERT_TRUE(fx.Start(48000, 64));
    std::vector<float> in = fxtest::Noise(48000, c.peak);
    std::vector<float> out = in;
    fx.Run(out);
    // The comparison is exact, so the limiter's own gain has to stay at 1 without rounding drift,
    // and its output gain has to equal this float expression bit for bit.
    const float gain = std::pow(10.0f, c.outputDb / 20);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i] * gain) << "threshold " << c.thresholdDb;
  }
}

TEST(Limiter, ThresholdsAboveTwentyFourDecibelsActAsTwentyFour) {
  for (float setting : {24.0f, 30.0f, 1e9f}) {
    Effect fx("limiter");
    fx.SetFloat(kLThreshold, setting);
    ASSERT_TRUE(fx.Start(48000, 64));
    // A setting of 30 dB taken literally would be 31.6, and 17 would pass unchanged. Limited to 24
    // dB, the level is over the threshold and settles near 15.85 well before the last frame.
    std::vector<float> s = Level(48000, 17.0f);  // above 15.85
    fx.Run(s);
    EXPECT_NEAR(s[2 * 47999], std::pow(10.0f, 24.0f / 20), 0.05f) << setting;
  }
}

TEST(Limiter, EachBandCutsTheGainByItsFactor) {
  // The first frame of a steady level: the gain falls once, by the band of
  // level / threshold; the next frame measures the peak after that gain.
  const float attack = std::pow(0.2f, 1 / (0.02f * 48000));
  struct Case {
    float level, first;
  };
  // Levels 1 and 4 pin the band edges: a level equal to the threshold is already cut by the attack
  // factor, about 0.9983, and exactly 4 falls in the strongest band.
  for (const Case c : {Case{1.5f, attack}, Case{2.5f, 0.92f}, Case{3.5f, 0.72f}, Case{5, 0.45f}, Case{4, 0.45f},
                       Case{1, attack}}) {
    Effect fx("limiter");
    ASSERT_TRUE(fx.Start(48000, 16));
    std::vector<float> s = Level(16, c.level);
    fx.Run(s);
    // The cut shows in the very frame that caused it, so detection and gain act without delay.
    EXPECT_FLOAT_EQ(s[0] / c.level, c.first) << "level " << c.level;
  }
  Effect fx("limiter");
  ASSERT_TRUE(fx.Start(48000, 16));
  std::vector<float> s = Level(16, 5);
  fx.Run(s);
  // Index 2 is the left sample of the second frame. If the peak were taken before the gain, 5
  // would choose 0.45 again and the ratio would be 0.2025 instead of 0.414.
  EXPECT_FLOAT_EQ(s[2] / 5, 0.45f * 0.92f);  // 2.25 T after the first cut
}

TEST(Limiter, AttackAndReleaseTimes) {
  const int rate = 48000;
  for (float attackMs : {1.0f, 20.0f, 200.0f}) {
    Effect fx("limiter");
    fx.SetFloat(kLAttack, attackMs);
    ASSERT_TRUE(fx.Start(rate, 32));
    // 1.9 T stays in the attack band until the gain has fallen by 1.9.
    std::vector<float> s = Level(static_cast<size_t>(rate), 1.9f);
    fx.Run(s);
    size_t reached = 0;
    while (reached < s.size() / 2 && s[2 * reached] >= 1) ++reached;
    // The gain falls by a factor of 5 per attack time, so falling by 1.9 takes log 1.9 / log 5 =
    // 0.399 of it. For 20 ms at 48 kHz that is about 383 frames.
    const double expect = rate * attackMs / 1000 * std::log(1.9) / std::log(5.0);
    EXPECT_NEAR(static_cast<double>(reached), expect, 2 + expect * 0.005) << attackMs << " ms";
    // The output then sits at the threshold.
    EXPECT_NEAR(s[s.size() - 2], 1.0f, 0.01f);
  }
  for (float releaseS : {0.2f, 0.5f, 1.0f}) {
    Effect fx("limiter");
    fx.SetFloat(kLAttack, 1);
    fx.SetFloat(kLRelease, releaseS);
    ASSERT_TRUE(fx.Start(rate, 32));
    std::vector<float> loud = Level(static_cast<size_t>(rate / 5), 1.9f);  // the gain settles near 1 / 1.9
    // The same effect renders both buffers, since the release is measured from the gain this run
    // leaves behind.
    fx.Run(loud);
    std::vector<float> quiet = Level(static_cast<size_t>(rate * 2), 0.01f);
    fx.Run(quiet);
    // With a constant input, output over input is the gain itself. Growth by 1.8 from 1 / 1.9 ends
    // near 0.95, so the target is met before the gain stops at 1.
    const float start = quiet[0] / 0.01f;
    size_t grown = 0;
    while (grown < quiet.size() / 2 && quiet[2 * grown] / 0.01f < start * 1.8f) ++grown;
    const double expect = rate * releaseS * std::log(1.8) / std::log(5.0);
    EXPECT_NEAR(static_cast<double>(grown), expect, 2 + expect * 0.005) << releaseS << " s";
    // Even the 1 s release needs only about 0.4 s to regain the factor 1.9, so two seconds leave
    // time to reach 1. Equality demands that the gain stop there and not merely approach it.
    EXPECT_EQ(quiet[quiet.size() - 2], 0.01f);  // back at exactly 1
  }
}

// --- tube -------------------------------------------------------------------

enum { kTMix, kTGain, kTLevel, kTPresence, kTCompression, kTBias };

// Gain 50 and Level 1 magnify whatever the bias or the envelope division leaves behind. With
// compression at 1 the envelope must not reach zero in silence, or the division would give no
// finite result.
TEST(Tube, SilenceInSilenceOutAtTheEnvelopeFloor) {
  for (int rate : {44100, 48000, 96000, 192000}) {
    for (float bias : {0.0f, 0.25f, 0.5f, 1.0f}) {
      for (float compression : {0.0f, 1.0f}) {
        Effect fx("tube");
        fx.SetFloat(kTBias, bias);
        fx.SetFloat(kTCompression, compression);
        fx.SetFloat(kTGain, 50);
        fx.SetFloat(kTLevel, 1);
        fx.SetFloat(kTPresence, 1);
        ASSERT_TRUE(fx.Start(rate, 64));
        std::vector<float> s = fxtest::Silence(static_cast<size_t>(rate / 10));
        fx.Run(s);
        // The clipper's first frame ramps up to the bias from 0.
        for (size_t i = 2; i < s.size(); ++i)
          ASSERT_LE(std::fabs(s[i]), 1e-7f) << rate << " Hz, bias " << bias << ", compression " << compression;
      }
    }
  }
}

TEST(Tube, SmallSignalGainIsTwiceGainTimesLevel) {
  // The clipper's curve (2 - |c|) c is 2c near 0.
  struct Case {
    float gain, level;
  };
  // The largest drive is 0.0005 * 10 = 0.005, where the curve's factor is 1.995 instead of 2. That
  // costs about 0.02 dB, inside the 0.1 dB tolerance.
  for (const Case c : {Case{0.25f, 0.4f}, Case{2, 0.4f}, Case{10, 1}, Case{1, 0.1f}}) {
    Effect fx("tube");
    fx.SetFloat(kTGain, c.gain);
    fx.SetFloat(kTLevel, c.level);
    ASSERT_TRUE(fx.Start(48000, 128));
    std::vector<float> s = fxtest::Sine(48000, 500, 48000, 0.0005f);
    fx.Run(s);
    // The first 4800 frames are left out so that start-up transients don't count.
    const double out = fxtest::Rms(s, 4800, 48000);
    EXPECT_NEAR(fxtest::Db(out / (0.0005 / std::sqrt(2.0))), fxtest::Db(2.0 * c.gain * c.level), 0.1)
        << "gain " << c.gain << ", level " << c.level;
  }
}

TEST(Tube, CompressionHoldsTheOutputLevelAgainstTheInput) {
  // Compression 1 divides the drive by the envelope, which follows the peak.
  auto outDb = [](float compression, float amplitude) {
    Effect fx("tube");
    fx.SetFloat(kTGain, 0.25f);
    fx.SetFloat(kTCompression, compression);
    // ASSERT_TRUE returns without a value, which a lambda returning a double can't do, so a failed
    // Start is recorded and the run goes on.
    EXPECT_TRUE(fx.Start(48000, 128));
    std::vector<float> s = fxtest::Sine(96000, 200, 48000, amplitude);
    fx.Run(s);
    // Only the second of the two seconds is measured, after the envelope has settled.
    return fxtest::Db(fxtest::Rms(s, 48000, 96000));
  };
  // From 0.1 to 0.5 is 13.98 dB. Gain 0.25 keeps the drive at 0.125 or less, so the curve takes
  // under half a decibel off the difference.
  EXPECT_NEAR(outDb(0, 0.5f) - outDb(0, 0.1f), 14, 0.5);
  EXPECT_LT(std::fabs(outDb(1, 0.5f) - outDb(1, 0.1f)), 1.5);
}

TEST(Tube, PresenceZeroIsALowPass) {
  // At 0 Hz and radius 0.5 the resonator is 0.25 / |1 - 0.5 e^-jw|^2.
  const int rate = 48000;
  for (double hz : {100.0, 2000.0, 8000.0, 16000.0}) {
    Effect fx("tube");
    fx.SetFloat(kTGain, 1);
    fx.SetFloat(kTLevel, 1);
    fx.SetFloat(kTPresence, 0);
    ASSERT_TRUE(fx.Start(rate, 128));
    std::vector<float> s = fxtest::Sine(static_cast<size_t>(rate), hz, rate, 0.001f);
    fx.Run(s);
    const double w = 2 * M_PI * hz / rate;
    // The clipper doubles, and its 4 sub-steps from the last input to the
    // new one average to 5/8 of the new and 3/8 of the last.
    const double clipper = std::abs(std::complex<double>(0.625) + 0.375 * std::polar(1.0, -w));
    // The denominator is |1 - 0.5 e^-jw|^2 multiplied out. At 100 Hz the result is close to 1; at
    // 16 kHz cos w is -0.5, giving 0.545 * 0.25 / 1.75 = 0.078, or about -22 dB.
    const double expect = clipper * 0.25 / (1 - std::cos(w) + 0.25);
    EXPECT_NEAR(fxtest::Db(fxtest::ToneAmplitude(s, 4800, 48000, 0, hz, rate) / 0.002), fxtest::Db(expect), 0.1)
        << hz << " Hz";
  }
}

TEST(Tube, ZeroMixPassesTheInput) {
  Effect fx("tube");
  fx.SetFloat(kTMix, 0);
  fx.SetFloat(kTPresence, 0.5f);
  ASSERT_TRUE(fx.Start(44100, 64));
  const std::vector<float> in = fxtest::Noise(4410, 0.8f);
  std::vector<float> out = in;
  fx.Run(out);
  // Exact equality also requires that the dry path add no latency and that the wet signal
  // contribute nothing at all.
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]);
}

// --- twin amplifier ---------------------------------------------------------

enum { kAMix, kAVolume, kATreble, kAMid, kABass, kASecond, kAPresence, kAMaster, kAPan, kACompression };

// Returns the level of the 300 Hz tone itself. The input amplitude is the same for every call, so
// it cancels when two results are subtracted; a single result has no meaning as a gain.
double TwinSmallSignalDb(float volume, float second, float master) {
  Effect fx("twin");
  fx.SetFloat(kAVolume, volume);
  fx.SetFloat(kASecond, second);
  fx.SetFloat(kAMaster, master);
  fx.SetFloat(kACompression, 0);
  EXPECT_TRUE(fx.Start(48000, 128));
  std::vector<float> s = fxtest::Sine(48000, 300, 48000, 1e-4f);
  fx.Run(s);
  return fxtest::Db(fxtest::ToneAmplitude(s, 9600, 48000, 0, 300, 48000));
}

TEST(Twin, VolumesScaleTheSmallSignalBySquares) {
  struct Case {
    float volume, second, master;
    double dbOverBase;  // against Volume 2, 2nd Stage 2, Master 5
  };
  // Doubling one control multiplies the amplitude by 4, or 12.04 dB. In the last row Volume
  // triples (9 times, 19.08 dB) and the 2nd Stage grows by 1.5 (2.25 times, 7.04 dB), and the
  // decibels add.
  const Case cases[] = {{4, 2, 5, 12.04}, {2, 4, 5, 12.04}, {2, 2, 10, 12.04}, {8, 2, 5, 24.08},
                        {2, 2, 2.5, -12.04}, {6, 3, 5, 19.08 + 7.04}};
  const double base = TwinSmallSignalDb(2, 2, 5);
  for (const Case& c : cases)
    EXPECT_NEAR(TwinSmallSignalDb(c.volume, c.second, c.master) - base, c.dbOverBase, 0.1)
        << c.volume << ", " << c.second << ", " << c.master;
}

TEST(Twin, DrivenHarderItAddsOddHarmonics) {
  auto thirdDb = [](float volume, float amplitude) {
    Effect fx("twin");
    fx.SetFloat(kAVolume, volume);
    fx.SetFloat(kACompression, 0);
    EXPECT_TRUE(fx.Start(48000, 128));
    std::vector<float> s = fxtest::Sine(48000, 200, 48000, amplitude);
    fx.Run(s);
    // The window of 38400 frames holds 160 whole cycles of 200 Hz and 480 of 600 Hz, so the
    // fundamental doesn't leak into the third harmonic's reading.
    const double f1 = fxtest::ToneAmplitude(s, 9600, 48000, 0, 200, 48000);
    const double f3 = fxtest::ToneAmplitude(s, 9600, 48000, 0, 600, 48000);
    return fxtest::Db(f3 / f1);
  };
  // A third harmonic under -60 dB is less than a thousandth of the fundamental; above -30 dB it is
  // more than about 3 percent.
  EXPECT_LT(thirdDb(4, 1e-4f), -60);
  EXPECT_GT(thirdDb(10, 0.5f), -30);
  EXPECT_GT(thirdDb(10, 0.5f), thirdDb(4, 0.05f) + 10);
}

TEST(Twin, PanSendsTheModelToOneSideAndZeroMixPassesTheInput) {
  struct Case {
    float pan;
    bool left, right;
  };
  for (const Case c : {Case{-100, true, false}, Case{100, false, true}, Case{0, true, true}}) {
    Effect fx("twin");
    fx.SetFloat(kAPan, c.pan);
    ASSERT_TRUE(fx.Start(48000, 64));
    std::vector<float> s = fxtest::Sine(9600, 300, 48000, 0.3f);
    fx.Run(s);
    EXPECT_EQ(fxtest::Rms(s, 4800, 9600, 0) > 1e-3, c.left) << "pan " << c.pan;
    EXPECT_EQ(fxtest::Rms(s, 4800, 9600, 1) > 1e-3, c.right) << "pan " << c.pan;
    // The far side has to be exactly zero, not just quiet, so neither the model nor any dry input
    // may reach it at full pan.
    if (!c.left) EXPECT_EQ(fxtest::Rms(s, 4800, 9600, 0), 0.0);
    if (!c.right) EXPECT_EQ(fxtest::Rms(s, 4800, 9600, 1), 0.0);
  }
  Effect fx("twin");
  fx.SetFloat(kAMix, 0);
  ASSERT_TRUE(fx.Start(44100, 64));
  const std::vector<float> in = fxtest::Noise(4410, 0.8f);
  std::vector<float> out = in;
  fx.Run(out);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]);
}

}  // namespace
