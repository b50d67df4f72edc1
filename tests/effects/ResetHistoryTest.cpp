// Reset returns a processor's audio history to its start: after it, loud
// noise before leaves no trace against silence before.
#include <gtest/gtest.h>

#include "EffectRig.h"

namespace {

using fxtest::Effect;

struct ResetCase {
  const char* library;
  int param;  // one setting moved off its start, so that more of the effect runs
  float value;
};

class ResetHistory : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetHistory, LeavesNoTraceOfTheSignalBefore) {
  const ResetCase& c = GetParam();
  std::vector<float> outputs[2];
  for (int k = 0; k < 2; ++k) {
    Effect fx(c.library);
    ASSERT_TRUE(fx.Loaded());
    fx.SetFloat(c.param, c.value);
    ASSERT_TRUE(fx.Start(48000, 64));
    std::vector<float> before = k == 0 ? fxtest::Silence(48000) : fxtest::Noise(48000, 0.9f);
    fx.Run(before);
    fx.rt()->Reset();
    outputs[k] = fxtest::Noise(24000, 0.3f, 5);
    fx.Run(outputs[k]);
  }
  for (size_t i = 0; i < outputs[0].size(); ++i) ASSERT_EQ(outputs[0][i], outputs[1][i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Effects, ResetHistory,
                         ::testing::Values(ResetCase{"fx_wavera_bpm", 3, 0}, ResetCase{"twin", 9, 0.8f},
                                           ResetCase{"tube", 3, 0.5f}, ResetCase{"fx_pitch", 2, 60},
                                           ResetCase{"growl", 3, 70}, ResetCase{"fx_monoverb", 2, 0.9f},
                                           ResetCase{"limiter", 0, -20}, ResetCase{"fx_ringer", 2, 5},
                                           ResetCase{"Gribble", 1, 70}),
                         [](const ::testing::TestParamInfo<ResetCase>& info) {
                           return std::string(info.param.library);
                         });

}  // namespace
