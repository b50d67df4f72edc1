/*
 * Checks the block helpers for mixing, normalising and crossfading on small arrays whose results
 * can be worked out by hand, including silent and empty blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/CorvelDspBuffers.h"

TEST(DspBuffers, MixWeightsBothBlocks) {
  const std::vector<float> x = {1, 0, -1, 0.5f}, y = {0, 1, 1, 0.5f};
  std::vector<float> out(4);
  // The weight applies to the first block and its complement to the second: the third entry is
  // 0.25 * -1 + 0.75 * 1 = 0.5.
  MixWeighted(x.data(), y.data(), out.data(), 4, 0.25f);
  const float expected[] = {0.25f, 0.75f, 0.5f, 0.5f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(DspBuffers, NormalizeMonoBringsThePeakTo098) {
  struct Case {
    std::vector<float> in;
    std::vector<float> out;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},                        // silence is left alone
      {{0.49f, -0.245f, 0.1f}, {0.98f, -0.49f, 0.2f}},  // doubled
      {{-0.5f, 0.25f}, {-0.98f, 0.49f}},              // a negative peak counts too
  };
  for (const Case& c : cases) {
    std::vector<float> b = c.in;
    // The factor is 0.98 over the largest magnitude, 1.96 for a peak of -0.5. Silence has no such
    // factor, as its peak is zero.
    NormalizeMono(b.data(), static_cast<int>(b.size()));
    for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(b[i], c.out[i], 1e-6) << i;
  }
  NormalizeMono(nullptr, 0);  // an empty block is no fault
}

TEST(DspBuffers, NormalizeStereoKeepsTheBalanceAndClipsBelowFullScale) {
  std::vector<float> left = {0, 0, 0}, right = {0.2f, -0.4f, 0.1f};
  NormalizeStereoTogether(left.data(), right.data(), 3, 0.98f);
  EXPECT_EQ(left, (std::vector<float>{0, 0, 0}));
  EXPECT_NEAR(right[1], -0.98f, 1e-6);
  EXPECT_NEAR(right[0], 0.49f, 1e-6);

  // A level above the peak clips at 0.9999999 above and at -1 below.
  std::vector<float> l = {0.5f, -0.5f}, r = {0.25f, 0};
  // The shared factor is 1.5 / 0.5 = 3, so the left frames reach 1.5 and -1.5 and are clipped,
  // while 0.25 becomes 0.75.
  NormalizeStereoTogether(l.data(), r.data(), 2, 1.5f);
  EXPECT_FLOAT_EQ(l[0], 0.9999999f);
  EXPECT_FLOAT_EQ(l[1], -1.0f);
  EXPECT_FLOAT_EQ(r[0], 0.75f);
}

TEST(DspBuffers, CrossfadeStartsOnTheOutgoingBlockAndStopsShortOfTheIncoming) {
  const int n = 100;
  const std::vector<float> in(n, 1.0f), out(n, 0.0f);
  for (bool equalPower : {false, true}) {
    // Filled with a value no blend of 0 and 1 can give, so a frame left unwritten would show.
    std::vector<float> result(n, -5.0f);
    CrossfadeBlocks(in.data(), out.data(), result.data(), n, equalPower);
    EXPECT_FLOAT_EQ(result[0], 0.0f);
    EXPECT_LT(result[n - 1], 1.0f);
    EXPECT_GT(result[n - 1], 0.97f);
    for (int i = 1; i < n; ++i) EXPECT_GT(result[i], result[i - 1]) << i;
    // Halfway: linear gives 0.5, equal power sin(pi/4).
    EXPECT_NEAR(result[n / 2], equalPower ? std::sin(0.785398) : 0.5, 1e-5);
  }
  // Equal power keeps the power of two uncorrelated unit blocks constant.
  std::vector<float> a(n, 1.0f), b(n, 1.0f), ra(n), rb(n), zero(n, 0.0f);
  // Fading against silence isolates each gain: ra holds the incoming one and rb the outgoing one,
  // and their squares must add up to 1.
  CrossfadeBlocks(a.data(), zero.data(), ra.data(), n, true);
  CrossfadeBlocks(zero.data(), b.data(), rb.data(), n, true);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(ra[i] * ra[i] + rb[i] * rb[i], 1.0, 1e-6);
  std::vector<float> untouched = {3};
  CrossfadeBlocks(a.data(), b.data(), untouched.data(), 0, true);
  EXPECT_EQ(untouched[0], 3);
}
