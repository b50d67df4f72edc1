// The two reverbs measured on rendered impulses: where the reverb sets in,
// how fast it decays, where the early reflections fall and how loud they are,
// the wet/dry ramp of a new processor and the denormal guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "EffectRig.h"
#include "SignalMeasure.h"

namespace {

using fxtest::Effect;
using fxtest::RunCase;

namespace reverb {
enum { kMix, kDecay, kDiffusion, kRoomSize, kEarlyReflections, kPreDelay, kHfDamping, kLfDamping, kStereoMode };
}
namespace erverb {
enum {
  kMix,
  kPreDelay,
  kErMode,
  kErRoomSize,
  kErSpread,
  kBalance,
  kHfDamping,
  kLfDamping,
  kTailDecay,
  kTailDiffusion,
  kTailRoomSize,
  kStereoMode
};
}

// The impulse comes after the wet/dry ramp of the new processor is over.
size_t ImpulseAt(int rate) { return static_cast<size_t>(rate / 50); }

std::vector<float> ImpulseResponse(Effect& fx, size_t frames) {
  std::vector<float> s = fxtest::Silence(frames);
  const size_t at = ImpulseAt(fx.rate());
  s[2 * at] = s[2 * at + 1] = 1.0f;
  fx.Run(s);
  return s;
}

// First frame at or after `from` whose left or right sample exceeds `level`.
size_t Onset(const std::vector<float>& s, size_t from, float level) {
  for (size_t i = from; i < s.size() / 2; ++i)
    if (std::fabs(s[2 * i]) > level || std::fabs(s[2 * i + 1]) > level) return i;
  return s.size() / 2;
}

class ReverbRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ReverbRuns, SetsInAtThePreDelay) {
  const int rate = GetParam().rate;
  for (float ms : {1.0f, 20.0f, 80.0f, 200.0f}) {
    for (float early : {0.0f, 55.0f}) {
      Effect fx("fx_reverb");
      fx.SetFloat(reverb::kMix, 100);  // wet only once the ramp is over
      fx.SetFloat(reverb::kPreDelay, ms);
      fx.SetFloat(reverb::kEarlyReflections, early);
      ASSERT_TRUE(fx.Start(rate, GetParam().block));
      const size_t at = ImpulseAt(rate);
      const std::vector<float> s = ImpulseResponse(fx, at + static_cast<size_t>(rate / 4));
      const size_t delay = std::max<size_t>(2, static_cast<size_t>(rate * ms / 1000));
      EXPECT_EQ(Onset(s, 0, 1e-4f), at + delay) << ms << " ms, early reflections " << early;
    }
  }
}

// The tail loses the Decay gain on every pass round its loop: the line (the
// pre-delay and one frame) and the allpass chain, whose delay averaged over
// frequency is the sum of its sections' delays. The slope of the backward-
// integrated energy curve from -5 to -20 dB is set against that prediction.
constexpr float kLoopRoom = 0.4f, kLoopPreDelayMs = 20;

// The frames of one pass round the left loop at kLoopRoom and kLoopPreDelayMs.
double LoopFrames(int rate) {
  double frames = static_cast<int>(rate * kLoopPreDelayMs / 1000) + 1;
  for (int length : {2015, 3075, 4710, 5950, 7545, 7895})
    frames += std::llround(static_cast<double>(static_cast<int64_t>(rate) * length / 48000) * kLoopRoom);
  return frames;
}

// An effect set up to be measured by DecaySlope: wet only, no damping, no
// reflections, the least diffusion.
Effect& SetUpForDecay(Effect& fx, float decay, int stereoMode) {
  fx.SetFloat(reverb::kMix, 100);
  fx.SetFloat(reverb::kDecay, decay);
  fx.SetFloat(reverb::kDiffusion, 0.15f);
  fx.SetFloat(reverb::kRoomSize, kLoopRoom);
  fx.SetFloat(reverb::kEarlyReflections, 0);
  fx.SetFloat(reverb::kPreDelay, kLoopPreDelayMs);
  fx.SetFloat(reverb::kHfDamping, 1);  // no damping: the loop loses only the Decay gain
  fx.SetFloat(reverb::kLfDamping, 0);
  fx.SetInt(reverb::kStereoMode, stereoMode);
  return fx;
}

// The measured decay of a started effect in dB per second, and the one a
// loop gain of `decay` predicts.
struct Slopes {
  double measured, predicted;
};
Slopes DecaySlope(Effect& fx, double decay) {
  const int rate = fx.rate();
  const size_t at = ImpulseAt(rate);
  const std::vector<float> s = ImpulseResponse(fx, at + static_cast<size_t>(rate) * 3);
  const size_t n = s.size() / 2;
  std::vector<double> energy(n + 1, 0.0);
  for (size_t i = n; i-- > at;) energy[i] = energy[i + 1] + double{s[2 * i]} * s[2 * i] + double{s[2 * i + 1]} * s[2 * i + 1];
  auto timeTo = [&](double dB) {
    for (size_t i = at; i < n; ++i)
      if (10 * std::log10(energy[i] / energy[at]) < dB) return static_cast<double>(i - at) / rate;
    return 1e9;
  };
  return {-15 / (timeTo(-20) - timeTo(-5)), fxtest::Db(decay) / (LoopFrames(rate) / rate)};
}

TEST_P(ReverbRuns, DecaysByItsDecayGainEachPassRoundTheLoop) {
  struct Case {
    int stereoMode;
    float decay;
  };
  for (const Case c : {Case{0, 0.3f}, Case{0, 0.8f}, Case{1, 0.8f}, Case{2, 0.5f}}) {
    Effect fx("fx_reverb");
    ASSERT_TRUE(SetUpForDecay(fx, c.decay, c.stereoMode).Start(GetParam().rate, GetParam().block));
    const Slopes slope = DecaySlope(fx, c.decay);
    EXPECT_NEAR(slope.measured / slope.predicted, 1.0, 0.25)
        << "mode " << c.stereoMode << ", decay " << c.decay << ": " << slope.measured << " dB/s against "
        << slope.predicted;
  }
}

// The host's quick-parameter sources move Decay (source 1, depth 1) and
// Diffusion (source 2, depth 0.7) from their settings, within their ranges.
// Decay shows in the tail's slope; Diffusion in the first sound after the
// pre-delay, which each of the six allpass sections passes at once scaled by
// the diffusion: diffusion^6 of the impulse.
TEST(Reverb, DecayAndDiffusionFollowTheirQuickParameterSources) {
  constexpr int kRate = 48000;
  struct Case {
    float setting, source, effective;
  };
  for (const Case& c : {Case{0.2f, 0.5f, 0.7f}, Case{0.8f, -0.5f, 0.3f}, Case{0.1f, 0.4f, 0.5f}}) {
    Effect fx("fx_reverb");
    SetUpForDecay(fx, c.setting, 0);
    fx.master().sources[1] = c.source;
    ASSERT_TRUE(fx.Start(kRate, 64));
    const Slopes slope = DecaySlope(fx, c.effective);
    EXPECT_NEAR(slope.measured / slope.predicted, 1.0, 0.25)
        << "decay " << c.setting << " moved by " << c.source << ": " << slope.measured << " dB/s against "
        << slope.predicted;
  }
  for (const Case& c : {Case{0.15f, 0.0f, 0.15f}, Case{0.15f, 0.5f, 0.5f}, Case{0.5f, 1.0f, 0.85f},
                        Case{0.5f, -1.0f, 0.15f}}) {
    Effect fx("fx_reverb");
    SetUpForDecay(fx, 0, 0);
    fx.SetFloat(reverb::kDiffusion, c.setting);
    fx.SetFloat(reverb::kPreDelay, 1);
    fx.master().sources[2] = c.source;
    ASSERT_TRUE(fx.Start(kRate, 64));
    const size_t at = ImpulseAt(kRate);
    const std::vector<float> s = ImpulseResponse(fx, at + kRate / 10);
    const size_t onset = at + kRate / 1000;
    EXPECT_NEAR(s[2 * onset] / std::pow(c.effective, 6), 1.0, 0.01)
        << "diffusion " << c.setting << " moved by " << c.source;
    EXPECT_NEAR(s[2 * (onset - 1)], 0.0, 1e-6);
  }
}

// The damping settings set the cutoffs of the tail's one-pole lowpass
// (HF: h^2 x 18000 + 2000 Hz, above 19990 Hz open) and of the highpass
// beside it (LF: l^2 x 1500 Hz). Without feedback (Decay 0) the wet output of
// a steady tone is the tone through the two filters, the allpass sections
// changing only its phase: its level is the one-pole responses' at the tone.
TEST(Reverb, DampingSettingsPlaceTheTailsLowpassAndHighpassCorners) {
  constexpr int kRate = 48000;
  const double pi = std::acos(-1.0);
  // A one-pole lowpass y += a (x - y) at f, with a from its cutoff.
  auto lowpass = [&](double cutoff, double f) {
    cutoff = std::clamp(cutoff, 0.0, kRate / 2.0);
    const double a = cutoff > 19990 ? 1 : 1 - std::exp(-2 * pi * cutoff / kRate);
    const std::complex<double> z1 = std::polar(1.0, -2 * pi * f / kRate);
    return a / (1.0 - (1 - a) * z1);
  };
  struct Case {
    float hf, lf;
    double hfCutoff, lfCutoff;  // what the settings stand for
  };
  const Case cases[] = {{0, 0, 2000, 0},    {0.5f, 0, 6500, 0},    {0.8f, 0, 13520, 0},
                        {1, 0.3f, 20000, 135}, {1, 0.6f, 20000, 540}, {1, 1, 20000, 1500}};
  for (const Case& c : cases) {
    const double corner = c.lfCutoff > 0 ? c.lfCutoff : c.hfCutoff;
    for (const double f : {corner, c.lfCutoff > 0 ? corner * 4 : corner / 4}) {
      Effect fx("fx_reverb");
      SetUpForDecay(fx, 0, 0);
      fx.SetFloat(reverb::kRoomSize, 0.2f);
      fx.SetFloat(reverb::kPreDelay, 1);
      fx.SetFloat(reverb::kHfDamping, c.hf);
      fx.SetFloat(reverb::kLfDamping, c.lf);
      ASSERT_TRUE(fx.Start(kRate, 64));
      std::vector<float> s = fxtest::Silence(static_cast<size_t>(kRate) * 3 / 2);
      for (size_t i = 0; i < s.size() / 2; ++i) s[2 * i] = s[2 * i + 1] = static_cast<float>(0.1 * std::sin(2 * pi * f * i / kRate));
      fx.Run(s);
      const std::complex<double> h = lowpass(c.hfCutoff, f) * (1.0 - lowpass(c.lfCutoff, f));
      const double got = fxtest::ToneAmplitude(s, static_cast<size_t>(kRate), s.size() / 2, 0, f, kRate) / 0.1;
      EXPECT_NEAR(fxtest::Db(got), fxtest::Db(std::abs(h)), 0.2)
          << "HF " << c.hf << ", LF " << c.lf << ", tone " << f << " Hz";
    }
  }
}

// A steady level on the left alone settles where the loop's gain matrix puts
// it: y = x + G y. Energy alone cannot tell the sign of the feedback, the
// steady level can: each side fed back on itself at -0.5 holds two thirds of
// the input, at +0.5 it would hold twice the input.
TEST(Reverb, ASteadyLevelSettlesWhereTheStereoModesFeedbackPutsIt) {
  struct Case {
    int stereoMode;
    double ll, lr, rl, rr;  // the loop gains at Decay d, as factors of d
  };
  const double d = 0.5;
  const Case cases[] = {{0, -1, 0, 0, -1}, {1, 0, -1, -1, 0}, {2, -0.707, -0.707, -0.707, 0.707}};
  constexpr int kRate = 48000;
  for (const Case& c : cases) {
    Effect fx("fx_reverb");
    fx.SetFloat(reverb::kMix, 100);
    fx.SetFloat(reverb::kDecay, static_cast<float>(d));
    fx.SetFloat(reverb::kRoomSize, 0.2f);
    fx.SetFloat(reverb::kEarlyReflections, 0);
    fx.SetFloat(reverb::kPreDelay, 1);
    fx.SetFloat(reverb::kHfDamping, 1);
    fx.SetFloat(reverb::kLfDamping, 0);  // nothing taken off the low end: a steady level goes round
    fx.SetInt(reverb::kStereoMode, c.stereoMode);
    ASSERT_TRUE(fx.Start(kRate, 64));
    const double x = 0.1;
    std::vector<float> s = fxtest::Silence(static_cast<size_t>(kRate) * 2);
    for (size_t i = 0; i < s.size() / 2; ++i) s[2 * i] = static_cast<float>(x);
    fx.Run(s);
    // (I - G) y = (x, 0)
    const double a = 1 - c.ll * d, b = -c.lr * d, e = -c.rl * d, f = 1 - c.rr * d;
    const double det = a * f - b * e;
    const double expectL = f * x / det, expectR = -e * x / det;
    double sumL = 0, sumR = 0;
    const size_t from = static_cast<size_t>(kRate) * 3 / 2, to = s.size() / 2;
    for (size_t i = from; i < to; ++i) {
      sumL += s[2 * i];
      sumR += s[2 * i + 1];
    }
    const double n = static_cast<double>(to - from);
    EXPECT_NEAR(sumL / n, expectL, 0.01 * x) << "mode " << c.stereoMode;
    EXPECT_NEAR(sumR / n, expectR, 0.01 * x) << "mode " << c.stereoMode;
  }
}

TEST_P(ReverbRuns, EarlyReflectionsFallAtTheirTapsWithTheirWeights) {
  struct Profile {
    int mode;
    std::vector<double> ms;
    std::vector<double> weights;
  };
  const Profile profiles[] = {
      {0, {50, 76, 136, 151, 207, 361, 371, 443, 503, 599, 637, 667}, {8, 5, 8, 6, 9, 8, 12, 8, 10, 8, 11, 7}},
      {2,
       {39, 89, 111, 187, 289, 311, 361, 412, 454, 472, 561, 565, 618, 691, 723, 741},
       {7, 11, 11, 13, 10, 9, 8, 13, 10, 7, 9, 6, 9, 10, 8, 7}},
      {5, {100, 110, 180, 190, 320, 330, 520, 530}, {12, 13, 14, 15, 16, 17, 18, 19}},
      {9, {100, 200, 300, 400, 500, 600, 700}, {1, 2, 3, 4, 3, 2, 1}},
  };
  struct Placement {
    float preDelayMs, roomSize, spread;
    double leftScale, rightScale;  // how the spacing of each side scales
  };
  const Placement placements[] = {{0, 1, 0, 1, 1}, {200, 1, 0, 1, 1}, {30, 1, -50, 0.5, 1}, {10, 0.5, 40, 0.5, 0.3}, {5, 0, 0, 0, 0}};  // room size 0: every tap at the pre-delay
  const int rate = GetParam().rate;
  for (const Profile& p : profiles)
    for (const Placement& at : placements) {
      SCOPED_TRACE("profile " + std::to_string(p.mode) + ", pre-delay " + std::to_string(at.preDelayMs) +
                   ", spread " + std::to_string(at.spread));
      Effect fx("fx_erverb");
      fx.SetFloat(erverb::kMix, 100);
      fx.SetInt(erverb::kErMode, p.mode);
      fx.SetFloat(erverb::kPreDelay, at.preDelayMs);
      fx.SetFloat(erverb::kErRoomSize, at.roomSize);
      fx.SetFloat(erverb::kErSpread, at.spread);
      fx.SetFloat(erverb::kBalance, 0);     // reflections only
      fx.SetFloat(erverb::kHfDamping, 1);   // input lowpass open
      fx.SetFloat(erverb::kLfDamping, 0);   // input highpass open
      ASSERT_TRUE(fx.Start(rate, GetParam().block));
      const size_t start = ImpulseAt(rate);
      const std::vector<float> s = ImpulseResponse(fx, start + static_cast<size_t>(rate * 0.95));
      double sum = 0;
      for (double w : p.weights) sum += w;
      for (int channel = 0; channel < 2; ++channel) {
        const double scale = channel == 0 ? at.leftScale : at.rightScale;
        std::vector<double> expect(s.size() / 2, 0.0);
        // A tap at exactly half a frame may round either way in float: such a
        // tap is checked as the sum of its two neighbours.
        std::vector<size_t> either;
        for (size_t k = 0; k < p.ms.size(); ++k) {
          const double frames = (p.ms[k] * scale / 1000 + at.preDelayMs / 1000.0) * rate;
          const double w = 2 * p.weights[k] / sum;  // the reflections' input gain is 2
          if (std::fabs(frames - std::floor(frames) - 0.5) < 1e-3) {
            either.push_back(start + static_cast<size_t>(std::floor(frames)));
            expect[either.back()] += w;
          } else {
            expect[start + static_cast<size_t>(std::llround(frames))] += w;
          }
        }
        for (size_t lo : either) {
          EXPECT_NEAR(s[2 * lo + channel] + s[2 * lo + 2 + channel], expect[lo] + expect[lo + 1], 1e-4);
          const double pair = s[2 * lo + channel] + s[2 * lo + 2 + channel];
          expect[lo] = s[2 * lo + channel];
          expect[lo + 1] = pair - s[2 * lo + channel];
        }
        for (size_t i = start; i < expect.size(); ++i)
          ASSERT_NEAR(s[2 * i + channel], expect[i], 1e-4) << "channel " << channel << ", frame " << i - start;
      }
    }
}

TEST_P(ReverbRuns, NewProcessorRampsFromDryToItsMixOverTenMilliseconds) {
  const int rate = GetParam().rate;
  for (const char* library : {"fx_reverb", "fx_erverb"}) {
    Effect fx(library);
    fx.SetFloat(0, 100);
    fx.SetFloat(std::string(library) == "fx_reverb" ? int{reverb::kPreDelay} : int{erverb::kPreDelay}, 200);
    ASSERT_TRUE(fx.Start(rate, GetParam().block));
    const size_t ramp = static_cast<size_t>(rate * 0.01);
    std::vector<float> s(2 * (ramp + 10), 1.0f);  // a constant signal: what comes out is the dry gain
    fx.Run(s);
    for (size_t n : {size_t{0}, ramp / 2, ramp - 1, ramp + 5}) {
      const double v = std::min(1.0, static_cast<double>(n + 1) / static_cast<double>(ramp));
      EXPECT_NEAR(s[2 * n], 1 - v * v, 2e-3) << library << " frame " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllRates, ReverbRuns, ::testing::ValuesIn(fxtest::AllRuns()), fxtest::RunName);

}  // namespace

namespace {

// The balance blends reflections and tail: at 0 the first reflection comes
// out as it is; at 100 only the tail speaks, two frames (its line) later.
TEST(EarlyReflectionsReverb, BalanceMovesFromReflectionsToTail) {
  const int rate = 48000;
  const size_t firstTap = static_cast<size_t>(0.050 * rate);  // "Hall 1" at pre-delay 0
  for (float balance : {0.0f, 100.0f}) {
    Effect fx("fx_erverb");
    fx.SetFloat(erverb::kMix, 100);
    fx.SetFloat(erverb::kPreDelay, 0);
    fx.SetFloat(erverb::kErRoomSize, 1);
    fx.SetFloat(erverb::kErSpread, 0);
    fx.SetFloat(erverb::kBalance, balance);
    fx.SetFloat(erverb::kHfDamping, 1);
    fx.SetFloat(erverb::kLfDamping, 0);
    ASSERT_TRUE(fx.Start(rate, 64));
    const size_t at = ImpulseAt(rate);
    const std::vector<float> s = ImpulseResponse(fx, at + static_cast<size_t>(rate / 10));
    const float reflection = 2.0f * 8 / 100;  // weight 8 of 100, input gain 2
    if (balance == 0) {
      EXPECT_EQ(Onset(s, 0, 1e-4f), at + firstTap);
      EXPECT_NEAR(s[2 * (at + firstTap)], reflection, 1e-5);
    } else {
      EXPECT_EQ(Onset(s, 0, 1e-4f), at + firstTap + 2);
    }
  }
}

// An impulse decaying into silence never leaves the signal paths with
// subnormal numbers: the guards keep every state above them.
TEST(DenormalGuards, DecayingImpulseNeverReachesSubnormals) {
  for (const char* library : {"fx_reverb", "fx_erverb", "fx_eq4", "compressor"}) {
    Effect fx(library);
    if (std::string(library) != "compressor") fx.SetFloat(0, 100);
    ASSERT_TRUE(fx.Start(48000, 128));
    EXPECT_EQ(fxtest::SubnormalsAfterImpulse(fx), 0u) << library;
  }
}

}  // namespace
