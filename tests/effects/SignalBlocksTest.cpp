// The shared signal blocks, measured where their behaviour shows: delays in
// frames, filter coefficients and responses, ramps, gains and clamps of
// settings that come straight from stored banks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxBlocks2.h"

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Frames until an impulse comes out of the step.
template <class StepFn>
int ImpulseDelay(StepFn step, int limit) {
  for (int n = 0; n < limit; ++n)
    if (step(n == 0 ? 1.0f : 0.0f) != 0) return n;
  return -1;
}

TEST(DelayLine, DelaysByWholeFramesBetweenTwoAndItsLongest) {
  struct Case {
    float set;
    int expect;
  };
  const Case cases[] = {{0, 2}, {-7, 2}, {2, 2}, {37.9f, 37}, {100, 100}, {1e9f, 100}, {kNan, 2}, {kInf, 100}, {-kInf, 2}};
  for (const Case& c : cases) {
    fx::DelayLine line(100);
    line.SetDelay(c.set);
    EXPECT_EQ(ImpulseDelay([&](float x) { return line.Step(x); }, 200), c.expect) << "set " << c.set;
  }
}

TEST(DelayLine, TickDelaysByTheFractionToo) {
  for (float d : {2.0f, 2.25f, 10.5f, 40.75f}) {
    fx::DelayLine line(64);
    line.SetDelay(d);
    double sum = 0, moment = 0;
    for (int n = 0; n < 128; ++n) {
      const float y = line.Tick(n == 0 ? 1.0f : 0.0f);
      sum += y;
      moment += y * n;
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_NEAR(moment / sum, d, 1e-5) << "delay " << d;  // the centre of the two taps
  }
  // The coefficient feeds the output back: echoes every delay, scaled by it.
  fx::DelayLine line(64);
  line.SetDelay(10);
  line.coefficient = 0.5f;
  float echoes[3] = {};
  for (int n = 0; n <= 30; ++n) {
    const float y = line.Tick(n == 0 ? 1.0f : 0.0f);
    if (n % 10 == 0 && n > 0) echoes[n / 10 - 1] = y;
  }
  EXPECT_FLOAT_EQ(echoes[0], 1.0f);
  EXPECT_FLOAT_EQ(echoes[1], 0.5f);
  EXPECT_FLOAT_EQ(echoes[2], 0.25f);
}

TEST(AllpassChain, PassesAllEnergyAndStartsWithTheFeedforwardTerm) {
  const int32_t lengths[3] = {7, 13, 29};
  fx::AllpassChain chain(3, lengths);
  ASSERT_TRUE(chain.Ok());
  chain.SetCoefficient(-0.6f);
  double energy = 0;
  float first = 0;
  for (int n = 0; n < 20000; ++n) {
    const float y = chain.Step(n == 0 ? 1.0f : 0.0f);
    if (n == 0) first = y;
    energy += double{y} * y;
  }
  EXPECT_NEAR(energy, 1.0, 1e-4);
  EXPECT_NEAR(first, 0.6f * 0.6f * 0.6f, 1e-6);
  chain.Clear();
  EXPECT_EQ(chain.Step(0), 0.0f);
}

TEST(OnePole, CoefficientOpensAboveNineteenKilohertzAndClosesAtZero) {
  struct Case {
    float fc, fs, expect;
  };
  const Case cases[] = {{20000, 48000, 1}, {20000, 44100, 1},  {0, 48000, 0},    {-5, 44100, 0},
                        {kNan, 48000, 0},  {1e9f, 48000, 1},   {1000, 48000, 1 - std::exp(-fx::kTwoPi * 1000 / 48000)}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(fx::OnePoleCoefficient(c.fc, c.fs), c.expect) << c.fc << " Hz";
  // A one-pole lowpass is 3 dB down at its cutoff (for cutoffs far below the rate).
  fx::OnePolePair pair;
  pair.Init(48000, 1);
  pair.SetCutoff(100);
  double in = 0, out = 0;
  for (int n = 0; n < 96000; ++n) {
    const float x = static_cast<float>(std::sin(2 * M_PI * 100 * n / 48000.0));
    const float y = pair.left.Step(x);
    if (n > 48000) in += double{x} * x, out += double{y} * y;
  }
  EXPECT_NEAR(10 * std::log10(out / in), -3.0, 0.1);
}

TEST(SmoothedParam, RampsInEqualStepsOverTenMilliseconds) {
  fx::SmoothedParam p;
  p.Init(nullptr, 0, 1, 0, 1, 48000);
  EXPECT_EQ(p.rampFrames, 480);
  p.SetBase(1);
  std::vector<float> values;
  while (p.ramping) values.push_back(p.Step());
  ASSERT_EQ(values.size(), 481u);  // the frame after the target still steps once
  EXPECT_FLOAT_EQ(values[479], 1.0f);
  for (size_t i = 1; i < 480; ++i) EXPECT_NEAR(values[i] - values[i - 1], 1.0f / 480, 1e-6) << i;
  p.SetBase(kNan);  // a stored NaN is used as the lower bound
  while (p.ramping) p.Step();
  EXPECT_EQ(p.output, 0.0f);
}

class CountingMaster : public CvFxRTMaster {
 public:
  float GetTempo() override { return 120; }
  int GetSourceCount() override { return 4; }
  float GetSourceValue(int) override { return value; }
  void Freeze() override {}
  float value = 0;
};

TEST(ModulatedValues, ARepeatedSourceValueChangesNothing) {
  CountingMaster master;
  fx::SmoothedParam smooth;
  smooth.Init(&master, 0, 1, 0, 1, 44100);
  smooth.SetBase(0.2f);
  while (smooth.ramping) smooth.Step();
  fx::ClampedModValue clamped;
  clamped.Init(&master, 1, 39, -24, 15);
  clamped.SetBase(-6);

  EXPECT_FALSE(smooth.Poll());  // still 0
  EXPECT_FALSE(clamped.Poll());
  master.value = 0.5f;
  EXPECT_TRUE(smooth.Poll());
  EXPECT_TRUE(clamped.Poll());
  EXPECT_FLOAT_EQ(smooth.target, 0.7f);
  EXPECT_FLOAT_EQ(clamped.output, 13.5f);
  EXPECT_FALSE(smooth.Poll());
  EXPECT_FALSE(clamped.Poll());
  master.value = 1;
  clamped.Poll();
  EXPECT_EQ(clamped.output, 15.0f);  // clamped to its upper bound
  // A new base combines with the last source value seen.
  EXPECT_EQ(clamped.SetBase(-30), 9.0f);
}

TEST(ModulatedValues, TempoIsFollowedOnlyWhenItMoves) {
  class TempoMaster : public CountingMaster {
   public:
    float GetTempo() override {
      ++calls;
      return tempo;
    }
    float tempo = 120;
    int calls = 0;
  } master;
  fx::TempoFollower follower;
  EXPECT_FALSE(follower.Poll(&master));  // 120 at the start
  master.tempo = 96.5f;
  EXPECT_TRUE(follower.Poll(&master));
  EXPECT_EQ(follower.tempo, 96.5f);
  EXPECT_FALSE(follower.Poll(&master));
  EXPECT_EQ(master.calls, 3);
  EXPECT_FALSE(follower.Poll(nullptr));
}

TEST(TailNetwork, SettersClampAndSetTheGainMatrix) {
  fx::TailNetwork tail(48000, 0.201f);
  ASSERT_TRUE(tail.Ok());
  tail.SetDecay(1.2f);
  EXPECT_EQ(tail.decay, 0.95f);
  tail.SetStereoMode(5);
  EXPECT_EQ(tail.stereoMode, 2);
  tail.SetDecay(0.5f);
  EXPECT_FLOAT_EQ(tail.gainRR, 0.3535f);
  EXPECT_FLOAT_EQ(tail.gainRL, -0.3535f);
  tail.SetStereoMode(1);
  EXPECT_EQ(tail.gainLL, 0.0f);
  EXPECT_EQ(tail.gainLR, -0.5f);
  tail.SetDecay(kNan);
  EXPECT_EQ(tail.decay, 0.0f);

  fx::TailNetwork at44(44100, 0.201f);
  at44.SetRoomSize(0.2f);
  EXPECT_EQ(at44.chainL->sections[0]->delay, 370);
  for (float bad : {kNan, -kInf, 0.0f}) {
    at44.SetRoomSize(bad);
    EXPECT_EQ(at44.chainL->sections[5]->delay, 2);
  }
  at44.SetRoomSize(kInf);
  EXPECT_EQ(at44.chainR->sections[5]->delay, 8290 * 44100 / 48000);

  // Pre-delay: 1 ms is 44 frames at 44.1 kHz, 0.02 ms the minimum of 2, and
  // nothing reaches past the lines whatever the setting.
  struct Case {
    float seconds;
    int frames;
  };
  for (const Case c : {Case{0.001f, 44}, Case{0.00002f, 2}, Case{kNan, 2}, Case{-1, 2}, Case{1e30f, 8864},
                       Case{kInf, 8864}}) {
    at44.SetPreDelay(c.seconds);
    EXPECT_EQ(at44.lineL.delay, c.frames) << c.seconds;
    EXPECT_EQ(at44.lineR.delay, c.frames) << c.seconds;
  }
  at44.SetReflections(1);
  EXPECT_EQ(at44.tailGain, 0.0f);
  EXPECT_EQ(at44.tapGain, 1.0f);
  at44.SetReflections(0);
  EXPECT_FALSE(at44.reflectionsOn);
}

TEST(TailNetwork, BothLinesTakeThePreviousFrameOfBothChains) {
  // Figure eight: the left input reaches the right output only through the
  // feedback, one loop later, and the left output never before its own line.
  fx::TailNetwork tail(48000, 0.000417f);
  tail.SetStereoMode(1);
  tail.SetDecay(0.5f);
  tail.SetRoomSize(0.2f);
  int firstRight = -1;
  for (int n = 0; n < 20000 && firstRight < 0; ++n) {
    float yL, yR;
    tail.Step(n == 0 ? 1.0f : 0.0f, 0, yL, yR);
    if (yR != 0) firstRight = n;
  }
  // Left line (2 frames), one frame of feedback, right line (2 frames): the
  // allpass chain answers at once, so the right side speaks at frame 5.
  EXPECT_EQ(firstRight, 5);
}

TEST(SoftClipper, ShapesAndAveragesOverTheSubSteps) {
  fx::OversampledSoftClipper plain;
  plain.Init(192000);
  EXPECT_EQ(plain.n, 1);
  EXPECT_FLOAT_EQ(plain.Process(0.5f), 0.75f);
  EXPECT_FLOAT_EQ(plain.Process(2), 1.0f);
  EXPECT_FLOAT_EQ(plain.Process(-3), -1.0f);

  fx::OversampledSoftClipper four;
  four.Init(48000);
  ASSERT_EQ(four.n, 4);
  auto shape = [](float v) { return (2 - std::fabs(v)) * v; };
  const float x = 0.8f;
  EXPECT_NEAR(four.Process(x), (shape(x / 4) + shape(x / 2) + shape(3 * x / 4) + shape(x)) / 4, 1e-6);
  EXPECT_NEAR(four.Process(x), shape(x), 1e-6);
  fx::OversampledSoftClipper two;
  two.Init(96000);
  EXPECT_EQ(two.n, 2);
}

// A clipper that has shaped a few seconds of a tone falls back to silence
// when its input does: nothing of the sub-steps' rounding stays on as an offset.
TEST(SmallBlocks, SoftClipperFallsSilentWhenItsInputDoes) {
  for (int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    fx::OversampledSoftClipper clipper;
    clipper.Init(rate);
    for (int i = 0; i < 5 * rate; ++i)
      clipper.Process(0.9f * static_cast<float>(std::sin(i * 0.0371)) * static_cast<float>(std::exp(-i / (2.0 * rate))));
    clipper.Process(0);  // the sub-steps down from the tone's last sample
    float loudest = 0;
    for (int i = 0; i < rate; ++i) loudest = std::max(loudest, std::fabs(clipper.Process(0)));
    EXPECT_EQ(loudest, 0.0f);
  }
}

TEST(SmallBlocks, ResonatorDampingPanAndDecibelGain) {
  fx::TwoPoleResonator res;
  res.SetRadius(0.5f);
  res.SetFrequency(0);
  EXPECT_FLOAT_EQ(res.a1, -1.0f);
  EXPECT_FLOAT_EQ(res.a2, 0.25f);
  EXPECT_FLOAT_EQ(res.g, 0.25f);
  // Unity gain at 0 Hz: a constant input settles at itself.
  res.SetRadius(0.9f);
  res.SetFrequency(1000);
  float y = 0;
  for (int n = 0; n < 5000; ++n) y = res.Step(1);
  EXPECT_NEAR(y, 1.0f, 1e-4);

  fx::OnePoleDamping damping;
  damping.sampleRate = 44100;
  damping.SetCutoff(20000);
  EXPECT_EQ(damping.a, 1.0f);
  damping.SetCutoff(-5);
  EXPECT_EQ(damping.a, 0.0f);

  fx::PanLaw pan;
  struct PanCase {
    float p, left, right;
  };
  for (const PanCase c : {PanCase{0, 0.75f, 0.75f}, PanCase{-1, 1, 0}, PanCase{1, 0, 1}, PanCase{2, 0, 1}}) {
    pan.Set(c.p);
    EXPECT_FLOAT_EQ(pan.left, c.left) << c.p;
    EXPECT_FLOAT_EQ(pan.right, c.right) << c.p;
  }

  fx::DecibelGain gain;
  struct GainCase {
    float dB, gain;
  };
  for (const GainCase c : {GainCase{-100, 0.0001f}, GainCase{30, 16}, GainCase{6, 1.9952623f},
                           GainCase{-50, 0.0031622776f}, GainCase{kNan, 0.0001f}}) {
    gain.Set(c.dB);
    EXPECT_NEAR(gain.gain, c.gain, c.gain * 1e-5) << c.dB;
    EXPECT_FLOAT_EQ(gain.gain4, 4 * gain.gain);
  }
}

TEST(ChorusVoice, DepthZeroDelaysBothSidesByTheInitialDelay) {
  fx::ChorusVoice voice;
  voice.Init(48000, 0.061f);
  ASSERT_TRUE(voice.Ok());
  voice.depth = 0;
  int left = -1, right = -1;
  for (int n = 0; n < 2000; ++n) {
    float l = n == 0 ? 1.0f : 0.0f, r = l;
    voice.Tick(l, r);
    if (l != 0 && left < 0) left = n;
    if (r != 0 && right < 0) right = n;
  }
  EXPECT_EQ(left, 480);  // 10 ms
  EXPECT_EQ(right, 480);
  // The two sides sweep in opposite directions around the initial delay.
  fx::ChorusVoice sweep;
  sweep.Init(48000, 0.061f);
  float l = 0, r = 0;
  for (int n = 0; n < 12000; ++n) sweep.Tick(l, r);
  EXPECT_NEAR(sweep.left.delay + sweep.left.fraction + sweep.right.delay + sweep.right.fraction, 960, 1e-2);
  sweep.SetRate(1e9f);  // used as 0.46 of the rate
  EXPECT_EQ(sweep.increment, static_cast<int32_t>(static_cast<uint32_t>(0.46 * 4294967296.0)));
  sweep.SetFeedback(3);
  EXPECT_EQ(sweep.left.coefficient, 1.0f);
  EXPECT_EQ(sweep.feedback, 3.0f);
}

TEST(DelayModeList, FourNamedEntriesOnParameterThreeOnly) {
  int count = -1;
  fx::DelayModeEnumCount(3, &count);
  EXPECT_EQ(count, 4);
  fx::DelayModeEnumCount(2, &count);
  EXPECT_EQ(count, 0);
  char16_t name[kFxTextUnits];
  fx::DelayModeEnumName(3, 2, name);
  EXPECT_EQ(std::u16string(name), u"Ping Pong, mono, L->R");
  fx::DelayModeEnumName(4, 0, name);
  EXPECT_EQ(name[0], 0);
}

TEST(DenormalGuards, OffsetAlternatesAndNoiseStaysFarBelowTheSignal) {
  fx::AlternatingOffset offset;
  EXPECT_EQ(offset.Next(), -std::ldexp(1.0f, -28));
  EXPECT_EQ(offset.Next(), std::ldexp(1.0f, -28));
  fx::NoiseGuard noise;
  float peak = 0;
  double mean = 0;
  for (int n = 0; n < 100000; ++n) {
    const float v = noise.Next();
    EXPECT_EQ(std::fpclassify(v) == FP_SUBNORMAL, false);
    peak = std::fmax(peak, std::fabs(v));
    mean += v;
  }
  EXPECT_LE(peak, std::ldexp(1.0f, -26));
  EXPECT_GT(peak, std::ldexp(1.0f, -27));
  EXPECT_LT(std::fabs(mean / 100000), std::ldexp(1.0f, -30));
}

}  // namespace
