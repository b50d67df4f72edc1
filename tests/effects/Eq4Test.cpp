// The equaliser measured on rendered tones: each band's gain at its own
// frequency, the identity at 0 dB, the mix law and the quick parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EffectRig.h"

namespace {

using fxtest::Effect;
using fxtest::RunCase;

enum {
  kMix = 0,
  kHighGain = 1,
  kHighFrequency = 2,
  kHiMidGain = 3,
  kHiMidFrequency = 4,
  kLoMidGain = 6,
  kLoMidFrequency = 7,
  kLowGain = 9,
  kLowFrequency = 10
};

// Gain in dB of a steady tone through the effect, measured after it settles.
double ToneGain(Effect& fx, double hz) {
  const int rate = fx.rate();
  const size_t settle = static_cast<size_t>(rate / 5), measure = static_cast<size_t>(rate / 5);
  std::vector<float> in = fxtest::Sine(settle + measure, hz, rate, 0.25f);
  std::vector<float> out = in;
  fx.Run(out);
  return fxtest::Db(fxtest::Rms(out, settle, settle + measure, 1) / fxtest::Rms(in, settle, settle + measure, 1));
}

struct BandCase {
  int gainParam;
  double frequency;  // the band's frequency as first set
  double gainDb;
  double expectDb;  // a peaking band gives its gain at its centre, a shelf half of it at its corner
};

const BandCase kBands[] = {
    {kHighGain, 10000, 12, 6},  {kHighGain, 10000, -18, -9}, {kHiMidGain, 3000, 12, 12},
    {kHiMidGain, 3000, -18, -18}, {kLoMidGain, 500, 12, 12},    {kLoMidGain, 500, -18, -18},
    {kLowGain, 100, 12, 6},     {kLowGain, 100, -18, -9},
};

class Eq4Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Eq4Runs, EachBandGivesItsGainAtItsFrequency) {
  for (const BandCase& b : kBands) {
    SCOPED_TRACE("band parameter " + std::to_string(b.gainParam) + " at " + std::to_string(b.gainDb) + " dB");
    Effect fx("fx_eq4");
    fx.SetFloat(b.gainParam, static_cast<float>(b.gainDb));
    ASSERT_TRUE(fx.Start(GetParam().rate, GetParam().block));
    EXPECT_NEAR(ToneGain(fx, b.frequency), b.expectDb, 0.15);
  }
}

TEST_P(Eq4Runs, ZeroDecibelsIsTheIdentity) {
  Effect fx("fx_eq4");
  ASSERT_TRUE(fx.Start(GetParam().rate, GetParam().block));
  const std::vector<float> in = fxtest::Noise(static_cast<size_t>(GetParam().rate / 10), 0.5f);
  std::vector<float> out = in;
  fx.Run(out);
  // Only the float rounding of the direct-form sections remains: about 95 dB
  // below the signal at 44.1 kHz, 75 dB at 192 kHz, where the low shelf's
  // poles sit closest to 1.
  double error = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(out[i], in[i], 1e-3f) << "sample " << i;
    error += (out[i] - in[i]) * static_cast<double>(out[i] - in[i]);
  }
  EXPECT_LT(fxtest::Db(std::sqrt(error / static_cast<double>(in.size())) / 0.29), -70);
}

INSTANTIATE_TEST_SUITE_P(AllRates, Eq4Runs, ::testing::ValuesIn(fxtest::AllRuns()), fxtest::RunName);

TEST(Eq4, MixIsLinearAndTheDryPathCarriesTheAlternatingOffset) {
  for (float mix : {0.0f, 50.0f, 100.0f}) {
    Effect fx("fx_eq4");
    fx.SetFloat(kHiMidGain, -24);  // the equalised path: a deep notch at 3 kHz
    fx.SetFloat(kMix, mix);
    ASSERT_TRUE(fx.Start(48000, 128));
    const double wet = std::pow(10.0, -24.0 / 20);
    const double m = mix / 100;
    EXPECT_NEAR(ToneGain(fx, 3000), fxtest::Db(m * wet + (1 - m)), 0.1) << "mix " << mix;
  }
  // Silence in, the offset of 2^-28 out, changing sign every frame from the first.
  Effect fx("fx_eq4");
  fx.SetFloat(kMix, 0);
  ASSERT_TRUE(fx.Start(44100, 32));
  std::vector<float> s = fxtest::Silence(64);
  fx.Run(s);
  for (size_t f = 0; f < 64; ++f) {
    const float expect = (f % 2 == 0 ? -1 : 1) * std::ldexp(1.0f, -28);
    EXPECT_EQ(s[2 * f], expect);
    EXPECT_EQ(s[2 * f + 1], expect);
  }
}

TEST(Eq4, QuickParametersModulateTheBandGainsWithinTheirRange) {
  struct Case {
    float source;
    double expectDb;  // at the high shelf's corner: half the effective gain
  };
  for (const Case c : {Case{1.0f, 7.5}, Case{-1.0f, -12}, Case{0.2f, 0.5 * 39 * 0.2}}) {
    Effect fx("fx_eq4");
    ASSERT_TRUE(fx.Start(48000, 64));
    fx.master().sources[0] = c.source;
    EXPECT_NEAR(ToneGain(fx, 10000), c.expectDb, 0.15) << "source " << c.source;
    // Settings and modulation combine: a base of -6 dB with the same source.
    fx.Change(kHighGain, -6);
    const double effective = std::fmin(15, std::fmax(-24, -6 + 39.0 * c.source));
    EXPECT_NEAR(ToneGain(fx, 10000), effective / 2, 0.15) << "source " << c.source;
  }
}

TEST(Eq4, OutOfRangeSettingsAreUsedAtTheirLimits) {
  Effect fx("fx_eq4");
  fx.SetFloat(kHighGain, 40);         // used as +15 dB
  fx.SetFloat(kHighFrequency, 20000);  // used as 16 kHz
  ASSERT_TRUE(fx.Start(48000, 128));
  EXPECT_NEAR(ToneGain(fx, 16000), 7.5, 0.15);
  FxValue v;
  fx.data()->GetValue(kHighFrequency, &v);
  EXPECT_EQ(v.value.f, 20000);  // the descriptor keeps what was set
}

// Near half the rate the high shelf's pole would leave the unit circle: at
// low rates its frequency stops below 0.45 of the rate, where it still gives
// half its gain at its corner, and a tone through it stays what it was.
TEST(Eq4, TheHighShelfStaysStableAtLowRates) {
  struct Case {
    int rate;
    float frequency;  // as set
    double corner;    // as used
  };
  for (const Case c : {Case{22050, 11100, 9922.5}, Case{22050, 16000, 9922.5}, Case{32000, 16000, 14400}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, High Frequency " + std::to_string(c.frequency));
    for (float gain : {15.0f, -24.0f}) {
      Effect fx("fx_eq4");
      fx.SetFloat(kMix, 100);
      fx.SetFloat(kHighGain, gain);
      fx.SetFloat(kHighFrequency, c.frequency);
      ASSERT_TRUE(fx.Start(c.rate, 64));
      std::vector<float> s = fxtest::Sine(static_cast<size_t>(c.rate), 1000, c.rate, 0.5f);
      fx.Run(s);
      for (float v : s) ASSERT_TRUE(std::isfinite(v));
      EXPECT_NEAR(fxtest::Db(fxtest::Rms(s, static_cast<size_t>(c.rate / 2), static_cast<size_t>(c.rate), 0) /
                             (0.5 / std::sqrt(2.0))),
                  0, 0.5);  // 1 kHz lies far under the shelf
      Effect corner("fx_eq4");
      corner.SetFloat(kHighGain, gain);
      corner.SetFloat(kHighFrequency, c.frequency);
      ASSERT_TRUE(corner.Start(c.rate, 64));
      EXPECT_NEAR(ToneGain(corner, c.corner), gain / 2, 0.3);
    }
  }
}

// At low rates a band set at or near half the rate would have no design
// (the peaking section's sin(w0) is 0 there): every band stops at 0.45 of
// the rate, where it still gives its gain, and noise through it stays
// finite from the first sample (HiMid at 8000 Hz at 8 kHz and 5512.5 Hz at
// 11.025 kHz are settings found by fuzzing).
TEST(Eq4, EveryBandStaysBelowHalfTheRate) {
  struct Case {
    int rate;
    int gainParam, frequencyParam;
    float frequency;  // as set
    double used;      // as used
    double expectDb;  // at the frequency used, with 12 dB of gain
  };
  const Case cases[] = {
      {8000, kHiMidGain, kHiMidFrequency, 8000, 3600, 12},      {11025, kHiMidGain, kHiMidFrequency, 5512.5f, 4961.25, 12},
      {16000, kHiMidGain, kHiMidFrequency, 7999, 7200, 12},     {8000, kLoMidGain, kLoMidFrequency, 3000, 3000, 12},
      {8000, kHighGain, kHighFrequency, 16000, 3600, 6},        {44100, kHiMidGain, kHiMidFrequency, 8000, 8000, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, parameter " + std::to_string(c.frequencyParam) + " at " +
                 std::to_string(c.frequency));
    for (float gain : {0.0f, 12.0f}) {
      Effect fx("fx_eq4");
      fx.SetFloat(kMix, 100);
      fx.SetFloat(c.gainParam, gain);
      fx.SetFloat(c.frequencyParam, c.frequency);
      ASSERT_TRUE(fx.Start(c.rate, 64));
      std::vector<float> s = fxtest::Noise(static_cast<size_t>(c.rate), 0.5f);
      fx.Run(s);
      for (size_t i = 0; i < s.size(); ++i) ASSERT_TRUE(std::isfinite(s[i])) << "sample " << i;
    }
    Effect fx("fx_eq4");
    fx.SetFloat(c.gainParam, 12);
    fx.SetFloat(c.frequencyParam, c.frequency);
    ASSERT_TRUE(fx.Start(c.rate, 64));
    EXPECT_NEAR(ToneGain(fx, c.used), c.expectDb, 0.3);
  }
}

// The states found by fuzzing: a run's selector and rate bytes, then the
// effect's 48-byte state twice (set before the start, then restored into
// the running processor), HiMid at 8000 Hz for 8 kHz and at 5512.5 Hz for
// 11.025 kHz.
TEST(Eq4, FuzzedStatesAtHalfTheRateStayFinite) {
  const struct {
    const char* file;
    int rate;
    float hiMid;
  } cases[] = {{"fx-eq4-himid-at-rate-8000.bin", 8000, 8000}, {"fx-eq4-himid-nyquist-11025.bin", 11025, 5512.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(std::string(TARROW_TEST_DATA_DIR) + "/hostile/" + c.file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 104u);
    float hiMid = 0;
    std::memcpy(&hiMid, &bytes[8 + 4 * (kHiMidFrequency + 1)], 4);
    ASSERT_EQ(hiMid, c.hiMid);
    Effect fx("fx_eq4");
    std::vector<uint8_t> state(bytes.begin() + 8, bytes.begin() + 56);
    fx.data()->SetState(state.data(), 48);
    ASSERT_TRUE(fx.Start(c.rate, 128));
    std::vector<float> s = fxtest::Noise(static_cast<size_t>(c.rate / 2), 0.5f);
    fx.Run(s);
    state.assign(bytes.begin() + 56, bytes.end());
    fx.data()->SetState(state.data(), 48);
    for (int i = 0; i < 11; ++i) fx.rt()->ParamChanged(i);
    std::vector<float> t = fxtest::Noise(static_cast<size_t>(c.rate / 2), 0.5f, 7);
    fx.Run(t);
    for (const std::vector<float>* out : {&s, &t})
      for (size_t i = 0; i < out->size(); ++i) ASSERT_TRUE(std::isfinite((*out)[i])) << "sample " << i;
  }
}

}  // namespace
