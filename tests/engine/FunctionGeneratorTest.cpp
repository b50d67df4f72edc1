#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/mod/CorvelStepSequence.h"

namespace {

struct Steps {
  float values[CCorvelStepSequence::kSteps] = {};
  uint8_t flags[CCorvelStepSequence::kSteps] = {};
  Steps() {
    for (int i = 0; i < CCorvelStepSequence::kSteps; ++i) values[i] = i * 0.01f;
  }
};

// The steps visited in order; -1 where a one-shot ends.
std::vector<int> Walk(CCorvelStepSequence& s, int blocks, double inc, float direction = 0) {
  CCorvelNoise noise(9);
  std::vector<int> seen{s.step};
  for (int n = 0; n < blocks && !s.Finished(); ++n) {
    const int before = s.step;
    s.Advance(inc, 0, direction, noise);
    if (s.Finished()) seen.push_back(-1);
    else if (s.step != before || s.triggerOutput != 0) seen.push_back(s.step);
  }
  return seen;
}

CCorvelStepSequence Started(const Steps& st, int length, int direction, float directionMod = 0, int mode = 0) {
  CCorvelStepSequence s;
  s.Configure(st.values, st.flags, length, direction, mode, false);
  CCorvelNoise noise(9);
  s.Begin(0);
  s.Finish(directionMod, noise);
  return s;
}

TEST(StepSequence, DirectionsVisitTheStepsInTheirOrder) {
  struct Case {
    int direction;
    std::vector<int> visits;
  };
  const Case cases[] = {
      {kStepForward, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
      {kStepBackward, {3, 2, 1, 0, 3, 2, 1, 0, 3}},
      {kStepPendulum, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
      {kStepOneShot, {0, 1, 2, 3, -1}},
  };
  Steps st;
  for (auto& f : st.flags) f = 1;  // every step announces itself
  for (const auto& c : cases) {
    auto s = Started(st, 3, c.direction);
    auto seen = Walk(s, (static_cast<int>(c.visits.size()) - 1) * 5 + 2, 0.4);
    EXPECT_EQ(seen, c.visits) << "direction " << c.direction;
  }
}

TEST(StepSequence, OutputIsTheStoredValueOfTheStepItShows) {
  Steps st;
  auto s = Started(st, 7, kStepForward);
  CCorvelNoise noise(1);
  EXPECT_FLOAT_EQ(s.output, 0.0f);
  std::vector<float> out;
  for (int n = 0; n < 40; ++n) {
    s.Advance(0.5, 0, 0, noise);  // four blocks per step
    out.push_back(s.output);
  }
  // The output shows the step before this block's advance.
  EXPECT_FLOAT_EQ(out[3], 0.00f);
  EXPECT_FLOAT_EQ(out[4], 0.01f);
  EXPECT_FLOAT_EQ(out[31], 0.07f);
  EXPECT_FLOAT_EQ(out[32], 0.00f);
}

TEST(StepSequence, TriggerIsOneBlockAndGateHoldsTheStep) {
  Steps st;
  st.flags[1] = st.flags[2] = 1;
  auto s = Started(st, 3, kStepForward);
  CCorvelNoise noise(1);
  std::vector<float> trig, gate;
  for (int n = 0; n < 16; ++n) {
    s.Advance(0.5, 0, 0, noise);
    trig.push_back(s.triggerOutput);
    gate.push_back(s.gateOutput);
  }
  const std::vector<float> expectTrig{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<float> expectGate{0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(trig, expectTrig);
  EXPECT_EQ(gate, expectGate);
}

TEST(StepSequence, SmoothGlidesHalfwayToTheNextStep) {
  Steps st;
  st.values[0] = 0.2f;
  st.values[1] = 0.6f;
  CCorvelStepSequence s;
  s.Configure(st.values, st.flags, 3, kStepForward, 0, true);
  CCorvelNoise noise(1);
  s.Begin(0);
  s.Finish(0, noise);
  s.Advance(1.0, 0, 0, noise);  // shows phase -1
  EXPECT_FLOAT_EQ(s.output, 0.2f);
  s.Advance(1.0, 0, 0, noise);  // shows phase 0: halfway
  EXPECT_FLOAT_EQ(s.output, 0.4f);
}

TEST(StepSequence, NegativeDirectionInputRunsBackwardAndStartsAtTheEnd) {
  Steps st;
  auto s = Started(st, 3, kStepForward, -0.5f);
  EXPECT_EQ(s.step, 3);
  for (auto& f : st.flags) f = 1;
  EXPECT_EQ(Walk(s, 12, 2.0 / 3, -0.5f), (std::vector<int>{3, 2, 1, 0, 3}));
  auto free = Started(st, 3, kStepForward, -0.5f, kStepStartFreeRun);
  EXPECT_EQ(free.step, 0);  // a free-running one keeps its clock position
}

TEST(StepSequence, LengthModulationStaysWithinTheStoredSteps) {
  Steps st;
  CCorvelStepSequence s;
  s.Configure(st.values, st.flags, 3, kStepForward, 0, false);
  const std::pair<float, int> cases[] = {{0.0f, 3}, {1.0f, 63}, {-1.0f, 0}, {0.03f, 4}, {-0.03f, 2}, {1e30f, 63}, {NAN, 3}};
  for (auto [mod, last] : cases) EXPECT_EQ(s.UpdateLastStep(mod), last) << mod;
}

TEST(StepSequence, StoredLengthDirectionAndModeOutsideTheirRangeAreLimited) {
  Steps st;
  CCorvelStepSequence s;
  s.Configure(st.values, st.flags, 1000, 77, -4, false);
  EXPECT_EQ(s.length, 63);
  EXPECT_EQ(s.direction, kStepOneShot);
  EXPECT_EQ(s.startMode, kStepStartKey);
  CCorvelNoise noise(1);
  s.Begin(0);
  s.Finish(0, noise);
  // A one-shot over the longest sequence ends at step 63 without reading past it.
  int last = 0;
  for (int n = 0; n < 200 && !s.Finished(); ++n) {
    s.Advance(1.0, 0, 0, noise);
    if (!s.Finished()) last = s.step;
  }
  EXPECT_TRUE(s.Finished());
  EXPECT_EQ(last, 63);
  EXPECT_FLOAT_EQ(s.output, st.values[63]);
  EXPECT_EQ(s.gateOutput, 0.0f);
}

TEST(StepSequence, ClockPositionLandsWhereARunningSequenceWouldBe) {
  Steps st;
  for (int direction : {kStepForward, kStepBackward, kStepPendulum}) {
   for (int blocks : {5, 77, 133, 200}) {
    auto running = Started(st, 5, direction);
    CCorvelNoise noise(1);
    const double inc = 0.3;
    for (int n = 0; n < blocks; ++n) running.Advance(inc, 0, 0, noise);
    CCorvelStepSequence placed;
    placed.Configure(st.values, st.flags, 5, direction, kStepStartFreeRun, false);
    placed.Begin(0);
    ASSERT_TRUE(placed.UsesClock(false));
    placed.SetPosition(blocks * inc);
    EXPECT_EQ(placed.step, running.step) << direction << " after " << blocks;
    EXPECT_NEAR(placed.phase, running.phase, 1e-4) << direction;
    if (direction == kStepPendulum) {
      EXPECT_EQ(placed.pendulumUp, running.pendulumUp) << blocks;
      EXPECT_EQ(placed.movingForward, running.movingForward) << blocks;
    }
   }
  }
}

TEST(StepSequence, ClockStartOnlyWhereItMeansSomething) {
  Steps st;
  struct Case {
    int length, direction, mode;
    bool held, uses;
  };
  const Case cases[] = {
      {3, kStepForward, kStepStartFreeRun, false, true},  {3, kStepForward, kStepStartChannel, true, true},
      {3, kStepForward, kStepStartChannel, false, false}, {3, kStepForward, kStepStartKey, true, false},
      {0, kStepForward, kStepStartFreeRun, false, false}, {3, kStepOneShot, kStepStartFreeRun, false, false},
  };
  for (const auto& c : cases) {
    CCorvelStepSequence s;
    s.Configure(st.values, st.flags, c.length, c.direction, c.mode, false);
    s.Begin(0);
    EXPECT_EQ(s.UsesClock(c.held), c.uses) << c.length << " " << c.direction << " " << c.mode;
  }
}

TEST(StepSequence, RandomAndBrownianStayOnTheSequence) {
  Steps st;
  for (int direction : {kStepRandom, kStepBrownian}) {
    auto s = Started(st, 9, direction);
    CCorvelNoise noise(123);
    int forward = 0, moves = 0;
    for (int n = 0; n < 3000; ++n) {
      const int before = s.step;
      s.Advance(1.0, 0, 0, noise);
      ASSERT_GE(s.step, 0);
      ASSERT_LE(s.step, 9);
      if (s.step != before) {
        ++moves;
        forward += s.step == (before + 1) % 10;
      }
    }
    EXPECT_GT(moves, 1000) << direction;
    if (direction == kStepBrownian) {
      EXPECT_NEAR(double(forward) / moves, 0.9, 0.04);
    }
  }
}

TEST(StepSequence, OneStepSequenceAlwaysShowsItsValue) {
  Steps st;
  st.values[0] = 0.75f;
  auto s = Started(st, 0, kStepPendulum);
  CCorvelNoise noise(1);
  for (int n = 0; n < 50; ++n) {
    s.Advance(0.7, 0, 0, noise);
    EXPECT_EQ(s.step, 0);
    EXPECT_FLOAT_EQ(s.output, 0.75f);
  }
}

}  // namespace

// --- the modulator ---------------------------------------------------------------

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/mod/CorvelRTFuncGen.h"
#include "model/CorvelModulator.h"

namespace {

TEST(RTFuncGen, FreeRunningGeneratorsStartedApartShowTheSameStep) {
  CCorvelMidi midi;
  CCorvelExecution engine(44100, 128, &midi, 0);
  CCorvelFuncGen r(kModFuncGen1);
  r.length = 7;
  r.sync = kStepStartFreeRun;
  r.rate = 0.4f;
  for (int i = 0; i < 8; ++i) r.stepValues[i] = i / 8.0f;
  CCorvelRTFuncGen a(&engine, &midi, &engine.Tables()), b(&engine, &midi, &engine.Tables());
  engine.blockCounter = 500;
  a.Configure(&r, 0, 0);
  a.Trigger();
  for (int n = 0; n < 321; ++n, ++engine.blockCounter) a.Tick();
  b.Configure(&r, 0, 0);
  b.Trigger();
  for (int n = 0; n < 200; ++n, ++engine.blockCounter) {
    a.Tick();
    b.Tick();
    ASSERT_EQ(a.sequence.step, b.sequence.step) << n;
    ASSERT_EQ(a.output, b.output) << n;
  }
}

TEST(RTFuncGen, TempoSyncedStepsLastTheirNoteAt120Bpm) {
  CCorvelMidi midi;
  midi.StoreTempo(120.0f);
  CCorvelExecution engine(44100, 128, &midi, 0);
  CCorvelFuncGen r(kModFuncGen1);
  r.tempoSync = 1;
  r.tempoRate = 9;  // a quarter note: 0.5 s per step
  r.length = 3;
  for (int i = 0; i < 4; ++i) r.stepTriggers[i] = 1;
  CCorvelRTFuncGen g(&engine, &midi, &engine.Tables());
  g.Configure(&r, 0, 0);
  g.Trigger();
  std::vector<int> at;
  for (int n = 0; n < 1000; ++n) {
    g.Tick();
    if (*g.TriggerOutput() == 1.0f) at.push_back(n);
  }
  ASSERT_GE(at.size(), 4u);
  const double blocksPerStep = 0.5 / (128.0 / 44100);
  for (size_t k = 1; k < at.size(); ++k) EXPECT_NEAR(at[k] - at[k - 1], blocksPerStep, 1.0);
  // A retrigger through the trigger input restarts at step 0.
  CorvelDestinationInput cord;
  ASSERT_TRUE(g.triggerInput.Attach(cord));
  g.triggerInput.SetInput(cord, 1.0f);
  g.Tick();
  EXPECT_EQ(g.sequence.step, 0);
}

}  // namespace
