// Destinations, the modulator base and the envelope, measured per block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/base/CorvelRateTables.h"
#include "engine/mod/CorvelRTEnvelope.h"
#include "engine/mod/CorvelRTModulator.h"
#include "engine/base/CorvelTables.h"
#include "model/CorvelModulator.h"

namespace {

const CCorvelRateTables* Tables() {
  // Kept for the whole run (the platform that frees table memory goes first).
  static auto* t = new std::shared_ptr<const CCorvelRateTables>(CCorvelRateTables::Acquire(44100, 128));
  return t->get();
}

struct RuleCase {
  const char* name;
  int rule;
  float base;
  std::vector<float> inputs;
  float expected;
};

TEST(Destination, CombiningRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const RuleCase cases[] = {
      {"sum no inputs", 0, 0.25f, {}, 0.25f},
      {"sum", 0, 0.25f, {0.5f, -0.125f}, 0.625f},
      {"product no inputs", 1, 0.5f, {}, 0.5f},
      {"product", 1, 0.5f, {0.5f, 4.0f}, 1.0f},
      {"product by zero", 1, 0.5f, {0.7f, 0.0f}, 0.0f},
      {"clamped above", 4, 1.0f, {0.5f}, 1.0f},
      {"clamped below", 4, 0.0f, {-0.3f}, 0.0f},
      {"clamped NaN", 4, 0.0f, {nan}, 1.0f},
      {"clamped inside", 4, 0.25f, {0.25f}, 0.5f},
      {"unknown rule keeps base", 9, 0.75f, {0.5f}, 0.75f},
  };
  for (const auto& c : cases) {
    CCorvelDestination d(c.rule, c.base);
    CorvelDestinationInput cords[4];
    int n = 0;
    for (float v : c.inputs) {
      ASSERT_TRUE(d.Attach(cords[n]));
      d.SetInput(cords[n++], v);
    }
    EXPECT_EQ(d.Read(), c.expected) << c.name;
  }
}

TEST(Destination, ScaledRules) {
  struct {
    int rule;
    float sum;
    float expected;
  } cases[] = {{2, 0.5f, 0.1f + 0.5f * 32}, {2, -0.5f, 0.1f - 0.5f * 32}, {3, -0.5f, 0.1f - 0.5f * 2},
               {3, 0.5f, 0.1f + 0.5f * 32},  {3, 0.0f, 0.1f},            {7, 0.5f, 0.1f}};
  for (const auto& c : cases) {
    CCorvelScaledDestination d;
    d.rule = c.rule;
    d.scale = 32;
    d.negativeScale = 2;
    d.SetBase(0.1f);
    d.value = 0.1f;
    CorvelDestinationInput cord;
    ASSERT_TRUE(d.Attach(cord));
    d.SetInput(cord, c.sum);
    EXPECT_FLOAT_EQ(d.Read(), c.expected) << c.rule << " " << c.sum;
  }
  CCorvelScaledDestination none;
  none.rule = 3;
  none.SetBase(0.3f);
  EXPECT_EQ(none.Read(), 0.3f);
}

TEST(Destination, InputsAttachUpToTheLimitAndDetachTogether) {
  CCorvelDestination d(CCorvelDestination::kSum, 0.0f);
  CorvelDestinationInput cords[CCorvelDestination::kInputs + 1];
  for (int i = 0; i < CCorvelDestination::kInputs; ++i) {
    ASSERT_TRUE(d.Attach(cords[i])) << i;
    d.SetInput(cords[i], 1.0f);
  }
  EXPECT_FALSE(d.Attach(cords[CCorvelDestination::kInputs]));
  d.SetInput(cords[CCorvelDestination::kInputs], 100.0f);  // left out: never summed
  EXPECT_EQ(d.Read(), static_cast<float>(CCorvelDestination::kInputs));
  d.ZeroInputs();
  d.SetBase(0.5f);
  EXPECT_EQ(d.Read(), 0.5f);
  // Detached, the old inputs no longer count; a new one attaches at 0.
  d.SetInput(cords[0], 2.0f);
  d.DetachAll();
  EXPECT_EQ(d.Read(), 0.5f);
  ASSERT_TRUE(d.Attach(cords[1]));
  EXPECT_EQ(cords[1].value, 0.0f);
  d.SetInput(cords[1], 0.25f);
  EXPECT_EQ(d.Read(), 0.75f);
}

TEST(Destination, EvaluatesOnlyWhenChanged) {
  CCorvelDestination d(0, 1.0f);
  CorvelDestinationInput cord;
  ASSERT_TRUE(d.Attach(cord));
  d.SetInput(cord, 0.5f);
  EXPECT_EQ(d.Read(), 1.5f);
  cord.value = 3.0f;  // written behind its back: not seen until dirty
  EXPECT_EQ(d.Read(), 1.5f);
  d.SetInput(cord, 3.0f);
  EXPECT_EQ(d.Read(), 1.5f);
  d.SetBase(0.0f);
  EXPECT_EQ(d.Read(), 3.0f);
}

// Counts its triggers; its output is the trigger count.
class CountingModulator : public CCorvelRTModulator {
 public:
  using CCorvelRTModulator::CCorvelRTModulator;
  void Trigger() override {
    CCorvelRTModulator::Trigger();
    ++triggers;
  }
  void Process() override { ++processed; }
  int triggers = 0;
  int processed = 0;
};

TEST(Modulator, RetriggersOnRisesIncludingTheFirstTick) {
  CCorvelModulator record;
  CountingModulator m(nullptr, Tables());
  m.Configure(&record);
  m.triggerInput.SetBase(0.5f);  // already positive before the first tick
  m.Trigger();
  const float inputs[] = {0.5f, 0.5f, 0.0f, 0.2f, 0.3f, -1.0f, 1.0f};
  const int expected[] = {2, 2, 2, 3, 3, 3, 4};
  for (int k = 0; k < 7; ++k) {
    m.triggerInput.SetBase(inputs[k]);
    m.Tick();
    EXPECT_EQ(m.triggers, expected[k]) << k;
  }
}

TEST(Modulator, StartDelayHoldsTheOutputForItsTime) {
  struct {
    float delay;
    bool synced;
    int note;
    int minBlocks, maxBlocks;
  } cases[] = {
      {0.0f, false, 0, 0, 1},
      {1.0f, false, 0, 7000, 7600},  // 21.694 s at 2.902 ms a block
      {0.5f, true, 0, 0, 1},         // synced without a note: done at once
      {0.5f, true, 10, 170, 174},    // a quarter note at 120 BPM: 0.5 s
  };
  for (const auto& c : cases) {
    CCorvelModulator record;
    record.delay = c.delay;
    record.tempoSync = c.synced;
    record.tempoDelay = static_cast<uint8_t>(c.note);
    CountingModulator m(nullptr, Tables());
    m.Configure(&record);
    m.Trigger();
    int blocks = 0;
    while (!m.delayElapsed && blocks < 10000) {
      m.Tick();
      if (!m.delayElapsed) ++blocks;
    }
    EXPECT_GE(blocks, c.minBlocks) << c.delay << " " << c.note;
    EXPECT_LE(blocks, c.maxBlocks) << c.delay << " " << c.note;
    EXPECT_EQ(m.processed, 1);
  }
}

CCorvelEnvelope Record(std::initializer_list<std::pair<float, float>> segs, uint8_t mode = 0, uint8_t timeMode = 1) {
  CCorvelEnvelope r;
  int k = 0;
  for (auto [rate, level] : segs) {
    r.segments[k].rate = rate;
    r.segments[k].level = level;
    ++k;
  }
  r.repeat = mode;
  r.mode = timeMode;
  r.delay = 0;
  return r;
}

struct Run {
  std::vector<float> out;
  std::vector<int> stage;
};

Run Play(CCorvelRTEnvelope& e, int blocks, int releaseAt = -1) {
  Run r;
  for (int b = 0; b < blocks; ++b) {
    if (b == releaseAt) e.Release();
    e.Tick();
    r.out.push_back(e.output);
    r.stage.push_back(e.stage);
  }
  return r;
}

int FirstAtOrAbove(const std::vector<float>& y, float v) {
  for (size_t i = 0; i < y.size(); ++i)
    if (y[i] >= v) return static_cast<int>(i);
  return -1;
}

TEST(Envelope, AttackLastsItsTableTime) {
  const double block = 128.0 / 44100;
  // Rate 0.25 sits at position 63.75 of the time list: 2.31..2.442 s.
  for (float rate : {0.1f, 0.25f}) {
    auto rec = Record({{rate, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 0}});
    CCorvelRTEnvelope e(nullptr, Tables(), false);
    e.Configure(&rec);
    e.Trigger();
    const auto run = Play(e, 3000);
    const int reached = FirstAtOrAbove(run.out, 1.0f);
    const double p = 255 * rate, i = std::floor(p);
    const double t = CorvelTableData::EnvelopeTime(static_cast<int>(i));
    const double t2 = CorvelTableData::EnvelopeTime(static_cast<int>(i) + 1);
    const double step = block / t + (block / t2 - block / t) * (p - i);
    EXPECT_NEAR(reached, 1.0 / step, 2.0) << rate;
    EXPECT_EQ(run.stage.back(), CCorvelRTEnvelope::kSustain);
  }
}

TEST(Envelope, InstantSegmentsSkipToSustainAndToTheEnd) {
  auto rec = Record({{0, 1}, {0, 0.8f}, {0, 0.6f}, {0, 0.4f}, {0, 0.2f}, {0, 0.1f}});
  CCorvelRTEnvelope e(nullptr, Tables(), true);
  e.Configure(&rec);
  e.sustainInput.SetBase(0.05f);
  e.Trigger();
  EXPECT_EQ(e.stage, CCorvelRTEnvelope::kSustain);
  EXPECT_EQ(e.output, 0.4f + 0.05f);
  e.Release();
  EXPECT_EQ(e.stage, CCorvelRTEnvelope::kDone);
  EXPECT_EQ(e.output, 0.1f);
  EXPECT_FALSE(e.IsFinished());
}

TEST(Envelope, FlatAttackWaitsItsTimeAtTheStartLevel) {
  auto rec = Record({{0.1f, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 0}});
  CCorvelRTEnvelope e(nullptr, Tables(), false);
  e.Configure(&rec);
  e.Trigger();
  const auto run = Play(e, 400);
  const int jumped = FirstAtOrAbove(run.out, 1.0f);
  EXPECT_GT(jumped, 50);
  for (int i = 0; i < jumped; ++i) ASSERT_EQ(run.out[i], 0.0f);
}

TEST(Envelope, ReleaseFallsToSilenceAndFinishes) {
  auto rec = Record({{0.05f, 1}, {0, 1}, {0, 1}, {0, 0.7f}, {0.1f, 0}, {0, 0}});
  CCorvelRTEnvelope e(nullptr, Tables(), false);
  e.Configure(&rec);
  e.Trigger();
  const auto run = Play(e, 800, 200);
  EXPECT_FLOAT_EQ(run.out[199], 0.7f);
  EXPECT_TRUE(e.IsFinished());
  int end = 0;
  while (run.out[200 + end] > 0) ++end;
  EXPECT_GT(end, 30);
  // A retrigger restarts the attack from where the level is.
  CCorvelRTEnvelope f(nullptr, Tables(), false);
  f.Configure(&rec);
  f.Trigger();
  Play(f, 200, 150);
  const float before = f.output;
  f.Trigger();
  EXPECT_EQ(f.stage, CCorvelRTEnvelope::kAttack1);
  EXPECT_EQ(f.output, before);
}

TEST(Envelope, ModesCompleteAndRepeat) {
  auto complete = Record({{0.02f, 1}, {0, 1}, {0, 1}, {0.02f, 0.5f}, {0.02f, 0}, {0, 0}}, 2);
  CCorvelRTEnvelope e(nullptr, Tables(), false);
  e.Configure(&complete);
  e.Trigger();
  e.Release();  // ignored
  EXPECT_EQ(e.stage, CCorvelRTEnvelope::kAttack1);
  const auto run = Play(e, 600);
  EXPECT_EQ(run.stage.back(), CCorvelRTEnvelope::kDone);
  EXPECT_EQ(run.out.back(), 0.0f);

  auto repeat = Record({{0.02f, 1}, {0, 1}, {0, 1}, {0.02f, 0.5f}, {0, 0}, {0, 0}}, 1);
  CCorvelRTEnvelope r(nullptr, Tables(), false);
  r.Configure(&repeat);
  r.Trigger();
  const auto cyc = Play(r, 600);
  int attacks = 0;
  for (size_t i = 1; i < cyc.stage.size(); ++i)
    if (cyc.stage[i] == CCorvelRTEnvelope::kAttack1 && cyc.stage[i - 1] != CCorvelRTEnvelope::kAttack1) ++attacks;
  EXPECT_GE(attacks, 3);
  r.Release();
  Play(r, 10);
  EXPECT_EQ(r.stage, CCorvelRTEnvelope::kDone);
}

TEST(Envelope, DampEndsAtZeroFromEitherSide) {
  for (float level : {0.8f, -0.6f, 0.0f}) {
    auto rec = Record({{0, level}, {0, level}, {0, level}, {0, level}, {0, 0}, {0, 0}});
    CCorvelRTEnvelope e(nullptr, Tables(), false);
    e.Configure(&rec);
    e.Trigger();
    e.Tick();
    e.Damp(false);
    int blocks = 0;
    while (e.stage != CCorvelRTEnvelope::kDone && blocks < 100) {
      e.Tick();
      ++blocks;
    }
    EXPECT_EQ(e.output, 0.0f) << level;
    EXPECT_TRUE(e.IsFinished());
    EXPECT_LE(blocks, level == 0 ? 1 : 3) << level;
  }
}

TEST(Envelope, TempoModeSegmentsLastTheirNoteLength) {
  // Entry 127 x 10 / 127 ... pick the one-beat entry by position.
  double beat = -1;
  int index = 0;
  for (int i = 7; i < 128; ++i)
    if (std::fabs(Tables()->envelopeTempo->data[i] - 128.0 / 44100 / 60) < 1e-12) index = i, beat = 0.5;
  ASSERT_GT(index, 0);
  const float rate = index / 127.0f;
  for (float level : {1.0f, 0.3f}) {
    auto rec = Record({{rate, level}, {0, level}, {0, level}, {0, level}, {0, 0}, {0, 0}}, 0, 2);
    CCorvelRTEnvelope e(nullptr, Tables(), false);
    e.Configure(&rec);
    e.Trigger();
    const auto run = Play(e, 400);
    const int reached = FirstAtOrAbove(run.out, level);
    EXPECT_NEAR(reached * 128.0 / 44100, beat, 0.01) << level;  // one beat at 120 BPM
  }
}

TEST(Envelope, SegmentWhoseStepDividesItsSpanEndsAfterThatManyBlocks) {
  // The attack's step, read off its first block.
  auto probe = Record({{0.3f, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 0}});
  CCorvelRTEnvelope p(nullptr, Tables(), false);
  p.Configure(&probe);
  p.Trigger();
  const float step = Play(p, 1).out[0];
  ASSERT_GT(step, 0.0f);
  for (int n : {2, 7, 40}) {
    // The level that n steps reach, added as the envelope adds them.
    float target = 0;
    for (int k = 0; k < n; ++k) target += step;
    auto rec = Record({{0.3f, target}, {0, target}, {0, target}, {0, target}, {0, 0}, {0, 0}});
    CCorvelRTEnvelope e(nullptr, Tables(), false);
    e.Configure(&rec);
    e.Trigger();
    const auto run = Play(e, n + 2);
    EXPECT_EQ(run.stage[n - 2], CCorvelRTEnvelope::kAttack1) << n;
    EXPECT_EQ(run.stage[n - 1], CCorvelRTEnvelope::kSustain) << n;
    EXPECT_EQ(run.out[n - 1], target) << n;
  }
}

TEST(Envelope, AttackCurveShapesTheAmplitudeOutputAndReleaseStartsThere) {
  auto rec = Record({{0.1f, 1}, {0, 1}, {0, 1}, {0, 1}, {0.1f, 0}, {0, 0}});
  CCorvelRTEnvelope e(nullptr, Tables(), true);
  e.Configure(&rec);
  e.Trigger();
  Play(e, 20);
  EXPECT_NEAR(e.curvedOutput, std::sin(e.output * 3.14159265 / 2), 1e-4);
  EXPECT_GT(e.curvedOutput, e.output);
  const float curved = e.curvedOutput;
  e.Release();
  EXPECT_EQ(e.output, curved);
}

}  // namespace
