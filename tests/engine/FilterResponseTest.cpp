// Rendered responses of the filter types measured with sines and compared with
// the response the filter designs, and the character of the main types.
#include <gtest/gtest.h>

#include "FilterTestRig.h"

namespace {

struct Probe {
  int id;
  float frequency, resonance;
};

// Measured sine levels agree with the designed response.
TEST(FilterResponse, RenderedLevelsMatchTheDesign) {
  const Probe probes[] = {{1, 0.5f, 0.0f},  {0, 0.4f, 0.8f},  {2, 0.6f, 0.3f},   {8, 0.5f, 0.5f},
                          {16, 0.5f, 1.0f}, {18, 0.5f, 0.5f}, {32, 0.5f, 1.0f},  {64, 0.6f, 0.9f},
                          {80, 0.5f, 0.5f}, {96, 0.5f, 0.5f}, {104, 0.5f, 0.5f}, {131, 0.5f, 0.5f},
                          {145, 0.5f, 1.0f}, {156, 0.3f, 0.2f}};
  for (const Probe& p : probes) {
    FilterRig rig;
    for (int k = 0; k < 8; ++k) rig.block.params[k] = static_cast<int8_t>(30 + 11 * k);
    rig.Start(p.id, p.frequency, p.resonance);
    std::vector<float> f, l;
    rig.Designed(f, l);
    for (int i = 900; i < 7600; i += 700) {
      if (l[static_cast<size_t>(i)] < -50.0f) continue;
      EXPECT_NEAR(rig.MeasureSineDb(f[static_cast<size_t>(i)]), l[static_cast<size_t>(i)], 0.3)
          << "type " << p.id << " at " << f[static_cast<size_t>(i)] << " Hz";
    }
  }
}

// Frequency where the designed level first falls `drop` dB below its low-end value.
double CornerOf(const std::vector<float>& f, const std::vector<float>& l, double drop) {
  for (size_t i = 1; i < l.size(); ++i)
    if (l[i] < l[0] - drop) return f[i];
  return 0.0;
}

// Corner, slope and order of the low-passes, measured on rendered sines.
TEST(FilterResponse, LowPassCornerAndSlope) {
  struct Case {
    int id, poles;
  } cases[] = {{1, 2}, {0, 4}, {2, 6}};
  for (const Case& c : cases) {
    for (float freq : {0.35f, 0.55f}) {
      FilterRig rig;
      rig.Start(c.id, freq, 0.0f);
      std::vector<float> f, l;
      rig.Designed(f, l);
      const double corner = CornerOf(f, l, 3.0);
      ASSERT_GT(corner, 40.0);
      const double base = rig.MeasureSineDb(20.0);
      // The measured level is 3 dB down at the designed corner.
      EXPECT_NEAR(rig.MeasureSineDb(corner) - base, -3.0, 0.5) << c.id << " " << freq;
      // Two and three octaves above the corner: 6 dB per octave per pole.
      const double slope = rig.MeasureSineDb(8.0 * corner) - rig.MeasureSineDb(4.0 * corner);
      EXPECT_NEAR(slope, -6.0 * c.poles, 1.5 * c.poles) << c.id << " " << freq;
    }
  }
  // The corner rises with the frequency setting.
  FilterRig rig;
  double last = 0;
  for (float freq : {0.2f, 0.4f, 0.6f, 0.8f}) {
    rig.Start(1, freq, 0.0f);
    std::vector<float> f, l;
    rig.Designed(f, l);
    const double corner = CornerOf(f, l, 3.0);
    EXPECT_GT(corner, last * 1.5);
    last = corner;
  }
}

// Peak frequency of a rendered sweep.
double MeasuredPeak(FilterRig& rig, double lo, double hi, double& levelDb) {
  double best = -1e9, at = lo;
  for (double f = lo; f <= hi; f *= 1.01) {
    const double db = rig.MeasureSineDb(f, 4096, 4096);
    if (db > best) best = db, at = f;
  }
  levelDb = best;
  return at;
}

TEST(FilterResponse, BandPassCentreAndResonancePeak) {
  const Probe probes[] = {{16, 0.3f, 0.0f}, {16, 0.6f, 1.0f}, {17, 0.5f, 0.6f}, {1, 0.3f, 1.0f}, {0, 0.5f, 0.9f}};
  for (const Probe& p : probes) {
    FilterRig rig;
    rig.Start(p.id, p.frequency, p.resonance);
    std::vector<float> f, l;
    rig.Designed(f, l);
    size_t ip = 0;
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i] > l[ip]) ip = i;
    double level = 0;
    const double peak = MeasuredPeak(rig, f[ip] / 1.3, f[ip] * 1.3, level);
    EXPECT_NEAR(peak / f[ip], 1.0, 0.02) << p.id;
    EXPECT_NEAR(level, l[ip], 0.4) << p.id;
  }
  // Resonance raises the low-pass peak above its pass band.
  FilterRig rig;
  double last = -1e9;
  for (float res : {0.0f, 0.5f, 1.0f}) {
    rig.Start(1, 0.3f, res);
    std::vector<float> f, l;
    rig.Designed(f, l);
    const double rise = *std::max_element(l.begin(), l.end()) - l[0];
    EXPECT_GT(rise, last + 2.0) << res;
    last = rise;
  }
  EXPECT_GT(last, 12.0);
}

TEST(FilterResponse, UnfilteredCasesPassTheInputUnchanged) {
  const int ids[] = {127, 3, 50, 200, 255};
  for (int id : ids) {
    FilterRig rig;
    rig.Start(id, 0.5f, 0.5f);
    EXPECT_EQ(rig.filter->SectionCount(), 0u);
    std::vector<float> in(1024);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.1f * static_cast<float>(i));
    EXPECT_EQ(rig.Render(in), in) << id;
    std::vector<float> f, l;
    rig.Designed(f, l);
    EXPECT_FLOAT_EQ(f.front(), 20.0f);
    EXPECT_NEAR(f.back(), 20000.0f, 10.0f);  // the float step raised to the 7999th power
    for (float v : l) ASSERT_EQ(v, 0.0f);
  }
}

TEST(FilterResponse, ChannelOverrideChoosesTheType) {
  uint8_t overrides[64];
  std::fill(std::begin(overrides), std::end(overrides), 0xFF);
  overrides[5] = 8;    // high-pass on channel 5
  overrides[6] = 200;  // an id without a type
  FilterRig rig(44100, false, overrides);
  rig.Start(1, 0.5f, 0.0f, 5);
  EXPECT_EQ(rig.filter->TypeObject(), rig.types->At(8));
  rig.Start(1, 0.5f, 0.0f, 6);
  EXPECT_EQ(rig.filter->TypeObject(), nullptr);
  rig.Start(1, 0.5f, 0.0f, 7);
  EXPECT_EQ(rig.filter->TypeObject(), rig.types->At(1));
  rig.Start(1, 0.5f, 0.0f, 99);  // no such channel
  EXPECT_EQ(rig.filter->TypeObject(), rig.types->At(1));
}

}  // namespace
