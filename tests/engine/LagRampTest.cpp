#include <gtest/gtest.h>

#include <cmath>

#include "ModSignal.h"
#include "engine/mod/CorvelModMaths.h"
#include "engine/base/CorvelTables.h"

namespace {

using modsignal::kBlock;
using modsignal::kBlockSeconds;
using modsignal::kRate;
using modsignal::Tables;

using namespace CorvelModMaths;

TEST(LagMaths, RateZeroFollowsTheInputAtOnce) {
  Lag lag;
  const float f = LagFactor(Tables(), 0.0f);
  lag.Settle(0.0f, f);
  for (float x : {0.3f, -0.8f, 1.0f, 0.0f}) {
    lag.Step(x, f);
    EXPECT_FLOAT_EQ(lag.output, x);
  }
}

TEST(LagMaths, StepResponseHasTheTableTimeConstant) {
  // Rate 1.0 is the slowest entry: 1024 x (10 ms / block), a time constant of 10.24 s.
  for (float rate : {0.5f, 1.0f}) {
    const double tau = std::exp2(20.0 * rate / 2.0) * 0.01;
    Lag lag;
    const float f = LagFactor(Tables(), rate);
    lag.Settle(0.0f, f);
    const int blocks = static_cast<int>(tau / kBlockSeconds);
    for (int n = 0; n < blocks; ++n) lag.Step(1.0f, f);
    // After one time constant a one-pole smoother has covered 1 - 1/e.
    EXPECT_NEAR(lag.output, 1.0 - std::exp(-1.0), 0.01) << rate;
  }
}

TEST(LagMaths, DecayEndsExactlyAtZero) {
  Lag lag;
  const float f = LagFactor(Tables(), 0.3f);
  lag.Settle(1.0f, f);
  int n = 0;
  while (lag.output != 0.0f && n < 100000) {
    lag.Step(0.0f, f);
    ++n;
  }
  EXPECT_EQ(lag.output, 0.0f);
  EXPECT_EQ(lag.state, 0.0);
  EXPECT_FLOAT_EQ(LagFactor(Tables(), NAN), 1.0f);
}

TEST(RampMaths, RiseTimeFollowsTheEnvelopeTimeList) {
  for (int position : {1, 40, 100}) {
    const double seconds = CorvelTableData::EnvelopeTime(position);
    const float step = RampStep(Tables(), position / 255.0f);
    float out = 0;
    int blocks = 0;
    while (out < 1.0f && blocks < 1000000) {
      out = RampAdvance(out, step);
      ++blocks;
    }
    EXPECT_EQ(out, 1.0f);
    EXPECT_NEAR(blocks * kBlockSeconds, seconds, kBlockSeconds * 1.01 + seconds * 1e-3) << position;
  }
  EXPECT_EQ(RampAdvance(0.0f, RampStep(Tables(), 0.0f)), 1.0f);  // time 0: one block
  EXPECT_EQ(RampAdvance(1.0f, 0.5f), 1.0f);
}

TEST(SmallModulators, TransferFunctions) {
  struct Case {
    float (*f)(float);
    float in, out;
  };
  const Case cases[] = {
      {Switch, 0.0f, 0.0f},        {Switch, 0.01f, 1.0f},          {Switch, -0.5f, 0.0f},
      {AbsoluteValue, -0.3f, 0.3f}, {Diode, -0.3f, 0.0f},          {Diode, 0.4f, 0.4f},
      {Quantize, 0.99f, 0.9375f},  {Quantize, -0.99f, -0.9375f},  {Quantize, 0.0624f, 0.0f},
      {Quantize, 1e30f, 62500000.0f}, {Quantize, NAN, 0.0f},      {FourXGain, -0.2f, -0.8f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.f(c.in), c.out) << c.in;
}

TEST(SmallModulators, FlipFlopTogglesOnFallsBelowZero) {
  float out = 0, previous = 0;
  std::vector<float> seen;
  for (float x : {1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 0.0f, -0.1f}) {
    out = FlipFlop(out, previous, x);
    previous = x;
    seen.push_back(out);
  }
  EXPECT_EQ(seen, (std::vector<float>{0, 1, 1, 0, 0, 0, 1}));
}

TEST(SmallModulators, RandomSmoothingLowPassesTheNoise) {
  // Smoothing 1 gives independent values, smaller amounts shrink the block-to-block change.
  auto meanStep = [](float smoothing) {
    CCorvelNoise noise(17);
    float out = noise.Next(), total = 0;
    for (int n = 0; n < 5000; ++n) {
      const float next = Smoothed(out, noise.Next(), smoothing);
      total += std::fabs(next - out);
      out = next;
    }
    return total / 5000;
  };
  EXPECT_NEAR(meanStep(1.0f), 2.0 / 3.0, 0.03);  // |a - b| of two uniform values in -1..1
  EXPECT_LT(meanStep(0.1f), meanStep(1.0f) * 0.3);
  EXPECT_EQ(meanStep(0.0f), 0.0f);
}

TEST(Noise, SequenceFromAKnownSeed) {
  CCorvelNoise a(0), b(0);
  EXPECT_FLOAT_EQ(a.Next(), 25451.0f / 32768.0f);
  b.Next();
  for (int n = 0; n < 100; ++n) EXPECT_EQ(a.Next(), b.Next());
  EXPECT_LT(CCorvelNoise::ClockSeed(), 59u);
}

}  // namespace
