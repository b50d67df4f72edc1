// The engine's insert-effect change, its filter display response, and the
// engine-wide parameters sent through the engine object.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderRig.h"
#include "engine/filter/CorvelRTFilter.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelMidi.h"

namespace {

// An effect that leaves the signal alone: it only marks a slot as holding one.
class MarkerEffect : public CCorvelRTEffect {
 public:
  void Process(CCorvelBuffer*) override {}
  void Freeze() override {}
  void Reset() override {}
};

struct FadeStep {
  int state;
  float gain;
  bool path;
  bool hasEffect;
};

// Steps one channel's change until it is steady again (at most `limit` blocks).
std::vector<FadeStep> RunChange(CCorvelExecution& x, int channel, int limit = 2000) {
  std::vector<FadeStep> steps;
  for (int i = 0; i < limit; ++i) {
    const bool path = x.StepInsertState(channel);
    x.StepInsertFade(channel);
    const CorvelChannel& c = x.Channel(channel);
    steps.push_back({c.fadeState, c.fadeGain, path, x.InsertSlot(channel, 0).HasEffect()});
    if (c.fadeState == 6) break;
  }
  return steps;
}

std::string StateRuns(const std::vector<FadeStep>& steps) {
  std::string s;
  for (size_t i = 0; i < steps.size(); ++i)
    if (i == 0 || steps[i].state != steps[i - 1].state) s += std::to_string(steps[i].state);
  return s;
}

TEST(InsertChange, FadesOutWaitsSwapsWaitsFadesInAndHolds) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  ASSERT_TRUE(x.Valid());
  const CCorvelEnvelopeTable& env = *x.Tables().envelope;
  // The table positions 0.01953125, 0.01171875 and 0.015625 of 256 entries.
  const double out = env.data[5], wait = env.data[3], in = env.data[4];

  // Channel 7 has effect A and the loader has built its removal.
  CCorvelRTEffectSlot& a = x.InsertSlot(7, 0);
  a.effect = new MarkerEffect;
  EXPECT_TRUE(x.StepInsertState(7));  // an effect in use keeps the insert path
  a.swapRequested = true;
  const std::vector<FadeStep> steps = RunChange(x, 7);
  ASSERT_EQ(StateRuns(steps), "4580126");

  struct Phase {
    int state;
    double perBlock;  // position step per block
  } phases[] = {{4, out}, {5, wait}, {0, wait}, {1, in}, {2, in}};
  for (const Phase& p : phases) {
    int blocks = 0;
    for (const FadeStep& s : steps) blocks += s.state == p.state;
    // Each phase lasts about one full position sweep.
    EXPECT_NEAR(blocks, 1.0 / p.perBlock, 1.5) << "state " << p.state;
  }
  float previous = 1;
  for (size_t i = 0; i < steps.size(); ++i) {
    const FadeStep& s = steps[i];
    EXPECT_TRUE(s.path) << i;
    switch (s.state) {
      case 4:
        EXPECT_NEAR(previous - s.gain, out, 1e-5) << i;
        break;
      case 5:
      case 8:
      case 0:
        EXPECT_EQ(s.gain, 0.0f) << i;
        break;
      case 1:
        // The fade in starts from 0 in the block that enters it.
        if (steps[i - 1].state == 1) EXPECT_NEAR(s.gain - previous, in, 1e-5) << i;
        else EXPECT_EQ(s.gain, 0.0f) << i;
        break;
      default:
        EXPECT_EQ(s.gain, 1.0f) << i;
    }
    previous = s.gain;
    // The effect leaves exactly when the channel is silent: the first block of state 0.
    const bool swapped = i > 0 && steps[i - 1].state == 8;
    if (swapped) EXPECT_FALSE(s.hasEffect);
    if (s.state == 4 || s.state == 5 || s.state == 8) EXPECT_TRUE(s.hasEffect) << i;
  }
  EXPECT_FALSE(a.swapRequested.load());
  // Steady with no effect left: the insert path is off again.
  EXPECT_FALSE(x.StepInsertState(7));
  x.StepInsertFade(7);
  EXPECT_EQ(x.Channel(7).fadeGain, 1.0f);
  // Other channels never left their steady state.
  EXPECT_EQ(x.Channel(6).fadeState, 6);
}

TEST(InsertChange, BypassWordDecidesTheSteadyInsertPath) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  struct Case {
    bool hasEffect;
    uint32_t bypass;
    bool path;
  } cases[] = {{false, 0, false}, {true, 0, true}, {true, 1, false}, {true, 2, false}};
  MarkerEffect effect;
  for (const Case& c : cases) {
    CCorvelRTEffectSlot& b = x.InsertSlot(2, 1);
    b.effect = c.hasEffect ? &effect : nullptr;
    b.bypass = c.bypass;
    EXPECT_EQ(x.StepInsertState(2), c.path) << c.hasEffect << " " << c.bypass;
  }
  x.InsertSlot(2, 1).effect = nullptr;  // the slot does not own the stack effect
}

// A change right after the previous one has settled still fades out over the
// whole fade time rather than dropping to silence in one block.
TEST(InsertChange, BackToBackChangesFadeOutFully) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  x.InsertSlot(0, 0).swapRequested = true;
  ASSERT_EQ(StateRuns(RunChange(x, 0)), "4580126");
  x.InsertSlot(0, 1).swapRequested = true;
  const std::vector<FadeStep> again = RunChange(x, 0);
  ASSERT_EQ(again.front().state, 4);
  EXPECT_GT(again.front().gain, 0.5f);
}

// The voices keep sounding through the bypass bus while the effect path is
// faded out, swapped and faded back in.
TEST(InsertChange, VoicesKeepSoundingThroughTheChange) {
  RenderRig r;
  r.Send({0x90, 60, 127});
  r.Render(8);
  const double steady = r.LevelDb(0, 8);
  r.engine->Execution()->InsertSlot(0, 0).swapRequested = true;
  double lowest = 0;
  bool sawSilentPath = false;
  for (int block = 0; block < 400; ++block) {
    const double level = r.LevelDb(0, 1) - steady;
    const CorvelChannel& c = r.engine->Execution()->Channel(0);
    const int state = c.fadeState;
    lowest = std::min(lowest, level);
    if (c.fadePrevGain == 0 && c.fadeGain == 0) {
      // Effect path at 0: the whole signal is the dry one.
      EXPECT_NEAR(level, 0.0, 0.1) << "block " << block << " state " << state;
      sawSilentPath = true;
    }
    if (state == 6) break;
  }
  EXPECT_TRUE(sawSilentPath);
  EXPECT_GT(lowest, -3.0);
  EXPECT_NEAR(r.LevelDb(0, 8) - steady, 0.0, 0.05);
}

struct Response {
  std::vector<float> f = std::vector<float>(CCorvelRTFilter::kResponsePoints);
  std::vector<float> l = std::vector<float>(CCorvelRTFilter::kResponsePoints);
  double At(double hz) const {
    size_t i = 0;
    while (i + 1 < f.size() && f[i] < hz) ++i;
    return l[i];
  }
};

TEST(FilterDisplay, ResponseOfTheSettingsWithTheChannelsOverride) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  CorvelVoiceFilterBlock lowPass;
  lowPass.type = 1;
  lowPass.frequency = 0.5f;
  lowPass.resonance = 0.0f;

  Response plain;
  x.ComputeFilterResponse(lowPass, plain.f.data(), plain.l.data(), 3);
  EXPECT_NEAR(plain.f.front(), 20.0f, 0.01f);
  EXPECT_NEAR(plain.f.back(), 20000.0f, 10.0f);
  // Flat at the bottom, then falling ever further above the corner.
  EXPECT_NEAR(plain.At(40), plain.l[0], 0.5);
  size_t corner = 0;
  while (corner < plain.l.size() && plain.l[corner] > plain.l[0] - 3) ++corner;
  ASSERT_LT(corner, plain.l.size());
  const double fc = plain.f[corner];
  EXPECT_LT(plain.At(2 * fc), plain.l[corner] - 6);
  EXPECT_LT(plain.At(4 * fc), plain.At(2 * fc) - 6);

  // Channel 3 forced to a high-pass type: the low end now lies far below the top.
  x.SetValueInt(551, 3, 8);
  Response forced;
  x.ComputeFilterResponse(lowPass, forced.f.data(), forced.l.data(), 3);
  EXPECT_LT(forced.At(40), forced.At(15000) - 20);
  // Another channel and a channel outside the range keep the settings' own type.
  for (int channel : {4, -1, 64}) {
    Response own;
    x.ComputeFilterResponse(lowPass, own.f.data(), own.l.data(), channel);
    EXPECT_EQ(own.l, plain.l) << channel;
  }
  // "No Filter" is flat.
  CorvelVoiceFilterBlock none;
  Response flat;
  x.ComputeFilterResponse(none, flat.f.data(), flat.l.data(), 4);
  for (float level : flat.l) ASSERT_EQ(level, 0.0f);
}

// Engine-wide settings sent as parameter values through the engine object,
// as the document sends them.
TEST(EngineParameters, MasterVolumeThroughSetValueIsMeasuredOnTheRender) {
  struct Case {
    CorvelValue value;
    double db;
  } cases[] = {{CorvelValue::Float(-6.5f), -6.5}, {CorvelValue::Double(-12.25), -12.25},
               {CorvelValue::Int(-3), -3.0}, {CorvelValue::Float(0.0f), 0.0}};
  for (const Case& c : cases) {
    RenderRig r;
    r.Send({0x90, 60, 127});
    r.Render(8);
    const double before = r.LevelDb(0);
    r.engine->SetValue(681, 0, c.value);
    r.Render(60);  // the master glide and the voices' lags settle
    EXPECT_NEAR(r.LevelDb(0) - before, c.db, 0.1) << c.db;
  }
}

TEST(EngineParameters, EngineWideValuesThroughSetValue) {
  CCorvelEngine e(44100, 128, 0);
  CCorvelExecution& x = *e.Execution();
  e.SetValue(183, 0, CorvelValue::Float(-25));
  EXPECT_FLOAT_EQ(x.MasterTuning(), -0.25f);
  e.SetValue(184, 0, CorvelValue::Int(-7));
  EXPECT_EQ(x.MasterTranspose(), -7);
  e.SetValue(683, 0, CorvelValue::Int(20));
  EXPECT_EQ(x.Limiter(0).ReleaseSetting(), 20);
  EXPECT_EQ(x.Limiter(3).ReleaseSetting(), 20);
}

}  // namespace
