#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModSignal.h"
#include "engine/mod/CorvelLfoWave.h"
#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelTables.h"

namespace {

using modsignal::kBlock;
using modsignal::kBlockSeconds;
using modsignal::kRate;
using modsignal::Tables;

std::vector<float> RunWave(int8_t wave, double inc, int blocks, uint32_t seed = 7) {
  CCorvelNoise noise(seed);
  CCorvelLfoWave w;
  w.Start(wave, noise);
  std::vector<float> out;
  for (int b = 0; b < blocks; ++b) {
    w.Step(Tables(), inc, noise);
    out.push_back(w.output);
  }
  return out;
}

// Hz of the rate list at a position, read between its entries.
double ListHz(double position) {
  const double p = position * 127;
  const int i = static_cast<int>(p);
  if (i >= 127) return CorvelTableData::kLfoRates[127];
  return CorvelTableData::kLfoRates[i] + (CorvelTableData::kLfoRates[i + 1] - CorvelTableData::kLfoRates[i]) * (p - i);
}

TEST(LfoWave, FreeRatePeriodMatchesTheRateList) {
  for (double position : {0.0, 0.25, 0.5, 0.9, 1.0}) {
    const double inc = CCorvelLfoWave::FreeIncrement(Tables(), static_cast<float>(position));
    const double hz = ListHz(position);
    const int blocks = static_cast<int>(6.0 / hz / kBlockSeconds) + 4;
    const auto out = RunWave(kLfoSine, inc, blocks);
    const double measured = 1.0 / (modsignal::PeriodBlocks(out, 0.0f) * kBlockSeconds);
    EXPECT_NEAR(measured, hz, hz * 0.01) << "position " << position;
  }
}

struct SyncCase {
  int index;
  double beats;  // note length in beats
};

TEST(LfoWave, TempoSyncedPeriodsAt120Bpm) {
  const SyncCase cases[] = {{0, 1.0 / 8}, {1, 1.0 / 6}, {6, 0.5}, {9, 1.0}, {12, 2.0}, {15, 4.0}};
  for (const auto& c : cases) {
    const double inc = CCorvelLfoWave::SyncedIncrement(Tables(), 120.0f, c.index, 0.0f);
    const double seconds = c.beats * 0.5;  // one beat lasts 0.5 s at 120 BPM
    const auto out = RunWave(kLfoSawtooth, inc, static_cast<int>(5 * seconds / kBlockSeconds) + 4);
    EXPECT_NEAR(modsignal::PeriodBlocks(out, 0.0f) * kBlockSeconds, seconds, seconds * 0.01) << c.index;
  }
}

TEST(LfoWave, SyncModulationMovesTowardShorterNotesAndStaysInTheTable) {
  auto at = [](int index, float mod) { return CCorvelLfoWave::SyncedIncrement(Tables(), 120.0f, index, mod); };
  EXPECT_DOUBLE_EQ(at(0, -3.0f), at(3, 0.0f));    // 1/32 moved to 1/16
  EXPECT_DOUBLE_EQ(at(24, 25.0f), at(0, 0.0f));   // a full cord crosses the table
  EXPECT_DOUBLE_EQ(at(10, 0.9f), at(10, 0.0f));   // truncated toward zero
  EXPECT_DOUBLE_EQ(at(10, -0.9f), at(10, 0.0f));
  EXPECT_DOUBLE_EQ(at(0, -1e30f), at(24, 0.0f));  // clamped, no integer overflow
  EXPECT_DOUBLE_EQ(at(0, NAN), at(0, 0.0f));
  EXPECT_DOUBLE_EQ(at(200, 0.0f), at(24, 0.0f));  // a stored index past the table
}

struct StartCase {
  int8_t wave;
  float startOutput;
  float firstBlocks[2];  // outputs after one and two slow steps
};

TEST(LfoWave, StartPhasesAndOutputs) {
  const double inc = 0.01;
  const StartCase cases[] = {
      {kLfoTriangle, 0.0f, {0.01f, 0.02f}},          // starts at 0 and rises
      {kLfoSine, 0.0f, {0.0157f, 0.0314f}},          // 0.5 sin(pi p)
      {kLfoSawtooth, 0.0f, {0.005f, 0.01f}},
      {kLfoSquare, 1.0f, {0.5f, 0.5f}},
      {kLfoPulse25, 1.0f, {0.5f, 0.5f}},             // starts just on the pulse
      {kLfoOctaves, 0.0f, {0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    CCorvelNoise noise(3);
    CCorvelLfoWave w;
    w.Start(c.wave, noise);
    EXPECT_EQ(w.output, c.startOutput) << int(c.wave);
    for (float expected : c.firstBlocks) {
      w.Step(Tables(), inc, noise);
      EXPECT_NEAR(w.output, expected, 2e-3) << int(c.wave);
    }
  }
}

TEST(LfoWave, SineFollowsHalfASineOfThePhase) {
  CCorvelNoise noise(1);
  CCorvelLfoWave w;
  w.Start(kLfoSine, noise);
  for (int b = 0; b < 300; ++b) {
    w.Step(Tables(), 0.0137, noise);
    EXPECT_NEAR(w.output, 0.5 * std::sin(M_PI * w.phase), 1e-3);
  }
}

TEST(LfoWave, StepWavesHoldEqualSharesOfTheCycle) {
  struct Case {
    int8_t wave;
    std::vector<float> steps;
  };
  const Case cases[] = {
      {kLfoOctaves, {0, 1, 0, -1}},
      {kLfoFifthOctave, {0, 7.0f / 12, 1, 7.0f / 12}},
      {kLfoSus4Trip, {0, 5.0f / 12, 7.0f / 12}},
      {kLfoNeener, {0, -2.0f / 12, -5.0f / 12, -2.0f / 12}},
  };
  const int perCycle = 480;
  for (const auto& c : cases) {
    const auto out = RunWave(c.wave, 2.0 / perCycle, perCycle);
    const auto runs = modsignal::RunLengths(out);
    ASSERT_GE(runs.size(), c.steps.size()) << int(c.wave);
    size_t i = 0;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      EXPECT_NEAR(out[i], c.steps[k], 1e-6) << int(c.wave) << " step " << k;
      EXPECT_NEAR(runs[k], perCycle / double(c.steps.size()), 2.0) << int(c.wave) << " step " << k;
      i += runs[k];
    }
  }
}

TEST(LfoWave, EveryWaveStaysInItsRange) {
  for (int wave = CCorvelLfoWave::kFirstWave; wave <= CCorvelLfoWave::kLastWave; ++wave) {
    const bool stepWave = (wave >= kLfoOctaves && wave <= kLfoNeener) || wave == kLfoHemiQuaver;
    // Sine + Noise smooths 0.66 sin + 0.33 noise, so it reaches nearly +-1.
    const float limit = stepWave || wave == kLfoSineNoise ? 1.0f : 0.5f;
    const auto out = RunWave(static_cast<int8_t>(wave), 0.0731, 2000);
    float lo = 0, hi = 0;
    for (float v : out) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_LE(hi, limit + 1e-4f) << wave;
    EXPECT_GE(lo, -limit - 1e-4f) << wave;
    EXPECT_GT(hi - lo, 0.2f) << wave;  // it moves
  }
}

TEST(LfoWave, RandomWaveChangesOnlyWhereThePhaseCrossesZero) {
  CCorvelNoise noise(11);
  CCorvelLfoWave w;
  w.Start(kLfoRandom, noise);
  float last = w.output;
  int changes = 0;
  for (int b = 0; b < 1000; ++b) {
    const float before = w.phase;
    w.Step(Tables(), 0.05, noise);
    const bool crossed = before < 0 && w.phase >= 0;
    if (!crossed) {
      EXPECT_EQ(w.output, last);
    }
    if (w.output != last) ++changes;
    last = w.output;
  }
  EXPECT_GT(changes, 20);  // 25 cycles, nearly every one a new value
}

TEST(LfoWave, PhaseWrapsOncePerBlockEvenWhenTheStepIsLarger) {
  CCorvelNoise noise(1);
  CCorvelLfoWave w;
  w.Start(kLfoSawtooth, noise);
  w.Step(Tables(), 2.5, noise);
  EXPECT_FLOAT_EQ(w.phase, 0.5f);
  w.Step(Tables(), 2.5, noise);
  EXPECT_FLOAT_EQ(w.phase, 1.0f);  // 0.5 + 2.5 - 2: one wrap, still at 1
}

TEST(LfoWave, ClockAlignedPhasesAgreeAcrossStartBlocks) {
  const double inc = CCorvelLfoWave::FreeIncrement(Tables(), 0.6f);
  CCorvelNoise noise(1);
  CCorvelLfoWave early, late;
  early.Start(kLfoTriangle, noise);
  early.AlignToClock(Tables(), 100.0, inc, noise);
  for (int b = 0; b < 357; ++b) early.Step(Tables(), inc, noise);
  late.Start(kLfoTriangle, noise);
  late.AlignToClock(Tables(), 457.0, inc, noise);
  EXPECT_NEAR(early.phase, late.phase, 1e-4);
  EXPECT_NEAR(early.output, late.output, 1e-4);
}

TEST(LfoWave, VariationMovesTheRateWithinRange) {
  CCorvelNoise noise(5);
  EXPECT_EQ(CCorvelLfoWave::VariedRate(0.37f, 0.0f, noise), 0.37f);
  bool moved = false;
  for (int n = 0; n < 200; ++n) {
    const float r = CCorvelLfoWave::VariedRate(0.9f, 1.0f, noise);
    EXPECT_GE(r, 0.0f);
    EXPECT_LE(r, 1.0f);
    moved |= std::fabs(r - 0.9f) > 0.1f;
  }
  EXPECT_TRUE(moved);
}

TEST(LfoWave, StoredWaveBytesOutsideTheWaveListTakeTheNearestWave) {
  const std::pair<int, int> cases[] = {{0, 0}, {15, 15}, {255, -1}, {16, 15}, {127, 15}, {128, -1}, {200, -1}};
  for (auto [stored, wave] : cases) EXPECT_EQ(CCorvelLfoWave::WaveOf(static_cast<uint8_t>(stored)), wave) << stored;
}

}  // namespace

// --- the modulator ---------------------------------------------------------------

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/mod/CorvelRTLFO.h"
#include "model/CorvelModulator.h"

namespace {

struct LfoRig {
  CCorvelMidi midi;
  CCorvelExecution engine{kRate, kBlock, &midi, 0};
  LfoRig() { midi.StoreTempo(120.0f); }

  std::vector<float> Run(CCorvelRTLFO& lfo, int blocks) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      lfo.Tick();
      out.push_back(lfo.output);
      ++engine.blockCounter;
    }
    return out;
  }
};

CCorvelLFO Record(uint8_t shape, float rate) {
  CCorvelLFO r(kModLfo1);
  r.shape = shape;
  r.frequency = rate;
  return r;
}

TEST(RTLfo, PeriodInHzOnTheOutput) {
  LfoRig rig;
  for (float position : {0.1f, 0.5f, 1.0f}) {
    CCorvelRTLFO lfo(&rig.engine, &rig.midi, &rig.engine.Tables());
    const CCorvelLFO r = Record(kLfoSine, position);
    lfo.Configure(&r, 0);
    lfo.Trigger();
    const auto out = rig.Run(lfo, static_cast<int>(8 / ListHz(position) / kBlockSeconds));
    const double hz = 1.0 / (modsignal::PeriodBlocks(out, 0.0f) * kBlockSeconds);
    EXPECT_NEAR(hz, ListHz(position), ListHz(position) * 0.01) << position;
  }
}

TEST(RTLfo, NoteValuePeriodsAt120Bpm) {
  LfoRig rig;
  struct Case {
    uint8_t note;  // 1..25
    double seconds;
  };
  // 1/16 = a quarter beat, 1/8t, 1/4 = one beat, 1/2d = three beats.
  const Case cases[] = {{4, 0.125}, {5, 1.0 / 6}, {10, 0.5}, {15, 1.5}};
  for (const auto& c : cases) {
    CCorvelRTLFO lfo(&rig.engine, &rig.midi, &rig.engine.Tables());
    CCorvelLFO r = Record(kLfoTriangle, 0.5f);
    r.tempoSync = 1;
    r.tempoRate = c.note;
    lfo.Configure(&r, 0);
    lfo.Trigger();
    const auto out = rig.Run(lfo, static_cast<int>(6 * c.seconds / kBlockSeconds));
    EXPECT_NEAR(modsignal::PeriodBlocks(out, 0.0f) * kBlockSeconds, c.seconds, c.seconds * 0.01) << int(c.note);
  }
}

TEST(RTLfo, SquareHoldsOneDuringItsStartDelay) {
  LfoRig rig;
  CCorvelRTLFO lfo(&rig.engine, &rig.midi, &rig.engine.Tables());
  CCorvelLFO r = Record(kLfoSquare, 0.5f);
  r.delay = 20.0f / 127;  // 0.179 s on the delay list
  lfo.Configure(&r, 0);
  lfo.Trigger();
  const auto out = rig.Run(lfo, 200);
  const int delayBlocks = static_cast<int>(0.179 / kBlockSeconds);
  for (int b = 0; b < delayBlocks - 1; ++b) ASSERT_EQ(out[b], 1.0f) << b;
  for (int b = delayBlocks + 2; b < 200; ++b) ASSERT_EQ(std::fabs(out[b]), 0.5f) << b;
}

TEST(RTLfo, FreeRunningVoicesStartedApartAgree) {
  LfoRig rig;
  CCorvelLFO r = Record(kLfoSine, 0.7f);
  r.keySync = 1;  // free run
  CCorvelRTLFO first(&rig.engine, &rig.midi, &rig.engine.Tables());
  CCorvelRTLFO second(&rig.engine, &rig.midi, &rig.engine.Tables());
  rig.engine.blockCounter = 1000;
  first.Configure(&r, 0);
  first.Trigger();
  for (int b = 0; b < 173; ++b) {
    first.Tick();
    ++rig.engine.blockCounter;
  }
  second.Configure(&r, 0);
  second.Trigger();
  for (int b = 0; b < 50; ++b) {
    first.Tick();
    second.Tick();
    ++rig.engine.blockCounter;
    EXPECT_NEAR(first.output, second.output, 1e-3) << b;
  }
}

TEST(RTLfo, FrequencyCordAndRateEditsChangeThePeriod) {
  LfoRig rig;
  CCorvelRTLFO lfo(&rig.engine, &rig.midi, &rig.engine.Tables());
  CCorvelLFO r = Record(kLfoSawtooth, 0.25f);
  r.variation = 0;
  lfo.Configure(&r, 0);
  EXPECT_EQ(lfo.frequencyInput.Read(), 0.25f);  // no variation: exactly the stored rate
  lfo.Trigger();
  // A cord sum of 0.0625 moves the position by 8 x 0.0625 = 0.5.
  CorvelDestinationInput cord;
  ASSERT_TRUE(lfo.frequencyInput.Attach(cord));
  lfo.frequencyInput.SetInput(cord, 0.0625f);
  auto out = rig.Run(lfo, 3000);
  EXPECT_NEAR(1.0 / (modsignal::PeriodBlocks(out, 0.0f) * kBlockSeconds), ListHz(0.75), 0.05);
  lfo.frequencyInput.SetInput(cord, 0.0f);
  r.frequency = 1.0f;
  lfo.ParameterChanged(CCorvelRTLFO::kRateParameter2);
  out = rig.Run(lfo, 1000);
  EXPECT_NEAR(1.0 / (modsignal::PeriodBlocks(out, 0.0f) * kBlockSeconds), ListHz(1.0), 0.2);
}

}  // namespace
