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

// Bus 0's frames of blocks 20..39 of a note on a loud constant sample with
// the master limiter on, its main and aux 1 levels as given and aux 1
// returning into bus 0 behind its own limiter (on or off).
std::vector<float> LimitedMainAndReturn(float main, float aux, bool auxLimiter) {
  RenderRig r(32767);
  r.voice->outputs[0].level = main;
  r.voice->outputs[1].level = aux;
  CCorvelExecution& x = *r.engine->Execution();
  x.SetValueInt(322, 0, -1);  // channel sends on
  x.SetValueInt(629, 0, 0);   // aux 1 returns into bus 0
  bool changed = false;
  x.Reset(&changed);
  x.AttachBank(&r.bank.view);
  x.SetParameterInt(682, 1);
  x.Limiter(1).SetEnabled(auxLimiter);
  r.Send({0x90, 60, 127});
  r.Render(20);  // the start-up glide and the attack
  std::vector<float> out;
  r.Render(20, &out);
  return out;
}

float Peak(const std::vector<float>& v) {
  float peak = 0;
  for (float x : v) peak = std::max(peak, std::fabs(x));
  return peak;
}

// The master limiter sees the channels' mix of bus 0 alone: each aux return
// joins after it, behind the return's own limiter. So the main output is the
// limited dry mix plus the return as its own limiter left it, and a return
// that limiter does not touch is not lowered by a loud dry mix, nor does it
// push a quiet one into the master limiter.
TEST(BlockRender, AuxReturnsJoinBusZeroAfterTheMasterLimiter) {
  struct Case {
    const char* name;
    float main, aux;
    bool auxLimiter;
    float peak;  // of the sum; 0: limited below 0.64
  };
  // A level of 1 peaks at 0.7071 through the centre of the pan law.
  const Case cases[] = {
      {"loud main alone", 1, 0, true, 0},
      {"loud return, its own limiter off", 0, 1, false, 0.7071f},
      {"loud return, its own limiter on", 0, 1, true, 0},
      {"loud main and a quiet return", 1, 0.5f, true, 0},
      {"quiet main and quiet return summing past the threshold", 0.5f, 0.8f, true, 0.9192f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> both = LimitedMainAndReturn(c.main, c.aux, c.auxLimiter);
    const std::vector<float> dry = LimitedMainAndReturn(c.main, 0, c.auxLimiter);
    const std::vector<float> wet = LimitedMainAndReturn(0, c.aux, c.auxLimiter);
    ASSERT_EQ(both.size(), dry.size());
    ASSERT_EQ(both.size(), wet.size());
    for (size_t i = 0; i < both.size(); ++i) ASSERT_NEAR(both[i], dry[i] + wet[i], 1e-6f) << "frame " << i / 2;
    if (c.peak == 0) {
      EXPECT_LT(Peak(c.main > 0 ? dry : wet), 0.64f);
    } else {
      EXPECT_NEAR(Peak(both), c.peak, 0.01f);
    }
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
