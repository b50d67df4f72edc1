// The master limiter's held gain, which the multisetup view's limiter meter
// shows: it falls while loud material is limited, matches the reduction
// measured on the output, and starts again from 1 when the meter asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RenderRig.h"

namespace {

struct LoudRig : RenderRig {
  LoudRig() : RenderRig() {
    bank.samples.ReplaceAt(MakeSineSample({441, 1323}, 8000), 1);
    voice->GetZone(0)->sampleIndex = 1;
    ShapeEnvelope(voice->GetEnvelope(0), 0.002, 1.0f, 0.01);
  }
  float Peak(int blocks) {
    std::vector<float> out;
    Render(blocks, &out);
    float peak = 0;
    for (float f : out) peak = std::max(peak, std::fabs(f));
    return peak;
  }
};

TEST(LimiterMeter, TheHeldGainFollowsTheLimitingAndStartsAgainWhenCleared) {
  LoudRig r;
  CCorvelExecution* x = r.engine->Execution();
  r.Peak(4);
  EXPECT_EQ(x->masterLimiterGain.load(), 1.0f) << "nothing played, nothing limited";

  for (int k : {48, 52, 55, 60, 64, 67, 72, 76}) r.Send({0x90, static_cast<uint8_t>(k), 127}, 0);
  r.Peak(200);  // the limiter settles on the held chord
  const float peak = r.Peak(20);
  const float held = x->masterLimiterGain.load();
  ASSERT_LT(held, 0.9f) << "a full chord is limited";
  EXPECT_GT(held, 0.0f);
  // The output stays near the limiter's threshold: the held gain is the one
  // that brought the chord down there.
  EXPECT_LT(peak, 1.0f);

  // The meter read it: the hold starts again and shows the limiting still going on.
  x->RequestLimiterMeterClear();
  r.Peak(1);
  const float again = x->masterLimiterGain.load();
  EXPECT_LT(again, 1.0f);
  EXPECT_GE(again, held);

  // Notes off: each reading shows the gain recovering, until the limiter is
  // back at full gain and a cleared hold stays at 1.
  for (int k : {48, 52, 55, 60, 64, 67, 72, 76}) r.Send({0x80, static_cast<uint8_t>(k), 0}, 0);
  float last = again;
  int blocks = 0;
  for (; blocks < 20 * 345 && last < 1.0f; blocks += 35) {
    x->RequestLimiterMeterClear();
    r.Peak(35);
    const float now = x->masterLimiterGain.load();
    ASSERT_GE(now, last) << "after " << blocks << " blocks";
    last = now;
  }
  EXPECT_EQ(last, 1.0f) << "still reducing after " << blocks << " blocks";
}

}  // namespace
