// Codes, interpolation, smoothing, ramps, live edits, the vectorised kernels
// and the output guard.
#include <algorithm>
#include <gtest/gtest.h>

#include <random>

#include "FilterTestRig.h"
#include "engine/filter/CorvelFilterCodeTables.h"

namespace {

TEST(FilterCodes, DecodeAndEncode) {
  struct Case {
    uint16_t code;
    float value;
  } cases[] = {{0x0000, 0.0f},        {0xFFFF, 1.0f},           {0xDFFF, 0.25f},
               {0x0001, 0x1p-26f},    {0x0FFE, 4095 * 0x1p-27f}, {0x0FFF, 0x1p-15f},
               {0xEFFF, 0.5f},        {0xFFFE, 8191.0f / 8192}, {0xA000, 4097 * 0x1p-18f}};
  for (const Case& c : cases) {
    EXPECT_EQ(CCorvelRTFilter::DecodeCode(c.code), c.value) << std::hex << c.code;
    EXPECT_EQ(CCorvelFilterCodeTables::Encode(c.value), c.code) << std::hex << c.code;
  }
  float last = -1.0f;
  for (uint32_t c = 0; c < 65536; ++c) {
    const float v = CCorvelRTFilter::DecodeCode(static_cast<uint16_t>(c));
    ASSERT_GE(v, last) << c;
    ASSERT_LE(v, 1.0f);
    last = v;
  }
}

// A filter whose one section has chosen corner codes.
struct CornerRig : FilterRig {
  void Set(const uint16_t a[5], const uint16_t b[5], const uint16_t c[5], const uint16_t d[5]) {
    Start(1, 0.0f, 0.0f);
    filter->SetCornerCodes(0, 0, a);
    filter->SetCornerCodes(0, 1, b);
    filter->SetCornerCodes(0, 2, c);
    filter->SetCornerCodes(0, 3, d);
  }
};

TEST(FilterCodes, InterpolationTruncatesAndSelectsCorners) {
  const uint16_t a[5] = {100, 3, 3, 0, 65535}, b[5] = {200, 0, 6, 65535, 0};
  const uint16_t c[5] = {300, 10, 9, 7, 1000}, d[5] = {400, 20, 12, 9, 2000};
  struct Case {
    float frequency, resonance;
    uint16_t expect[5];
  } cases[] = {
      {0.0f, 0.0f, {100, 3, 3, 0, 65535}},
      {1.0f, 0.0f, {200, 0, 6, 65535, 0}},
      {0.0f, 1.0f, {300, 10, 9, 7, 1000}},
      {1.0f, 1.0f, {400, 20, 12, 9, 2000}},
      // 3 + trunc(-1.5) = 2; 3 + trunc(1.5) = 4; 65535 * 0.5 truncates to 32767.
      {0.5f, 0.0f, {150, 2, 4, 32767, 32768}},
      {-3.0f, 7.0f, {300, 10, 9, 7, 1000}},
      {std::nanf(""), std::nanf(""), {100, 3, 3, 0, 65535}},
  };
  for (const Case& k : cases) {
    CornerRig rig;
    rig.Set(a, b, c, d);
    rig.filter->SetFrequencyModulation(k.frequency - 1.0f);  // base 1.0 from the block below
    rig.block.frequency = 1.0f;
    rig.filter->OnParameterChanged(83);
    rig.filter->SetRealtimeResonanceModulation(k.resonance);
    // Let the smoother settle on the new frequency.
    for (int i = 0; i < 200; ++i) rig.filter->SmoothFrequency();
    rig.filter->InterpolateCodes();
    for (int j = 0; j < 5; ++j) EXPECT_EQ(rig.filter->InterpolatedCodes(0)[j], k.expect[j]) << k.frequency << " " << j;
  }
}

TEST(FilterSmoothing, StepReachesTheFilterThroughTheBlockSmoother) {
  FilterRig rig;
  rig.Start(1, 0.2f, 0.0f);
  const double k = rig.filter->SmoothingCoefficient();
  // At 44.1 kHz and 128 frames the lag table gives a divisor of about 1.77.
  EXPECT_NEAR(k, 1.0 / (1.0 + 0.2 * (std::sqrt(2.0) * 0.01 / (128.0 / 44100.0) - 1.0)), 1e-5);
  rig.block.frequency = 0.8f;
  rig.filter->OnParameterChanged(83);
  for (int n = 1; n <= 6; ++n) {
    rig.filter->BeginBlock();
    rig.filter->CommitTarget();
    EXPECT_NEAR(rig.filter->SmoothedFrequency(), 0.2 + 0.6 * (1.0 - std::pow(1.0 - k, n)), 1e-5) << n;
  }
}

TEST(FilterRamp, CoefficientsMoveLinearlyAcrossTheBlockAndLandOnTheTarget) {
  FilterRig rig;
  rig.Start(2, 0.2f, 0.3f);
  rig.block.frequency = 0.9f;
  rig.filter->OnParameterChanged(83);
  rig.filter->BeginBlock();
  ASSERT_FALSE(rig.filter->StaticBlock());
  std::vector<float> in(FilterRig::kBlock, 0.1f), out(FilterRig::kBlock);
  rig.filter->Process(rig.zone, in.data(), out.data(), false, false);
  for (int s = 0; s < 3; ++s)
    for (int j = 0; j < 5; ++j) {
      const float start = rig.filter->StartCoefficients(s)[j], target = rig.filter->TargetCoefficients(s)[j];
      EXPECT_NEAR(rig.filter->CurrentCoefficients(s)[j], target, 1e-4f * std::fabs(target - start) + 1e-7f);
    }
  rig.filter->CommitTarget();
  for (int s = 0; s < 3; ++s)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(rig.filter->StartCoefficients(s)[j], rig.filter->TargetCoefficients(s)[j]);
  // Unchanged inputs: the next block is static.
  rig.filter->BeginBlock();
  for (int i = 0; i < 30; ++i) rig.filter->BeginBlock();
  EXPECT_TRUE(rig.filter->StaticBlock());
}

// A sweep across blocks leaves no step at block boundaries: the output's
// second difference at a boundary is no larger than inside the blocks.
TEST(FilterRamp, SweepHasNoStepAtBlockBoundaries) {
  for (int id : {1, 0, 16, 131}) {
    FilterRig rig;
    rig.Start(id, 0.1f, 0.6f);
    const int blocks = 60;
    std::vector<float> in(static_cast<size_t>(blocks * FilterRig::kBlock)), out(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * std::sin(2.0f * 3.14159265f * 150.0f * i / 44100.0f);
    for (int b = 0; b < blocks; ++b) {
      rig.filter->SetFrequencyModulation(0.8f * b / blocks);
      rig.filter->BeginBlock();
      rig.filter->Process(rig.zone, in.data() + b * FilterRig::kBlock, out.data() + b * FilterRig::kBlock, false, false);
      rig.filter->CommitTarget();
    }
    double inside = 0, boundary = 0;
    for (size_t i = 2 * FilterRig::kBlock; i + 1 < out.size(); ++i) {
      const double d2 = std::fabs(out[i + 1] - 2.0 * out[i] + out[i - 1]);
      if (i % FilterRig::kBlock == 0 || (i + 1) % FilterRig::kBlock == 0) boundary = std::max(boundary, d2);
      else inside = std::max(inside, d2);
    }
    EXPECT_LE(boundary, 1.5 * inside) << id;
  }
}

// The vectorised kernels, ramping and static, give exactly the plain kernels'
// output.
TEST(FilterKernels, VectorisedKernelsMatchThePlainOnes) {
  struct Case {
    int id;
    bool stereo;
  } cases[] = {{1, false}, {1, true},  {0, false},   {0, true},  {2, false},
               {2, true},  {131, false}, {131, true}, {108, true}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (const Case& c : cases) {
    FilterRig plain(44100, false), sse(44100, true);
    for (FilterRig* r : {&plain, &sse}) {
      for (int s = 0; s < 6; ++s) r->block.stages[s].shape = s < 4 ? 1 : 0, r->block.stages[s].frequencyA = 20 + 10 * s,
                                  r->block.stages[s].frequencyB = 100, r->block.stages[s].gainA = 90;
      r->Start(c.id, 0.1f, 0.4f);
    }
    const int width = c.stereo ? 2 : 1;
    std::vector<float> in(static_cast<size_t>(FilterRig::kBlock * width)), a(in.size()), b(in.size());
    // The modulation moves for 20 blocks, then holds until the blocks are static.
    int staticBlocks = 0;
    for (int blk = 0; blk < 80; ++blk) {
      for (float& v : in) v = noise(rng);
      for (FilterRig* r : {&plain, &sse}) {
        r->filter->SetFrequencyModulation(0.04f * std::min(blk, 20));
        r->filter->SetRealtimeResonanceModulation(blk < 20 && blk % 3 == 0 ? 0.3f : 0.0f);
        r->filter->BeginBlock();
        if (r == &sse && r->filter->StaticBlock()) ++staticBlocks;
        r->filter->Process(r->zone, in.data(), r == &plain ? a.data() : b.data(), c.stereo, false);
        r->filter->CommitTarget();
      }
      ASSERT_EQ(a, b) << "type " << c.id << " block " << blk;
    }
    EXPECT_GT(staticBlocks, 10) << "type " << c.id;
  }
}

TEST(FilterLiveEdits, TypeParametersJumpAndStagesRamp) {
  FilterRig rig;
  rig.block.params[2] = 20;
  rig.Start(96, 0.5f, 0.5f);
  rig.filter->BeginBlock();
  rig.filter->CommitTarget();
  rig.block.params[2] = 100;  // p3
  rig.filter->OnParameterChanged(87);
  rig.filter->BeginBlock();
  EXPECT_TRUE(rig.filter->StaticBlock());  // the new coefficients apply at once, without a ramp
  EXPECT_EQ(rig.filter->StartCoefficients(0)[0], rig.filter->TargetCoefficients(0)[0]);

  rig.block.stages[0].shape = 1;
  rig.block.stages[0].frequencyA = rig.block.stages[0].frequencyB = 60;
  rig.block.stages[0].gainA = rig.block.stages[0].gainB = 100;
  rig.Start(108, 0.5f, 0.5f);
  rig.filter->BeginBlock();
  rig.filter->CommitTarget();
  rig.block.stages[0].gainA = rig.block.stages[0].gainB = 30;
  rig.filter->OnParameterChanged(380);
  rig.filter->BeginBlock();
  EXPECT_FALSE(rig.filter->StaticBlock());  // a designer edit ramps over the next block
  EXPECT_NE(rig.filter->StartCoefficients(0)[1], rig.filter->TargetCoefficients(0)[1]);
  // A stage switched on live starts from its own design, not from stale values.
  rig.block.stages[1].shape = 2;
  rig.filter->OnParameterChanged(384);
  EXPECT_EQ(rig.filter->SectionCount(), 2u);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(rig.filter->StartCoefficients(1)[j], rig.filter->TargetCoefficients(1)[j]);
}

// Editing the resonance of a held note moves the position to the new value.
TEST(FilterLiveEdits, ResonanceEditSetsTheNewPosition) {
  const uint16_t lo[5] = {0, 0, 0, 0, 0}, hi[5] = {1000, 1000, 1000, 1000, 1000};
  CornerRig rig;
  rig.block.resonance = 0.5f;
  rig.Set(lo, lo, hi, hi);
  rig.block.resonance = 0.6f;
  rig.filter->OnParameterChanged(84);
  rig.filter->InterpolateCodes();
  EXPECT_EQ(rig.filter->InterpolatedCodes(0)[0], 600);
}

TEST(FilterGuard, LoudDesignerOutputIsTamedAndRecovers) {
  for (int rate : {44100, 96000, 192000}) {
    FilterRig rig(rate);
    rig.Start(108, 0.5f, 0.0f);  // no stages: only the guard
    ASSERT_TRUE(rig.filter->OutputGuardEnabled());
    const double roots = rate > 130000 ? 0.25 : (rate > 65000 ? 0.5 : 1.0);
    EXPECT_FLOAT_EQ(rig.filter->OutputGuardFactor(15), static_cast<float>(std::pow(0.12, roots)));
    EXPECT_FLOAT_EQ(rig.filter->OutputGuardFactor(4), static_cast<float>(std::pow(0.92, roots)));
    std::vector<float> loud(FilterRig::kBlock * 40, 20.0f);
    const std::vector<float> out = rig.Render(loud);
    EXPECT_EQ(out[0], 20.0f * static_cast<float>(std::pow(0.12, roots)));
    for (size_t i = out.size() / 2; i < out.size(); ++i) {
      ASSERT_LT(out[i], 5.0f) << rate;
      ASSERT_GT(out[i], 1.0f) << rate;
    }
    const std::vector<float> quiet = rig.Render(std::vector<float>(FilterRig::kBlock * 400, 0.01f));
    EXPECT_GT(quiet.back(), quiet[FilterRig::kBlock]);
  }
}

TEST(FilterGuard, ALoudBurstAfterALongQuietStretchIsCutAtOnce) {
  for (int rate : {44100, 192000}) {
    FilterRig rig(rate);
    rig.Start(108, 0.5f, 0.0f);  // no stages: only the guard
    const double roots = rate > 130000 ? 0.25 : (rate > 65000 ? 0.5 : 1.0);
    // Long enough for a gain that kept rising by 0.01 % a frame to pass 1000.
    const std::vector<float> quiet = rig.Render(std::vector<float>(FilterRig::kBlock * 600, 0.01f));
    EXPECT_EQ(quiet.back(), 0.01f) << rate;  // quiet passes unchanged
    const std::vector<float> burst = rig.Render(std::vector<float>(FilterRig::kBlock * 20, 20.0f));
    EXPECT_FLOAT_EQ(burst[0], 20.0f * static_cast<float>(std::pow(0.12, roots))) << rate;
    for (size_t i = burst.size() / 2; i < burst.size(); ++i) ASSERT_LT(burst[i], 5.0f) << rate;
  }
}

}  // namespace
