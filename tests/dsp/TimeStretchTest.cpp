#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/CorvelResampler.h"
#include "dsp/ToneMeasure.h"
#include "dsp/TimeStretch.h"


TEST(TimeStretch, CentsToRatio) {
  struct Case {
    int cents;
    double ratio;
  };
  const Case cases[] = {{0, 1.0}, {1200, 2.0}, {-1200, 0.5}, {100, 1.059463}, {-100, 0.943874}, {2400, 4.0}, {1, 1.000578}, {701, 1.499173}};
  for (const Case& c : cases) EXPECT_NEAR(CentsToRatio(c.cents), c.ratio, 1e-5 * c.ratio) << c.cents;
}

TEST(TimeStretch, PresetsAreListedInOrder) {
  EXPECT_STREQ(TimexPresetAt(0).name, "Deep");
  EXPECT_STREQ(TimexPresetAt(11).name, "X-smooth");
  EXPECT_STREQ(TimexPresetAt(-1).name, "Mid-1");
  EXPECT_STREQ(TimexPresetAt(12).name, "Mid-1");
}

TEST(TimeStretch, EveryPresetGivesTheLengthAndKeepsThePitch) {
  const int rate = 44100, count = rate * 2;
  const double f = 440;
  std::vector<float> left(count), right(count);
  for (int i = 0; i < count; ++i) {
    left[i] = static_cast<float>(0.5 * std::sin(2 * kTestPi * f * i / rate));
    right[i] = static_cast<float>(0.25 * std::sin(2 * kTestPi * f * i / rate + 1));
  }
  for (int preset = 0; preset < kTimexPresetCount; ++preset) {
    for (double ratio : {0.8, 1.25}) {
      const int total = static_cast<int>(count * ratio);
      std::vector<float> a(total + 1, 9.0f), b(total + 1, 9.0f);
      ASSERT_TRUE(TimeStretch(preset, ratio, count, rate, left.data(), a.data(), right.data(), b.data()));
      EXPECT_EQ(a[total], 9.0f) << "wrote past the asked length";
      // Every frame is written, up to the last one.
      double tail = 0;
      for (int i = total - 2000; i < total; ++i) tail += a[i] * a[i];
      EXPECT_GT(tail / 2000, 0.1) << TimexPresetAt(preset).name;
      for (const std::vector<float>* out : {&a, &b}) {
        const double peak = SpectralPeak(out->data() + total / 2 - 8192, 16384, rate, f);
        EXPECT_NEAR(peak, f, f * 0.001) << TimexPresetAt(preset).name << " at " << ratio;
      }
    }
  }
}

// Each splice fades from where the copy was to where it goes on: the fade
// ends on the frames that follow, so a sine stretched either way moves from
// sample to sample no more than a sine does (a seam would jump). The last
// frames are left out: once the source is used up they are filled by going
// back over it, the last few of them with no room to fade.
TEST(TimeStretch, SplicesJoinWithoutASeam) {
  const int rate = 44100, count = rate;
  const double f = 440, amplitude = 0.5;
  std::vector<float> x(count);
  for (int i = 0; i < count; ++i) x[i] = static_cast<float>(amplitude * std::sin(2 * kTestPi * f * i / rate));
  const double sineStep = amplitude * 2 * kTestPi * f / rate;
  for (int preset = 0; preset < kTimexPresetCount; ++preset)
    for (double ratio : {1.25, 0.8}) {
      const int total = static_cast<int>(count * ratio);
      std::vector<float> y(total);
      ASSERT_TRUE(TimeStretch(preset, ratio, count, rate, x.data(), y.data(), nullptr, nullptr));
      double largest = 0;
      int at = 0;
      for (int i = 1; i < total - rate / 100; ++i)
        if (std::fabs(y[i] - y[i - 1]) > largest) largest = std::fabs(y[i] - y[i - 1]), at = i;
      EXPECT_LE(largest, 1.5 * sineStep) << TimexPresetAt(preset).name << " by " << ratio << " at frame " << at;
    }
}

TEST(TimeStretch, ConstantLengthPitchShiftByAnOctave) {
  // Stretch by the ratio, then resample back by its inverse: the length stays
  // and the pitch moves by the ratio.
  const int rate = 44100, count = rate;
  const double f = 500;
  std::vector<float> x(count);
  for (int i = 0; i < count; ++i) x[i] = static_cast<float>(0.5 * std::sin(2 * kTestPi * f * i / rate));
  for (int cents : {1200, -1200}) {
    const double ratio = CentsToRatio(cents);
    const int stretched = static_cast<int>(count * ratio);
    std::vector<float> s(stretched), out(count + 1);
    ASSERT_TRUE(TimeStretch(2, ratio, count, rate, x.data(), s.data(), nullptr, nullptr));
    const int n = ResampleBlock(s.data(), out.data(), stretched, 1.0 / ratio);
    EXPECT_NEAR(n, count, 1);
    const double expected = f * ratio;
    EXPECT_NEAR(SpectralPeak(out.data() + n / 2 - 8192, 16384, rate, expected), expected, expected * 0.01) << cents;
  }
}

TEST(TimeStretch, RatioOneCopiesAndTinyInputsAreSafe) {
  const std::vector<float> x = {0.1f, 0.2f, 0.3f, 0.4f};
  std::vector<float> y(4);
  ASSERT_TRUE(TimeStretch(5, 1.0, 4, 44100, x.data(), y.data(), nullptr, nullptr));
  EXPECT_EQ(y, x);
  for (double ratio : {0.3, 2.7}) {
    std::vector<float> out(static_cast<size_t>(4 * ratio) + 1, 5.0f);
    ASSERT_TRUE(TimeStretch(5, ratio, 4, 44100, x.data(), out.data(), nullptr, nullptr));
    EXPECT_EQ(out.back(), 5.0f);
  }
}
