// Zone players: pan law, fades, ramps into the voice bus and the lists.
#include <gtest/gtest.h>

#include <cmath>

#include "OscillatorRig.h"
#include "engine/core/CorvelCreator.h"
#include "engine/base/CorvelTables.h"
#include "engine/voice/CorvelRTSampleZone.h"

using namespace osctest;

namespace {

struct ZoneRig {
  UCorvelPCCreator factory{kRate, kBlock, Tables()};
  UCvRTOscillatorCreator creator{Tables().get()};
  CCorvelRTSampleZone player{factory, &creator};
  CCorvelSampleZone zone{false};
  CCorvelOscillator block;
};

TEST(ZonePlayer, PanLawKeepsCentreAndFoldsHardRight) {
  auto stereo = MakeSample(1000, 2, true, [](int, int) { return 0.5; });
  auto mono = MakeSample(1000, 2, false, [](int, int) { return 0.5; });
  for (bool db : {false, true}) {
    ZoneRig r;
    r.player.Setup(&r.zone, &r.block, stereo.get(), 60, 1.0f, db, false);
    float ll, rr, lr, rl;
    r.player.ComputeGains(1.0f, 0.5f, 1.0f, &ll, &rr, &lr, &rl);
    EXPECT_FLOAT_EQ(ll, rr);
    EXPECT_EQ(lr, 0.0f);
    EXPECT_EQ(rl, 0.0f);
    r.player.ComputeGains(1.0f, 1.0f, 1.0f, &ll, &rr, &lr, &rl);  // hard right
    EXPECT_NEAR(rr, lr, 1e-6);
    EXPECT_NEAR(ll, 0, 1e-3);
    r.player.ComputeGains(1.0f, 0.5f, 0.5f, &ll, &rr, &lr, &rl);  // narrowed
    EXPECT_GT(lr, 0.0f);
    EXPECT_FLOAT_EQ(lr, rl);

    ZoneRig m;
    m.player.Setup(&m.zone, &m.block, mono.get(), 60, 1.0f, db, false);
    m.player.ComputeGains(1.0f, 0.5f, 0.2f, &ll, &rr, &lr, &rl);  // width plays no part
    EXPECT_FLOAT_EQ(ll, rr);
    EXPECT_EQ(lr + rl, 0.0f);
    m.player.ComputeGains(1.0f, 0.0f, 1.0f, &ll, &rr, &lr, &rl);  // hard left
    EXPECT_GT(ll, 0.9f);
    EXPECT_LT(rr, 1e-3f);
  }
}

// A player carried from block to block gives the shares a fresh player gives
// for the same inputs, whatever changed since its last block: the voice's
// gain, pan or width, the zone's pan, or the sample it plays.
TEST(ZonePlayer, GainsFollowEveryChangeOfTheirInputs) {
  auto stereo = MakeSample(1000, 2, true, [](int, int) { return 0.5; });
  auto mono = MakeSample(1000, 2, false, [](int, int) { return 0.5; });
  struct Step {
    float gain, pan, width, zonePan;
    bool stereo;
  };
  const Step steps[] = {{1.0f, 0.5f, 1.0f, 0.5f, true},  {1.0f, 0.5f, 1.0f, 0.5f, true},  {0.5f, 0.5f, 1.0f, 0.5f, true},
                        {0.5f, 0.8f, 1.0f, 0.5f, true},  {0.5f, 0.8f, 0.4f, 0.5f, true},  {0.5f, 0.8f, 0.4f, 0.2f, true},
                        {0.5f, 0.8f, 0.4f, 0.2f, false}, {0.5f, 0.8f, 0.4f, 0.2f, false}, {0.5f, 0.3f, 0.4f, 0.2f, false},
                        {0.5f, 0.3f, 0.4f, 0.2f, true}};
  for (bool db : {false, true}) {
    ZoneRig carried;
    CCorvelSample* playing = nullptr;
    for (const Step& st : steps) {
      CCorvelSample* sample = st.stereo ? stereo.get() : mono.get();
      carried.zone.pan = st.zonePan;
      if (sample != playing) carried.player.Setup(&carried.zone, &carried.block, sample, 60, 1.0f, db, false);
      playing = sample;
      ZoneRig fresh;
      fresh.zone.pan = st.zonePan;
      fresh.player.Setup(&fresh.zone, &fresh.block, sample, 60, 1.0f, db, false);
      float a[4], b[4];
      carried.player.ComputeGains(st.gain, st.pan, st.width, &a[0], &a[1], &a[2], &a[3]);
      fresh.player.ComputeGains(st.gain, st.pan, st.width, &b[0], &b[1], &b[2], &b[3]);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(a[k], b[k]) << "share " << k << " pan " << st.pan << " width " << st.width << " zone pan "
                              << st.zonePan << " db " << db;
    }
  }
}

TEST(ZonePlayer, FadesInOverItsStepsAndOutToSilence) {
  auto s = MakeSample(1000, 2, false, [](int, int) { return 0.5; });
  ZoneRig r;
  r.player.Setup(&r.zone, &r.block, s.get(), 60, 1.0f, false, false);
  const float step = static_cast<float>(Tables()->EnvelopeRate(0.01171875));
  r.player.fadeLevel = 0;
  r.player.fadeState = CCorvelRTSampleZone::kFadingIn;
  int blocks = 0;
  while (r.player.StepFade() < 1 && blocks < 1000) ++blocks;
  EXPECT_NEAR(blocks, std::ceil(1 / step), 1.0);
  EXPECT_EQ(r.player.StepFade(), 1.0f);
  r.player.fadeState = CCorvelRTSampleZone::kFadingOut;
  while (r.player.fadeState != CCorvelRTSampleZone::kStopped && blocks < 2000) {
    r.player.StepFade();
    ++blocks;
  }
  EXPECT_EQ(r.player.StepFade(), 0.0f);
}

// A gain change ramps across the block instead of stepping.
TEST(ZonePlayer, MixRampsGainsAcrossTheBlock) {
  auto s = MakeSample(4000, 4, false, [](int, int) { return 0.5; });
  ZoneRig r;
  r.player.Setup(&r.zone, &r.block, s.get(), 60, 1.0f, false, false);
  CCorvelBuffer osc(kBlock, true), bus(kBlock, true);
  bool miss;
  r.player.oscillator1->SetStartOffset(0);
  r.player.oscillator1->Render(&osc, &miss);
  bus.Clear();
  r.player.Mix(1.0f, 0.5f, &osc, &bus);
  r.player.oscillator1->Render(&osc, &miss);
  bus.Clear();
  r.player.Mix(1.0f, 0.5f, &osc, &bus);  // the gains have reached their target
  EXPECT_EQ(bus.data[0], bus.data[2 * (kBlock - 1)]);
  const float steady = bus.data[2 * (kBlock - 1)];
  r.player.oscillator1->Render(&osc, &miss);
  bus.Clear();
  r.player.Mix(0.0f, 0.5f, &osc, &bus);
  EXPECT_NEAR(bus.data[0], steady, 1e-6);
  for (int f = 1; f < kBlock; ++f) ASSERT_LT(bus.data[2 * f], bus.data[2 * (f - 1)]);
  EXPECT_NEAR(bus.data[2 * (kBlock - 1)], steady / kBlock, 1e-5);
  r.zone.mute = 1;
  r.player.oscillator1->Render(&osc, &miss);
  bus.Clear();
  r.player.Mix(1.0f, 0.5f, &osc, &bus);
  r.player.Mix(1.0f, 0.5f, &osc, &bus);
  EXPECT_EQ(bus.Peak(), 0.0f);
}

TEST(ZonePlayerLists, VoiceListHoldsAUseCountThePoolDoesNot) {
  auto s = MakeSample(100, 2, false, [](int, int) { return 0.1; });
  UCorvelPCCreator factory{kRate, kBlock, Tables()};
  UCvRTOscillatorCreator creator{Tables().get()};
  CCorvelRTSampleZoneList pool(false), voice(true);
  for (int i = 0; i < 3; ++i) pool.Append(new CCorvelRTSampleZone(factory, &creator));
  CCorvelSampleZone zone(false);
  CCorvelOscillator block;
  for (int i = 0; i < 2; ++i) {
    auto* z = pool.First();
    pool.Remove(z);
    z->Setup(&zone, &block, s.get(), 60, 1, false, false);
    voice.Append(z);
  }
  EXPECT_EQ(s->useCount.load(), 2);
  EXPECT_EQ(pool.GetCount(), 1);
  auto* second = voice.First()->Next();
  EXPECT_EQ(voice.Previous(second), voice.First());
  CCorvelRTSampleZone* first = voice.First();
  voice.Remove(first);  // unlinks in place: the list keeps the second
  EXPECT_EQ(s->useCount.load(), 1);
  delete first;
  EXPECT_EQ(voice.First(), second);
  {
    CCorvelRTSampleZoneList other(true);
    voice.Remove(second);
    other.Append(second);
  }  // deleting the list deletes its players and gives the count back
  EXPECT_EQ(s->useCount.load(), 0);
}

}  // namespace
