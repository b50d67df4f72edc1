// The tempo-synced tremolo, the ring modulator and the lo-fi sample-and-hold
// measured on rendered buffers: LFO periods at the host tempo and the phase
// between the sides, sidebands at f +- fm, capture periods, hold lengths and
// word-length steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "EffectRig.h"
#include "SignalMeasure.h"

namespace {

using fxtest::Effect;

std::vector<float> Level(size_t frames, float v) { return std::vector<float>(frames * 2, v); }

// --- tempo-synced tremolo ---------------------------------------------------

enum { kWMix, kWDivision, kWShape, kWLag, kWPhase, kWMode, kWSync };
constexpr int kSawtoothUp = 3;

// A rising sawtooth LFO on a steady input falls through one half once per
// cycle, which marks the period on the rendered output. The table's last
// step interpolates towards the wrap sample, so the fall comes at this
// point of the cycle.
constexpr double kFallAt = (127 + (1 - 0.5 / (127.0 / 128))) / 128;
void StartTremolo(Effect& fx, float tempo, int32_t division, int rate, int block) {
  fx.SetFloat(kWMix, 100);
  fx.SetInt(kWDivision, division);
  fx.SetInt(kWShape, kSawtoothUp);
  fx.SetInt(kWPhase, 0);
  fx.master().tempo = tempo;
  ASSERT_TRUE(fx.Start(rate, block));
}

double MeanSpacing(const std::vector<size_t>& at) {
  return at.size() < 2 ? 0 : static_cast<double>(at.back() - at.front()) / static_cast<double>(at.size() - 1);
}

TEST(Tremolo, PeriodFollowsTheTempoAndTheNoteDivision) {
  struct Case {
    float tempo;
    int32_t division;
    double hz;
  };
  const Case cases[] = {{120, 4, 2},   {120, 10, 3},    {120, 16, 4.0 / 3}, {90, 5, 3},     {140, 6, 140.0 / 15},
                        {60, 2, 0.25}, {200, 20, 200.0 / (0.0234375 * 240)}, {120, 9, 1.5}, {120, 0, 0.125}};
  for (int rate : {44100, 96000}) {
    for (const Case& c : cases) {
      Effect fx("fx_wavera_bpm");
      StartTremolo(fx, c.tempo, c.division, rate, 128);
      const size_t frames = static_cast<size_t>(rate * std::fmax(2.5, 2.2 / c.hz));
      std::vector<float> s = Level(frames, 1.0f);
      fx.Run(s);
      // Past the mix ramp, whose crossfade may fall through one half too.
      const std::vector<size_t> drops = fxtest::FallingCrossings(s, 0, 0.5f, 2000);
      ASSERT_GE(drops.size(), 2u) << c.tempo << " bpm, division " << c.division;
      EXPECT_NEAR(MeanSpacing(drops), rate / c.hz, rate / c.hz * 0.0005 + 1)
          << c.tempo << " bpm, division " << c.division << " at " << rate;
    }
  }
}

TEST(Tremolo, ANewTempoChangesTheRateFromTheNextBlockWithoutAJump) {
  const int rate = 48000;
  Effect fx("fx_wavera_bpm");
  StartTremolo(fx, 120, 4, rate, 64);  // 2 Hz
  std::vector<float> first = Level(static_cast<size_t>(rate * 1.1), 1.0f);
  fx.Run(first);
  const float before = first[first.size() - 2];
  fx.master().tempo = 60;  // 1 Hz
  std::vector<float> second = Level(static_cast<size_t>(rate * 3), 1.0f);
  fx.Run(second);
  // The phase runs on where it was: the first frame follows the last one.
  EXPECT_NEAR(second[0], before, 2.0 / rate * 128 / 64 + 1e-3);
  EXPECT_NEAR(MeanSpacing(fxtest::FallingCrossings(second, 0, 0.5f)), rate, rate * 0.002);
  EXPECT_EQ(fx.master().tempoCalls, static_cast<int>((first.size() / 2 + 63) / 64 + (second.size() / 2 + 63) / 64));
}

TEST(Tremolo, RightSideLagsByTheChosenAngle) {
  const int rate = 48000;
  for (int32_t entry = 0; entry < 4; ++entry) {
    Effect fx("fx_wavera_bpm");
    fx.SetFloat(kWMix, 100);
    fx.SetInt(kWShape, kSawtoothUp);
    fx.SetInt(kWPhase, entry);
    ASSERT_TRUE(fx.Start(rate, 32));  // 1/4 at 120: 24000 frames per cycle
    std::vector<float> s = Level(static_cast<size_t>(rate * 2), 1.0f);
    fx.Run(s);
    const std::vector<size_t> left = fxtest::FallingCrossings(s, 0, 0.5f, 2000);
    const std::vector<size_t> right = fxtest::FallingCrossings(s, 1, 0.5f, 2000);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    // right(t) = left(t - lag): its falls come lag later, modulo a cycle.
    const double lag = std::fmod(static_cast<double>(right[0]) - static_cast<double>(left[0]) + 48000, 24000);
    EXPECT_NEAR(lag, 24000.0 * entry * 90 / 360, 2) << entry * 90 << " degrees";
  }
}

TEST(Tremolo, SyncRestartsBothLfosAtZeroPhase) {
  const int rate = 48000;
  Effect fx("fx_wavera_bpm");
  StartTremolo(fx, 120, 4, rate, 32);
  std::vector<float> a = Level(10000, 1.0f);
  fx.Run(a);
  fx.rt()->ParamChanged(kWSync);  // the trigger
  std::vector<float> b = Level(30000, 1.0f);
  fx.Run(b);
  const std::vector<size_t> drops = fxtest::FallingCrossings(b, 0, 0.5f);
  ASSERT_FALSE(drops.empty());
  EXPECT_NEAR(static_cast<double>(drops[0]), 24000 * kFallAt, 2);

  // The Sync quick parameter restarts on its rise only.
  fx.master().sources[3] = 0.5f;
  std::vector<float> c = Level(12000, 1.0f);
  fx.Run(c);
  fx.master().sources[3] = 0.7f;  // still up: no restart
  std::vector<float> d = Level(30000, 1.0f);
  fx.Run(d);
  const std::vector<size_t> later = fxtest::FallingCrossings(d, 0, 0.5f);
  ASSERT_FALSE(later.empty());
  EXPECT_NEAR(static_cast<double>(later[0]), 24000 * kFallAt - 12000, 2);
}

TEST(Tremolo, RateAndWaveshapeQuickParameters) {
  // Rate source 1 doubles the rate, -1 stops the LFO.
  const int rate = 48000;
  for (float source : {1.0f, 0.5f}) {
    Effect fx("fx_wavera_bpm");
    StartTremolo(fx, 120, 4, rate, 128);
    fx.master().sources[1] = source;
    std::vector<float> s = Level(static_cast<size_t>(rate * 2), 1.0f);
    fx.Run(s);
    EXPECT_NEAR(MeanSpacing(fxtest::FallingCrossings(s, 0, 0.5f, 2000)), 24000 / (1 + source), 12) << source;
  }
  // Waveshape source 1 moves "Square" seven entries on, to "Sawtooth Down",
  // whose rise through one half comes once per cycle.
  Effect fx("fx_wavera_bpm");
  StartTremolo(fx, 120, 4, rate, 128);
  fx.SetInt(kWShape, 5);
  fx.rt()->ParamChanged(kWShape);
  fx.master().sources[2] = 1;
  std::vector<float> s = Level(static_cast<size_t>(rate * 2), 1.0f);
  fx.Run(s);
  std::vector<float> negated(s.size());
  for (size_t i = 0; i < s.size(); ++i) negated[i] = -s[i];
  EXPECT_NEAR(MeanSpacing(fxtest::FallingCrossings(negated, 0, -0.5f, 2000)), 24000, 12);
  EXPECT_EQ(fxtest::FallingCrossings(s, 0, 0.5f, 2000).size(), fxtest::FallingCrossings(negated, 0, -0.5f, 2000).size());
}

TEST(Tremolo, AmplitudeModesSwingTheLevelAndFilterModesDoNot) {
  const int rate = 48000;
  struct Case {
    int32_t mode;
    bool swings;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}, Case{4, false}, Case{5, false}}) {
    Effect fx("fx_wavera_bpm");
    fx.SetFloat(kWMix, 100);
    fx.SetInt(kWMode, c.mode);
    ASSERT_TRUE(fx.Start(rate, 128));
    // A low tone, far below every sweep of the filters, in 50 ms windows.
    std::vector<float> s = fxtest::Sine(static_cast<size_t>(rate), 40, rate, 0.5f);
    fx.Run(s);
    double lo = 1e9, hi = 0;
    for (size_t at = 4800; at + 2400 <= s.size() / 2; at += 2400) {
      const double r = fxtest::Rms(s, at, at + 2400);
      lo = std::fmin(lo, r);
      hi = std::fmax(hi, r);
    }
    if (c.swings)
      EXPECT_GT(fxtest::Db(hi / lo), 12) << "mode " << c.mode;
    else
      EXPECT_LT(fxtest::Db(hi / lo), 3) << "mode " << c.mode;
  }
}

// --- ring modulator --------------------------------------------------------

enum { kRMix, kRFrequency, kREnvelope };

TEST(RingModulator, SidebandsAtTheSumAndDifferenceOnly) {
  struct Case {
    double f;
    float fm, amount, amplitude;
    double expectFm;  // the oscillator's frequency with the envelope at its floor
  };
  const Case cases[] = {
      {1000, 125, 0, 0.5f, 125},         {1000, 300, 0, 0.5f, 300},        {3000, 2000, 0, 0.25f, 2000},
      {5000, 4000, 0, 0.01f, 4000},      {3000, 1000, 10, 0.001f, 1300},   {3000, 1000, -10, 0.001f, 700},
      {2000, 500, 5, 0.002f, 575},
  };
  for (int rate : {44100, 48000}) {
    for (const Case& c : cases) {
      Effect fx("fx_ringer");
      fx.SetFloat(kRFrequency, c.fm);
      fx.SetFloat(kREnvelope, c.amount);
      ASSERT_TRUE(fx.Start(rate, 64));
      std::vector<float> s = fxtest::Sine(static_cast<size_t>(rate), c.f, rate, c.amplitude);
      fx.Run(s);
      const size_t from = static_cast<size_t>(rate / 4), to = static_cast<size_t>(rate);
      const double half = c.amplitude / 2.0;
      SCOPED_TRACE(std::to_string(c.f) + " Hz by " + std::to_string(c.fm) + " Hz, amount " + std::to_string(c.amount));
      EXPECT_NEAR(fxtest::Db(fxtest::ToneAmplitude(s, from, to, 0, c.f + c.expectFm, rate) / half), 0, 0.5);
      EXPECT_NEAR(fxtest::Db(fxtest::ToneAmplitude(s, from, to, 1, c.f - c.expectFm, rate) / half), 0, 0.5);
      EXPECT_LT(fxtest::Db(fxtest::ToneAmplitude(s, from, to, 0, c.f, rate) / c.amplitude), -60);
    }
  }
}

TEST(RingModulator, FrequencyQuickParameterAddsUpTo5000Hz) {
  struct Case {
    float source;
    double fm;
  };
  for (const Case c : {Case{0.1f, 625}, Case{-0.02f, 25}, Case{-1, 0}, Case{1, 5000}}) {
    Effect fx("fx_ringer");
    fx.master().sources[1] = c.source;
    ASSERT_TRUE(fx.Start(48000, 64));
    std::vector<float> s = fxtest::Sine(48000, 7000, 48000, 0.02f);
    fx.Run(s);
    if (c.fm == 0) {
      EXPECT_LT(fxtest::Rms(s, 4800, 48000), 1e-6);
      continue;
    }
    EXPECT_NEAR(fxtest::Db(fxtest::ToneAmplitude(s, 12000, 48000, 0, 7000 + c.fm, 48000) / 0.01), 0, 0.5) << c.source;
  }
}

TEST(RingModulator, ZeroMixPassesTheInputAndZeroFrequencySilencesTheWet) {
  Effect dry("fx_ringer");
  dry.SetFloat(kRMix, 0);
  ASSERT_TRUE(dry.Start(48000, 64));
  const std::vector<float> in = fxtest::Noise(9600, 0.5f);
  std::vector<float> out = in;
  dry.Run(out);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]);

  Effect still("fx_ringer");
  still.SetFloat(kRFrequency, 0);
  ASSERT_TRUE(still.Start(48000, 64));
  std::vector<float> s = fxtest::Noise(9600, 0.5f);
  still.Run(s);
  for (size_t i = 960; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f);
}

// The wet signal is the input times a sine of amplitude one, so no output
// sample may be larger than its input, however fast the envelope follower
// throws the frequency about or how near the fold limit it sits.
TEST(RingModulator, NoOutputSampleExceedsItsInput) {
  struct Case {
    const char* what;
    float frequency, amount;
    bool alternate;  // the follower's depth swings between its ends every block
    bool square;
  };
  const Case cases[] = {
      {"swinging depth on noise", 3562.16f, 10, true, false},
      {"swinging depth at 5000 Hz", 5000, 10, true, false},
      {"swinging depth on a square", 5000, 10, true, true},
      {"steady near the fold limit", 5000, 10, false, false},
      {"steady, mirrored below zero", 5000, -10, false, false},
  };
  constexpr int kRate = 48000, kBlock = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Effect fx("fx_ringer");
    fx.SetFloat(kRMix, 100);
    fx.SetFloat(kRFrequency, c.frequency);
    fx.SetFloat(kREnvelope, c.amount);
    ASSERT_TRUE(fx.Start(kRate, kBlock));
    const size_t frames = 48000;
    std::vector<float> in = c.square ? fxtest::Sine(frames, 441, kRate, 1) : fxtest::Noise(frames, 1);
    if (c.square)
      for (float& v : in) v = v >= 0 ? 1.0f : -1.0f;
    std::vector<float> out(2 * kBlock);
    for (size_t at = 0; at < frames; at += kBlock) {
      if (c.alternate) fx.Change(kREnvelope, (at / kBlock) % 2 ? -10.0f : 10.0f);
      std::copy(in.begin() + static_cast<long>(2 * at), in.begin() + static_cast<long>(2 * (at + kBlock)), out.begin());
      fx.rt()->Process(out.data());
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i]), std::fabs(in[2 * at + i]) + 1e-6f) << "frame " << at + i / 2;
    }
  }
}

// A huge or infinite input sample, alone or held for a while, throws the
// envelope follower far up: the modulator stays at or below 0.46 of the
// rate (its fold limit) and its phase finite, so the output is finite again
// from the first normal sample on and never larger than its input.
TEST(RingModulator, AnEndlessInputSampleLeavesTheOscillatorFinite) {
  const float kInf = std::numeric_limits<float>::infinity();
  const float spikes[] = {3e38f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN()};
  for (int rate : {8000, 44100, 192000}) {
    for (float spike : spikes) {
      for (size_t held : {size_t{1}, static_cast<size_t>(rate / 10)}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, spike " << spike << " held " << held << " frames");
        Effect fx("fx_ringer");
        fx.SetFloat(kRMix, 100);
        fx.SetFloat(kRFrequency, 5000);
        fx.SetFloat(kREnvelope, 10);
        ASSERT_TRUE(fx.Start(rate, 64));
        const size_t before = static_cast<size_t>(rate / 4), after = static_cast<size_t>(rate);
        std::vector<float> in = fxtest::Sine(before + held + after, 441, rate, 0.5f);
        for (size_t i = before; i < before + held; ++i) in[2 * i] = in[2 * i + 1] = spike;
        std::vector<float> out = in;
        fx.Run(out);
        for (size_t i = before + held; i < before + held + after; ++i)
          for (int c = 0; c < 2; ++c) {
            ASSERT_TRUE(std::isfinite(out[2 * i + c])) << "frame " << i;
            ASSERT_LE(std::fabs(out[2 * i + c]), std::fabs(in[2 * i + c]) + 1e-6f) << "frame " << i;
          }
        // The wet signal is the input times the oscillator: where the input
        // is steady the oscillator shows, and it moves by at most 0.46 of a
        // turn per frame.
        std::vector<float> dc(2 * static_cast<size_t>(rate / 10), 0.25f);
        fx.Run(dc);
        for (float v : dc) ASSERT_TRUE(std::isfinite(v));
        double turns = 0;
        for (size_t i = 1; i < dc.size() / 2; ++i) {
          const double a = std::asin(std::clamp(dc[2 * (i - 1)] / 0.25, -1.0, 1.0));
          const double b = std::asin(std::clamp(dc[2 * i] / 0.25, -1.0, 1.0));
          turns = std::max(turns, std::fabs(b - a) / (2 * M_PI));
        }
        EXPECT_LE(turns, 0.46 + 1e-3);
      }
    }
  }
}

// --- lo-fi sample and hold -----------------------------------------------

enum { kGMix, kGFrequency, kGDepth, kGResolution };

std::vector<float> Ramp(size_t frames) {
  std::vector<float> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<float>(i) * 1e-5f;
    s[2 * i + 1] = -s[2 * i];
  }
  return s;
}

TEST(LoFi, CapturesEveryPeriodAndHoldsForTheDepth) {
  struct Case {
    float frequency, depth;
    size_t period, hold;
  };
  const Case cases[] = {{100, 100, 3, 10}, {0, 50, 36, 5},  {50, 20, 20, 2}, {0, 0, 36, 0},
                        {99, 35, 4, 3},    {30, 100, 27, 10}, {-50, 500, 36, 10}};
  for (const Case& c : cases) {
    Effect fx("Gribble");
    fx.SetFloat(kGFrequency, c.frequency);
    fx.SetFloat(kGDepth, c.depth);
    ASSERT_TRUE(fx.Start(44100, 100));
    const std::vector<float> in = Ramp(5000);
    std::vector<float> out = in;
    fx.Run(out);
    // Past the mix ramp the wet signal is all there is.
    for (size_t i = 1000; i < in.size() / 2; ++i) {
      const size_t k = i % c.period;  // frames since the last capture
      const size_t source = k < c.hold ? i - k : i;
      ASSERT_EQ(out[2 * i], in[2 * source]) << "frame " << i << ", period " << c.period << ", hold " << c.hold;
      ASSERT_EQ(out[2 * i + 1], in[2 * source + 1]);
    }
  }
}

TEST(LoFi, QuickParametersMoveThePeriodAndTheHold) {
  // Frequency and Depth 0 with both sources at 1 act as 100 and 100.
  Effect fx("Gribble");
  fx.SetFloat(kGFrequency, 0);
  fx.SetFloat(kGDepth, 0);
  fx.master().sources[1] = 1;
  fx.master().sources[2] = 1;
  ASSERT_TRUE(fx.Start(44100, 100));
  const std::vector<float> in = Ramp(3000);
  std::vector<float> out = in;
  fx.Run(out);
  for (size_t i = 1000; i < in.size() / 2; ++i) ASSERT_EQ(out[2 * i], in[2 * (i - i % 3)]) << i;
}

TEST(LoFi, WordLengthSetsTheStepSize) {
  const int32_t bitsOf[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12};
  for (int32_t entry = 0; entry < 10; ++entry) {
    Effect fx("Gribble");
    fx.SetFloat(kGDepth, 0);
    fx.SetInt(kGResolution, entry);
    ASSERT_TRUE(fx.Start(48000, 128));
    // -1 until the mix ramp is over, then a slow ramp up to just below 1.
    std::vector<float> s(2 * 201000, -1.0f);
    for (size_t i = 1000; i < s.size() / 2; ++i)
      s[2 * i] = s[2 * i + 1] = -1 + 2.0f * static_cast<float>(i - 1000) / 200000;
    fx.Run(s);
    std::set<float> levels(s.begin() + 1200, s.end());
    const double step = std::ldexp(1.0, 1 - bitsOf[entry]);
    ASSERT_GE(levels.size(), 2u);
    EXPECT_EQ(static_cast<double>(levels.size()), std::round(2 / step)) << bitsOf[entry] << " bits";
    for (auto it = std::next(levels.begin()); it != levels.end(); ++it)
      ASSERT_DOUBLE_EQ(static_cast<double>(*it) - static_cast<double>(*std::prev(it)), step) << bitsOf[entry] << " bits";
  }
}

TEST(LoFi, ReductionRoundsDownAndKeepsValuesBeyondOne) {
  struct Case {
    int32_t entry;
    float in, out;
  };
  const Case cases[] = {{0, 0.7f, 0},         {0, -0.3f, -1},       {9, 0.5f, 0.5f},       {9, 0.50003f, 0.5f},
                        {9, 2.0f, 2.0f},      {9, -2.0f, -2.0f},    {7, 0.3f, 38.0f / 128},
                        {9, 1e30f, 65535.9961f}, {9, -1e30f, -65535.9961f}, {10, 0.123456f, 0.123456f},
                        {11, 0.123456f, 0.123456f}, {-1, 0.123456f, 0.123456f},
                        {std::numeric_limits<int32_t>::max(), 0.123456f, 0.123456f}};
  for (const Case& c : cases) {
    Effect fx("Gribble");
    fx.SetFloat(kGDepth, 0);
    fx.SetInt(kGResolution, c.entry);
    ASSERT_TRUE(fx.Start(48000, 1000));
    std::vector<float> s = Level(1000, c.in);
    fx.Run(s);
    EXPECT_FLOAT_EQ(s[2 * 999], c.out) << "entry " << c.entry << ", in " << c.in;
  }
}

TEST(LoFi, SilenceStaysSilentAndZeroMixPassesTheInput) {
  for (int32_t entry : {0, 4, 9, 10}) {
    Effect fx("Gribble");
    fx.SetInt(kGResolution, entry);
    ASSERT_TRUE(fx.Start(48000, 64));
    std::vector<float> s = fxtest::Silence(4800);
    fx.Run(s);
    for (float v : s) ASSERT_EQ(v, 0.0f);
  }
  Effect fx("Gribble");
  fx.SetFloat(kGMix, 0);
  fx.SetInt(kGResolution, 0);
  ASSERT_TRUE(fx.Start(48000, 64));
  const std::vector<float> in = fxtest::Noise(4800, 0.5f);
  std::vector<float> out = in;
  fx.Run(out);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]);
}

}  // namespace
