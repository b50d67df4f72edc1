#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RenderRig.h"

namespace {

double Db(double ratio) { return 20 * std::log10(ratio); }

TEST(VoiceRender, HeldNoteSoundsAtTheSampleLevel) {
  RenderRig r;
  r.Send({0x90, 60, 127});
  r.Render(8);  // attack and the start-up glide
  const double left = r.LevelDb(0), right = r.LevelDb(1);
  EXPECT_NEAR(left, right, 0.01);
  // 0.5 full scale through the centre of an equal-power pan law (-3 dB).
  EXPECT_NEAR(left, Db(0.5) - 3.01, 0.1);
}

TEST(VoiceRender, ChannelVolumeAndMasterVolumeLaws) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> message;  // empty: master volume instead
    float masterDb;
    double expectedDb;
  };
  const Case cases[] = {
      {"volume 64 of 127", {0xB0, 7, 64}, 0, 2 * Db(64.0 / 127)},
      {"expression 32 of 127", {0xB0, 11, 32}, 0, 2 * Db(32.0 / 127)},
      {"master -6 dB", {}, -6, -6},
      {"master -20 dB", {}, -20, -20},
  };
  for (const Case& c : cases) {
    RenderRig r;
    r.Send({0x90, 60, 127});
    r.Render(8);
    const double before = r.LevelDb(0);
    if (c.message.size())
      r.Send(c.message);
    else
      r.engine->Execution()->SetParameter(681, c.masterDb);
    r.Render(40);  // the lags settle
    EXPECT_NEAR(r.LevelDb(0) - before, c.expectedDb, 0.1) << c.name;
  }
}

TEST(VoiceRender, PanLaw) {
  struct Case {
    uint8_t cc10;
    double leftDb, rightDb;  // relative to the centre
  };
  // Equal power: hard left keeps both inputs on the left at full gain (+3 dB
  // over the centre), the right falls silent.
  for (const Case c : {Case{0, 3.01, -200}, {127, -200, 3.01}}) {
    RenderRig r;
    r.Send({0x90, 60, 127});
    r.Render(8);
    const double centre = r.LevelDb(0);
    r.Send({0xB0, 10, c.cc10});
    r.Render(40);
    const double l = r.LevelDb(0) - centre, rt = r.LevelDb(1) - centre;
    if (c.leftDb < -100) EXPECT_LT(l, -60) << int(c.cc10);
    else EXPECT_NEAR(l, c.leftDb, 0.1) << int(c.cc10);
    if (c.rightDb < -100) EXPECT_LT(rt, -60) << int(c.cc10);
    else EXPECT_NEAR(rt, c.rightDb, 0.1) << int(c.cc10);
  }
}

TEST(VoiceRender, NoteOffEndsInSilenceAfterTheRelease) {
  RenderRig r;
  CCorvelEnvelope* amp = r.voice->GetEnvelope(0);
  ASSERT_NE(amp, nullptr);
  const double release = amp->SegmentSeconds(4);
  ASSERT_GT(release, 0.01);
  r.Send({0x90, 60, 127});
  r.Render(8);
  r.Send({0x80, 60, 64});
  std::vector<float> out;
  const int blocks = static_cast<int>(release * 44100 / RenderRig::kBlock) + 8;
  r.Render(blocks, &out);
  int lastSound = -1;
  for (size_t i = 0; i < out.size(); ++i)
    if (std::fabs(out[i]) > 1e-6f) lastSound = static_cast<int>(i / 2);
  const double seconds = lastSound / 44100.0;
  EXPECT_GT(seconds, 2.0 * RenderRig::kBlock / 44100);  // a release, not a cut
  EXPECT_LT(seconds, release + 2.0 * RenderRig::kBlock / 44100);
  EXPECT_EQ(r.engine->Execution()->FreeVoices().GetCount(), CCorvelExecution::kVoices);
  EXPECT_EQ(r.engine->Execution()->FreeZonePlayers().GetCount(), CCorvelExecution::kVoices);
}

TEST(VoiceRender, StartOffsetShiftsTheSoundExactly) {
  // The same note at frame 0 and at frame 37: the second is the first delayed
  // by 37 frames, across the block boundary and after the note ends.
  std::vector<float> a, b;
  for (int offset : {0, 37}) {
    RenderRig r;
    r.Send({0x90, 60, 127}, offset);
    r.Render(4, offset ? &b : &a);
    r.Send({0x80, 60, 64}, 0);
    r.Render(60, offset ? &b : &a);
  }
  ASSERT_EQ(a.size(), b.size());
  for (int f = 0; f < 37; ++f) ASSERT_EQ(b[2 * f], 0.0f) << f;
  // The note-off lands at a block start in both, so compare the first blocks.
  for (int f = 0; f + 37 < 4 * RenderRig::kBlock; ++f) ASSERT_NEAR(b[2 * (f + 37)], a[2 * f], 1e-6f) << f;
}

TEST(VoiceRender, RendersAreDeterministic) {
  std::vector<float> out[2];
  for (auto& o : out) {
    RenderRig r;
    for (int k : {48, 55, 60, 64, 67}) r.Send({0x90, uint8_t(k), uint8_t(40 + k)});
    r.Render(20, &o);
    r.Send({0xB0, 10, 20});
    r.Send({0x80, 60, 64});
    r.Render(40, &o);
  }
  EXPECT_EQ(out[0], out[1]);
}

// The master limiter is the last stage of the main output: what the aux
// returns add to bus 0 passes through it too, so a loud note and its loud
// return together stay below full scale. A return to another output pair
// is not the master limiter's (only its own, off here).
TEST(BlockRender, TheMasterLimiterGuardsBusZeroWithItsAuxReturns) {
  struct Case {
    const char* name;
    float main, aux;
    int auxBus;    // where aux 1 returns
    int measured;  // the output bus whose peak is measured
    bool limited;
  };
  const Case cases[] = {
      {"main", 1, 0, 0, 0, true},
      {"aux return into the main output", 0, 1, 0, 0, true},
      {"main and its aux return summed", 1, 1, 0, 0, true},
      {"aux return into the second output pair", 0, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderRig r(32767);
    r.voice->outputs[0].level = c.main;
    r.voice->outputs[1].level = c.aux;
    CCorvelExecution& x = *r.engine->Execution();
    x.SetValueInt(322, 0, -1);  // channel sends on
    x.SetValueInt(629, 0, c.auxBus);
    bool changed = false;
    x.Reset(&changed);
    x.AttachBank(&r.bank.view);
    x.SetParameterInt(682, 1);
    x.Limiter(1).SetEnabled(false);  // aux 1's own limiter off: only bus 0's remains
    r.Send({0x90, 60, 127});
    float peak = 0;
    for (int block = 0; block < 40; ++block) {
      r.Render(1);
      if (block < 20) continue;  // the start-up glide and the attack
      const CCorvelBuffer* b = x.OutputBus(c.measured);
      ASSERT_NE(b, nullptr);
      for (int i = 0; i < 2 * b->frames; ++i) peak = std::max(peak, std::fabs(b->data[i]));
    }
    if (c.limited)
      EXPECT_LT(peak, 0.64f);
    else
      EXPECT_NEAR(peak, 0.7071f, 0.01f);
  }
}

TEST(BlockRender, PausedBlockClearsAndGlidesOnly) {
  RenderRig r;
  r.Send({0x90, 60, 127});
  r.Render(8);
  CCorvelExecution& x = *r.engine->Execution();
  const int blocks = x.blockCounter;
  x.SetParameter(681, -12);
  x.Pause();
  const float glide = x.GlideCurrent();
  r.Render(1);
  EXPECT_EQ(x.blockCounter, blocks);
  EXPECT_LT(x.GlideCurrent(), glide);
  const CCorvelBuffer* b = x.OutputBus(0);
  for (int i = 0; i < 2 * RenderRig::kBlock; ++i) ASSERT_EQ(b->data[i], 0.0f);
  x.Resume();
}

}  // namespace

namespace {

TEST(BlockRender, ChangesFromTheInterfaceKeepAnOuterPause) {
  RenderRig r;
  CCorvelExecution& x = *r.engine->Execution();
  x.Pause();  // the quiesce guard
  r.engine->SetValue(321, 0, CorvelValue::Int(1));  // a program change
  EXPECT_TRUE(x.Paused());
  const int blocks = x.blockCounter;
  r.Render(1);
  EXPECT_EQ(x.blockCounter, blocks);
  x.Resume();
  EXPECT_FALSE(x.Paused());
  r.Render(1);
  EXPECT_EQ(x.blockCounter, blocks + 1);
  EXPECT_EQ(x.Channel(0).program, 1);
}

TEST(VoiceRender, ChannelVolumeChangeRampsFromTheNextBlockWithoutSteps) {
  constexpr int kBlock = RenderRig::kBlock;
  // The level a note settles at with the new volume from its start.
  float settled;
  {
    RenderRig r;
    r.Send({0xB0, 7, 30});
    r.Send({0x90, 60, 100});
    std::vector<float> out;
    r.Render(200, &out);
    settled = out[out.size() - 2];
  }
  RenderRig r;
  r.Send({0x90, 60, 100});
  std::vector<float> out;
  r.Render(20, &out);
  const float before = out[out.size() - 2];
  ASSERT_GT(before, 2 * settled);
  const size_t from = out.size();
  r.Send({0xB0, 7, 30});
  r.Render(200, &out);
  // A constant sample: the output is the gain. The first block already moves.
  EXPECT_LT(out[from + 2 * (kBlock - 1)], before - 0.01f * before);
  EXPECT_NEAR(out[from], before, 0.01f * before);
  // Within each block a straight line, and each block goes on from the last
  // without a step.
  float lastSlope = 0;
  for (size_t b = from; b + 2 * kBlock <= out.size(); b += 2 * kBlock) {
    const float first = out[b];
    const float slope = (out[b + 2 * (kBlock - 1)] - first) / (kBlock - 1);
    EXPECT_LE(std::fabs(first - out[b - 2]), 2 * std::max(std::fabs(slope), std::fabs(lastSlope)) + 1e-6f)
        << "block " << (b - from) / (2 * kBlock);
    lastSlope = slope;
    for (int f = 0; f < kBlock; ++f)
      ASSERT_NEAR(out[b + 2 * f], first + slope * f, 1e-5f) << "block " << (b - from) / (2 * kBlock) << " frame " << f;
  }
  EXPECT_NEAR(out[out.size() - 2], settled, 1e-3f);
}

}  // namespace
