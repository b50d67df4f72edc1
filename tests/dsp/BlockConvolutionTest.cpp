/*
 * Checks ConvolveSelection, which convolves the selected frames of a source with an impulse,
 * brings the result to a peak of 0.98 and blends it with the input by the intensity. Rig supplies
 * a source and a destination with equal frames and the same selection, and each test adds its own
 * impulse. Expected values come from simple impulses that can be worked out by hand, or from a
 * direct sum in double precision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/BlockConvolution.h"
#include "samples/CorvelEditSample.h"

namespace {

std::unique_ptr<CCorvelEditSample> Sample(int frames, bool stereo, uint32_t rate = 44100) {
  bool ok = false;
  auto s = std::make_unique<CCorvelEditSample>(frames, stereo, &ok);
  // An ASSERT needs a function returning void, so a failed allocation is only reported here and
  // the sample is still returned.
  EXPECT_TRUE(ok);
  s->rate = rate;
  return s;
}

void Fill(CCorvelSample& s, unsigned seed, float level) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-level, level);
  for (int c = 0; c < (s.IsStereo() ? 2 : 1); ++c)
    for (int i = 0; i < s.GetFrameCount(); ++i) s.Floats(c)[i] = d(rng);
}

// The source, a destination holding the same frames, and the selection.
struct Rig {
  std::unique_ptr<CCorvelEditSample> source, destination;
  Rig(int frames, bool stereo, int first, int last) : source(Sample(frames, stereo)), destination(Sample(frames, stereo)) {
    Fill(*source, 1, 0.4f);
    if (stereo)
      for (int i = 0; i < frames; ++i) source->Floats(1)[i] *= 0.5f;  // the right channel quieter
    // Copied after the right channel is halved, so both samples start out equal and an untouched
    // frame can be recognised.
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
      std::copy(source->Floats(c), source->Floats(c) + frames, destination->Floats(c));
    // Both ends are inclusive: 0 to 29999 selects 30000 frames.
    source->selectionStart = destination->selectionStart = first;
    source->selectionEnd = destination->selectionEnd = last;
  }
};

float Peak(const float* x, int from, int to) {
  float p = 0;
  for (int i = from; i < to; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

}  // namespace

TEST(Spectramesh, SizeGrowsWithTheImpulse) {
  // The expected size is the smallest power of two above twice the impulse length, and at least
  // 64: 31 gives 62 and so 64, while 32 gives 64 and must go up to 128.
  const int cases[][2] = {{1, 64}, {31, 64}, {32, 128}, {1000, 2048}, {1024, 4096}, {1025, 4096}, {4096, 16384}, {65535, 262144 / 2}, {65536, 262144}};
  for (const auto& c : cases) EXPECT_EQ(ConvolutionSize(c[0]), c[1]) << c[0];
}

TEST(Spectramesh, UnitImpulseGivesTheInputAtThe098Peak) {
  for (float intensity : {1.0f, 0.5f, 0.0f}) {
    Rig rig(20000, false, 1000, 14999);
    auto impulse = Sample(1, false);
    impulse->Floats(0)[0] = 1.0f;
    ASSERT_TRUE(ConvolveSelection(*rig.source, *rig.destination, *impulse, 2, intensity));
    const float* in = rig.source->Floats(0);
    const float* out = rig.destination->Floats(0);
    // The convolved signal is normalised before the blend, not after it. With an input peak of 0.4
    // the scale is 2.45, so intensity 0.5 gives 0.5 * 2.45 + 0.5 = 1.725 times the input, and
    // intensity 0 gives the input itself.
    const float scale = 0.98f / Peak(in, 1000, 14998);
    for (int i = 0; i < 20000; i += 7) {
      float expected = in[i];
      if (i >= 1000 && i < 14998) expected = intensity * in[i] * scale + (1 - intensity) * in[i];
      else if (i >= 14998 && i <= 14999) expected = (1 - intensity) * in[i];  // the last two frames take no part
      EXPECT_NEAR(out[i], expected, 2e-5) << i << " at intensity " << intensity;
    }
    // Steps of 7 go from 14994 to 15001, so this frame needs its own check.
    EXPECT_NEAR(out[14998], (1 - intensity) * in[14998], 1e-6);
  }
}

TEST(Spectramesh, MatchesADirectConvolution) {
  // A decaying noise impulse over several blocks, against the sum in double.
  Rig rig(30000, false, 0, 29999);
  auto impulse = Sample(3000, false);
  Fill(*impulse, 2, 1.0f);
  for (int i = 0; i < 3000; ++i) impulse->Floats(0)[i] *= std::exp(-i / 500.0f);
  ASSERT_TRUE(ConvolveSelection(*rig.source, *rig.destination, *impulse, 2, 1.0f));
  const float* x = rig.source->Floats(0);
  const float* h = impulse->Floats(0);
  // The 30000 selected frames less the last two, which take no part. The sum treats frames before
  // the selection as silence and drops the tail that would run past its end.
  const int length = 29998;
  std::vector<double> y(length);
  for (int i = 0; i < length; ++i)
    for (int k = 0; k < 3000 && k <= i; ++k) y[i] += static_cast<double>(h[k]) * x[i - k];
  double peak = 0;
  for (double v : y) peak = std::max(peak, std::fabs(v));
  double worst = 0;
  for (int i = 0; i < length; ++i) worst = std::max(worst, std::fabs(rig.destination->Floats(0)[i] - y[i] * 0.98 / peak));
  EXPECT_LT(worst, 1e-4);
}

TEST(Spectramesh, StereoChannelsAreNormalisedTogether) {
  Rig rig(10000, true, 0, 9999);
  auto impulse = Sample(1, false);
  impulse->Floats(0)[0] = 0.25f;
  ASSERT_TRUE(ConvolveSelection(*rig.source, *rig.destination, *impulse, 2, 1.0f));
  const float left = Peak(rig.destination->Floats(0), 0, 9998), right = Peak(rig.destination->Floats(1), 0, 9998);
  EXPECT_NEAR(std::max(left, right), 0.98f, 1e-5);
  // The two channels hold different noise, so their peak ratio is only near 0.5 and is taken from
  // the source.
  EXPECT_NEAR(right / left, Peak(rig.source->Floats(1), 0, 9998) / Peak(rig.source->Floats(0), 0, 9998), 1e-4);
  // One channel only: the other keeps its frames.
  Rig one(10000, true, 0, 9999);
  ASSERT_TRUE(ConvolveSelection(*one.source, *one.destination, *impulse, 1, 1.0f));
  EXPECT_EQ(one.destination->Floats(0)[500], one.source->Floats(0)[500]);
  // Processed alone, the quieter right channel is raised to the full 0.98 instead of keeping its
  // distance from the left.
  EXPECT_NEAR(Peak(one.destination->Floats(1), 0, 9998), 0.98f, 1e-5);
}

TEST(Spectramesh, ImpulseAtHalfTheRateIsResampledFirst) {
  // A click at frame 100 through an impulse delayed by 10 frames at 22050 Hz
  // comes out 20 frames later at 44100 Hz.
  Rig rig(4000, false, 0, 3999);
  std::fill(rig.source->Floats(0), rig.source->Floats(0) + 4000, 0.0f);
  rig.source->Floats(0)[100] = 0.5f;
  auto impulse = Sample(64, false, 22050);
  impulse->Floats(0)[10] = 1.0f;
  ASSERT_TRUE(ConvolveSelection(*rig.source, *rig.destination, *impulse, 2, 1.0f));
  const float* out = rig.destination->Floats(0);
  // Compared by magnitude, so that a strong negative sample would count as the peak too.
  const int at = static_cast<int>(std::max_element(out, out + 4000, [](float a, float b) { return std::fabs(a) < std::fabs(b); }) - out);
  EXPECT_NEAR(at, 120, 1);
}

TEST(Spectramesh, StereoImpulseWidensAMonoSample) {
  Rig rig(5000, false, 0, 4999);
  auto impulse = Sample(1, true);
  impulse->Floats(0)[0] = 1.0f;
  impulse->Floats(1)[0] = -1.0f;
  ASSERT_TRUE(ConvolveSelection(*rig.source, *rig.destination, *impulse, 0, 1.0f));
  // The destination began as mono, so this must hold before its second channel is read.
  ASSERT_TRUE(rig.destination->IsStereo());
  for (int i = 0; i < 4998; i += 13) EXPECT_NEAR(rig.destination->Floats(1)[i], -rig.destination->Floats(0)[i], 1e-6);
}
