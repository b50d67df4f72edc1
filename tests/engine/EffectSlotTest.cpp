// The effect slots' hand-over between requester, loader thread and audio
// thread, the host object's answers, and effects swapped and edited while the
// engine plays, measured on what it renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "RenderRig.h"
#include "effects/FxPlugin.h"
#include "engine/fx/CorvelEffectHost.h"
#include "engine/fx/CorvelEffectsManager.h"
#include "model/CorvelEffect.h"
#include "model/CorvelParamIds.h"

namespace {

// A descriptor and processor pair built into the test: one linear gain.
class GainData : public CFxData {
 public:
  explicit GainData(float g = 1.0f) : gain(g) {}
  void GetInfo(FxInfo* info) override {
    FxCopyText(info->name, u"Gain");
    std::memset(info->id, 0x5A, 16);
  }
  void GetParamCount(int* n) override { *n = 4; }
  void SetValue(int index, FxValue v) override {
    if (index == 0) gain.store(v.value.f, std::memory_order_relaxed);
  }
  // One aligned 32-bit field, written and read whole, as the effects' own.
  std::atomic<float> gain;
};

struct Counters {
  std::atomic<int> made{0}, deleted{0}, deletedOnAudio{0}, changed{0}, processed{0};
  std::atomic<int> lastIndex{-1};
  std::atomic<bool> inProcess{false}, overlapped{false};
  std::thread::id audio;
};

class GainRT : public CFxRT {
 public:
  GainRT(CFxData* d, CvFxRTMaster* h, int rate, int frames, Counters& c) : CFxRT(h, d, rate, frames), c_(c) {
    ++c_.made;
    ParamChanged(0);
  }
  ~GainRT() override {
    ++c_.deleted;
    if (std::this_thread::get_id() == c_.audio) ++c_.deletedOnAudio;
  }
  void Process(float* f) override {
    ++c_.processed;
    c_.inProcess = true;
    for (int i = 0; i < 2 * blockFrames; ++i) f[i] *= gain_;
    c_.inProcess = false;
  }
  void ParamChanged(int index) override {
    if (c_.inProcess) c_.overlapped = true;
    ++c_.changed;
    c_.lastIndex = index;
    if (index == 0) gain_ = static_cast<GainData*>(data)->gain.load(std::memory_order_relaxed);
  }

 private:
  Counters& c_;
  float gain_ = 1;
};

// The real-time factory of the test: gain processors, optionally reporting failure.
class TestRTCreator : public UCvRTEffectCreator {
 public:
  TestRTCreator() { gCvRTEffectCreator = this; }
  CFxRT* CreateRT(const CorvelGuid&, CFxData* data, CvFxRTMaster* host, int rate, int frames, bool* ok) override {
    if (duringBuild) duringBuild();
    *ok = !reportFailure;
    return new GainRT(data, host, rate, frames, counters);
  }
  bool StillWhenQuiet(const CorvelGuid&) const override { return still; }
  Counters counters;
  bool still = false;
  bool reportFailure = false;
  std::function<void()> duringBuild;
};

CCorvelEffect* GainSettings(float g) { return new CCorvelEffect(new GainData(g)); }
float GainOf(const CCorvelRTEffectSlot& s) {
  return s.effect && s.effect->GetSettings()
             ? static_cast<GainData*>(s.effect->GetSettings()->GetDefinition())->gain.load()
             : -1.0f;
}

struct Slots {
  CCorvelMidi midi;
  CCorvelExecution x{44100, 128, &midi, 0};
  CCorvelEffectsManager& m = *x.EffectsManager();
  static constexpr int kMaster = 128;
  CCorvelEffectSlotLoader* L(int i) { return m.SlotLoader(i); }
  CCorvelRTEffectSlot* S(int i) { return x.LiveSlot(i); }
  void SwapIfAsked(int i) {
    if (S(i)->swapRequested.load()) m.SwapEffect(S(i), L(i));
  }
};

TEST(EffectSlots, OnlyTheLastOfTwoRequestsIsBuiltAndInstalled) {
  TestRTCreator rt;
  Slots s;
  s.m.RequestEffect(s.L(Slots::kMaster), GainSettings(0.5f));
  s.m.RequestEffect(s.L(Slots::kMaster), GainSettings(0.25f));
  EXPECT_TRUE(s.m.WorkPending());
  s.m.RunPendingLoads();
  EXPECT_EQ(rt.counters.made.load(), 1);
  EXPECT_TRUE(s.S(Slots::kMaster)->swapRequested.load());
  s.SwapIfAsked(Slots::kMaster);
  EXPECT_FLOAT_EQ(GainOf(*s.S(Slots::kMaster)), 0.25f);
  EXPECT_FALSE(s.L(Slots::kMaster)->Changing());
}

TEST(EffectSlots, ARequestDuringABuildReplacesTheOutdatedBuild) {
  TestRTCreator rt;
  Slots s;
  s.m.RequestEffect(s.L(Slots::kMaster), GainSettings(0.5f));
  rt.duringBuild = [&] {
    rt.duringBuild = nullptr;
    s.m.RequestEffect(s.L(Slots::kMaster), GainSettings(0.125f));
  };
  s.m.RunPendingLoads();
  EXPECT_TRUE(s.L(Slots::kMaster)->Pending());
  EXPECT_FALSE(s.S(Slots::kMaster)->swapRequested.load());
  EXPECT_TRUE(s.m.WorkPending());
  s.m.RunPendingLoads();
  EXPECT_EQ(rt.counters.made.load(), 2);
  EXPECT_EQ(rt.counters.deleted.load(), 1);  // the outdated build
  s.SwapIfAsked(Slots::kMaster);
  EXPECT_FLOAT_EQ(GainOf(*s.S(Slots::kMaster)), 0.125f);
}

// A request for a slot the pass has already scanned keeps the work flag set.
TEST(EffectSlots, ARequestMadeDuringAPassIsNotLost) {
  TestRTCreator rt;
  Slots s;
  s.m.RequestEffect(s.L(Slots::kMaster + 1), GainSettings(0.5f));
  rt.duringBuild = [&] {
    rt.duringBuild = nullptr;
    s.m.RequestEffect(s.L(0), GainSettings(0.25f));  // channel 0's insert A, scanned before the masters
  };
  s.m.RunPendingLoads();
  EXPECT_TRUE(s.m.WorkPending());
  s.m.RunPendingLoads();
  EXPECT_TRUE(s.S(0)->swapRequested.load());
  EXPECT_FALSE(s.m.WorkPending());
}

// A MIDI program change requests on the audio thread, which must never wait
// for the slot's lock while the loader or the user interface holds it.
TEST(EffectSlots, ARequestWhileTheSlotIsHeldNeverWaitsAndTheNextPassBuildsTheNewest) {
  TestRTCreator rt;
  Slots s;
  const int slot = 2 * 3;  // channel 3, insert A
  CCorvelEffectSlotLoader* L = s.L(slot);
  std::atomic<bool> held{false}, requested{false}, requestedWhileHeld{false};
  std::thread holder([&] {
    gCorvelPlatform->EnterLock(L->RequestLock());
    held = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!requested && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    requestedWhileHeld = requested.load();
    gCorvelPlatform->LeaveLock(L->RequestLock());
  });
  while (!held) std::this_thread::yield();
  s.m.RequestEffect(L, GainSettings(0.5f));
  s.m.RequestEffect(L, GainSettings(0.25f));  // replaces the one still deferred
  requested = true;
  holder.join();
  EXPECT_TRUE(requestedWhileHeld) << "a request waited for the slot's lock";
  EXPECT_TRUE(L->Deferred());
  EXPECT_TRUE(L->Changing());
  EXPECT_TRUE(s.m.WorkPending());
  ASSERT_NE(L->Requested(), nullptr);
  EXPECT_FLOAT_EQ(static_cast<GainData*>(L->Requested()->GetDefinition())->gain.load(), 0.25f);

  s.m.RunPendingLoads();
  EXPECT_EQ(rt.counters.made.load(), 1) << "only the newest request is built";
  EXPECT_FALSE(L->Deferred());
  s.SwapIfAsked(slot);
  EXPECT_FLOAT_EQ(GainOf(*s.S(slot)), 0.25f);
  EXPECT_FALSE(L->Changing());

  // A request that finds the lock free takes it at once, as before.
  s.m.RequestEffect(L, nullptr);
  EXPECT_FALSE(L->Deferred());
  EXPECT_TRUE(L->Pending());
  s.m.RunPendingLoads();
  s.SwapIfAsked(slot);
  EXPECT_FALSE(s.S(slot)->HasEffect());
}

TEST(EffectSlots, EmptyingASlotRetiresTheEffectForTheLoaderToDelete) {
  TestRTCreator rt;
  Slots s;
  rt.counters.audio = std::this_thread::get_id();
  s.m.RequestEffect(s.L(Slots::kMaster), GainSettings(0.5f));
  s.m.RunPendingLoads();
  s.SwapIfAsked(Slots::kMaster);
  ASSERT_TRUE(s.S(Slots::kMaster)->HasEffect());
  s.m.RequestEffect(s.L(Slots::kMaster), nullptr);
  std::thread([&] { s.m.RunPendingLoads(); }).join();
  s.SwapIfAsked(Slots::kMaster);  // this thread plays the audio thread
  EXPECT_FALSE(s.S(Slots::kMaster)->HasEffect());
  EXPECT_EQ(s.m.RetiredCount(), 1);
  EXPECT_EQ(rt.counters.deleted.load(), 0);
  std::thread([&] { s.m.RunPendingLoads(); }).join();
  EXPECT_EQ(s.m.RetiredCount(), 0);
  EXPECT_EQ(rt.counters.deleted.load(), 1);
  EXPECT_EQ(rt.counters.deletedOnAudio.load(), 0);
}

TEST(EffectSlots, AProcessorThatReportsFailureIsDestroyedAndTheSlotBypasses) {
  TestRTCreator rt;
  rt.reportFailure = true;
  Slots s;
  s.m.RequestEffect(s.L(Slots::kMaster), GainSettings(0.5f));
  s.m.RunPendingLoads();
  EXPECT_EQ(rt.counters.deleted.load(), 1);
  s.SwapIfAsked(Slots::kMaster);
  const auto* e = dynamic_cast<CCvRTPluginEffect*>(s.S(Slots::kMaster)->effect);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Processor(), nullptr);
}

TEST(EffectSlots, WithoutARealTimeFactoryARequestEmptiesTheSlot) {
  ASSERT_EQ(gCvRTEffectCreator, nullptr);
  Slots s;
  s.m.RequestEffect(s.L(Slots::kMaster), GainSettings(0.5f));
  s.m.RunPendingLoads();
  s.SwapIfAsked(Slots::kMaster);
  EXPECT_FALSE(s.S(Slots::kMaster)->HasEffect());
}

TEST(EffectSlots, LoaderThreadBuildsWhatTheEngineAsksFor) {
  TestRTCreator rt;
  RenderRig r(16384, true);  // the loader thread runs, woken after every block
  CCorvelExecution& x = *r.engine->Execution();
  x.RequestSlotEffect(Slots::kMaster + 2, GainSettings(0.5f));
  for (int i = 0; i < 2000 && !x.MasterSlot(2).HasEffect(); ++i) {
    r.Render(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(x.MasterSlot(2).HasEffect());
}

TEST(EffectHost, MasterAndInsertHostsAnswerTheirSources) {
  CCorvelMidi midi;
  CCorvelExecution x(44100, 128, &midi, 0);
  midi.StoreTempo(97.0f);
  CCvFxRTMaster master(0, &midi, nullptr);
  EXPECT_EQ(master.GetSourceCount(), 0);
  EXPECT_FLOAT_EQ(master.GetTempo(), 97.0f);
  for (int i : {-1, 0, 3, 4}) EXPECT_EQ(master.GetSourceValue(i), 0.0f) << i;

  CCorvelRTPreset* player = x.Player(5);
  ASSERT_NE(player, nullptr);
  CCvFxRTMaster insertB(1, &midi, player);
  EXPECT_EQ(insertB.GetSourceCount(), 4);
  player->effectInputs[4 + 2].SetBase(0.75f);  // effect B, source 2
  player->effectInputs[2].SetBase(0.5f);       // effect A's: not this host's
  EXPECT_FLOAT_EQ(insertB.GetSourceValue(2), 0.75f);
  EXPECT_EQ(insertB.GetSourceValue(4), 0.0f);
  EXPECT_EQ(insertB.GetSourceValue(-1), 0.0f);
  insertB.Freeze();
  player->effectInputs[4 + 2].SetBase(0.25f);
  EXPECT_FLOAT_EQ(insertB.GetSourceValue(2), 0.75f);  // the value it last handed out
  CCvFxRTMaster none(0, nullptr, nullptr);
  EXPECT_EQ(none.GetTempo(), 0.0f);
}

// An insert effect reads its channel's modulation through its host, until a
// program change freezes it at the values it last read.
TEST(EffectHost, InsertEffectReadsItsChannelsModulationUntilAProgramChangeFreezesIt) {
  TestRTCreator rt;
  Slots s;
  s.m.RequestEffect(s.L(2 * 5), GainSettings(0.5f));  // channel 5, insert A
  s.m.RunPendingLoads();
  s.SwapIfAsked(2 * 5);
  const auto* e = dynamic_cast<CCvRTPluginEffect*>(s.x.InsertSlot(5, 0).effect);
  ASSERT_TRUE(e && e->Host());
  CCorvelRTPreset* player = s.x.Player(5);
  player->effectInputs[1].SetBase(0.3f);
  EXPECT_FLOAT_EQ(e->Host()->GetSourceValue(1), 0.3f);
  s.x.ProgramChanged(5);
  player->effectInputs[1].SetBase(0.9f);
  EXPECT_FLOAT_EQ(e->Host()->GetSourceValue(1), 0.3f);
}

TEST(EffectHost, ParameterIdsOfBothInsertsReachTheProcessorAsOneIndexBeforeItsNextBlock) {
  Counters c;
  GainData data;
  auto* e = new CCvRTPluginEffect(new GainRT(&data, nullptr, 44100, 16, c), nullptr);
  CCorvelBuffer bus(16, true);
  for (int id : {905, 5001}) {
    c.lastIndex = -1;
    e->SetParameter(id);
    EXPECT_EQ(c.lastIndex.load(), -1) << id;  // not on the caller's thread
    e->Process(&bus);
    EXPECT_EQ(c.lastIndex.load(), 3) << id;
  }
  delete e;
}

// The effect and its fade: a gain effect swapped for another while a constant
// note plays never makes the output step beyond the fade's ramp.
TEST(EffectHosting, InsertSwapDuringPlaybackFollowsTheFade) {
  TestRTCreator rt;
  RenderRig r;
  CCorvelPreset* preset = r.bank.Preset(0);
  preset->SetEffect(0, GainSettings(0.5f));
  r.Send({0x90, 60, 127});
  CCorvelExecution& x = *r.engine->Execution();
  x.SetPresetEffect(0, 0);
  std::vector<float> out;
  r.Render(600, &out);
  ASSERT_FLOAT_EQ(GainOf(x.InsertSlot(0, 0)), 0.5f);
  const float level = std::fabs(out.back());
  preset->SetEffect(0, GainSettings(0.25f));
  x.SetPresetEffect(0, 0);
  out.clear();
  r.Render(600, &out);
  EXPECT_FLOAT_EQ(GainOf(x.InsertSlot(0, 0)), 0.25f);
  EXPECT_NEAR(std::fabs(out.back()) / level, 0.5, 0.01);
  // The largest step between neighbouring frames: a swap without the fade
  // would jump by a quarter of the dry level at once.
  float largest = 0;
  for (size_t i = 2; i < out.size(); i += 2) largest = std::max(largest, std::fabs(out[i] - out[i - 2]));
  EXPECT_LT(largest, 0.02f * level / 0.5f);
  EXPECT_EQ(rt.counters.deletedOnAudio.load(), 0);
  x.DetachBank();
}

// Offline, the effects the channels ask for are built before the first block
// (one for each channel playing the preset): no block builds one, and the
// blocks swap them in.
TEST(EffectHosting, OfflineEffectsAreBuiltBeforeTheFirstBlock) {
  TestRTCreator rt;
  RenderRig r;  // offline
  r.bank.Preset(0)->SetEffect(0, GainSettings(0.5f));
  CCorvelExecution& x = *r.engine->Execution();
  x.SetPresetEffect(0, 0);
  r.engine->LoadRequestedEffects();
  const int built = rt.counters.made.load();
  EXPECT_GT(built, 0);
  r.Send({0x90, 60, 127}, 0);
  r.Render(600);
  EXPECT_EQ(rt.counters.made.load(), built);
  EXPECT_FLOAT_EQ(GainOf(x.InsertSlot(0, 0)), 0.5f);
  x.DetachBank();
}

// A parameter swept from a second thread while the audio thread renders: the
// processor hears of every change on the audio thread, never during a block.
TEST(EffectHosting, ParameterSweepFromAnotherThreadWhileRendering) {
  TestRTCreator rt;
  RenderRig r;
  CCorvelPreset* preset = r.bank.Preset(0);
  CCorvelEffect* settings = GainSettings(0.5f);
  preset->SetEffect(0, settings);
  r.Send({0x90, 60, 127});
  CCorvelExecution& x = *r.engine->Execution();
  x.SetPresetEffect(0, 0);
  r.Render(600);
  ASSERT_TRUE(x.InsertSlot(0, 0).HasEffect());
  std::atomic<bool> done{false};
  const int before = rt.counters.changed.load();
  std::thread audio([&] {
    rt.counters.audio = std::this_thread::get_id();
    // On a loaded machine the sweep may not get a turn within 300 blocks:
    // the audio side renders on until some of its changes have arrived.
    for (int b = 0; b < 300 || (rt.counters.changed.load() <= before + 5 && b < 200000); ++b) r.Render(1);
    done = true;
  });
  auto* data = static_cast<GainData*>(settings->GetDefinition());
  for (int i = 0; !done.load(); ++i) {
    data->SetValue(0, FxValue::Float(0.25f + 0.5f * (i % 100) / 100.0f));
    x.UpdateParameter(902, 0);
    std::this_thread::yield();
  }
  audio.join();
  EXPECT_GT(rt.counters.changed.load(), before);
  EXPECT_FALSE(rt.counters.overlapped.load());
  x.DetachBank();
}

// An insert effect fed nothing but zeros, its output long below -120 dBFS,
// rests: its channel sleeps and the effect is not called. Each thing that
// changes what it would write wakes it for the next block: a note, an edit
// of one of its parameters, the tempo it reads, a reset. One not known to
// be still never rests.
TEST(EffectRest, AQuietInsertRestsUntilSomethingWouldChangeWhatItWrites) {
  struct Case {
    const char* name;
    bool still;
    std::function<void(RenderRig&, GainData&)> wake;
  };
  const Case cases[] = {
      {"a note", true, [](RenderRig& r, GainData&) { r.Send({0x90, 60, 127}); }},
      {"an edit of its gain", true,
       [](RenderRig& r, GainData& d) {
         d.SetValue(0, FxValue::Float(0.25f));
         r.engine->Execution()->UpdateParameter(902, 0);
       }},
      {"a tempo change", true, [](RenderRig& r, GainData&) { r.engine->SetValue(CorvelParamId::kTempo, 0, CorvelValue::Float(90)); }},
      {"a reset of the channel", true, [](RenderRig& r, GainData&) { r.engine->Execution()->ResetChannel(0); }},
      {"nothing: not known to be still", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRTCreator rt;
    rt.still = c.still;
    RenderRig r;
    CCorvelExecution& x = *r.engine->Execution();
    x.SetEffectRestSeconds(0.05);
    for (int ch = 1; ch < 64; ++ch) x.SetValueInt(321, ch, 5);  // no preset there: channel 0's effect alone
    auto* data = new GainData(0.5f);
    r.bank.Preset(0)->SetEffect(0, new CCorvelEffect(data));
    x.SetPresetEffect(0, 0);
    r.Send({0x90, 60, 127});
    r.Render(20);
    r.Send({0x80, 60, 64});
    r.Render(200);  // the release, then well past the rest
    const CCorvelRTEffectSlot& slot = x.Channel(0).inserts[0];
    ASSERT_TRUE(slot.HasEffect());
    const int before = rt.counters.processed.load();
    r.Render(10);
    if (!c.still) {
      EXPECT_FALSE(slot.Resting());
      EXPECT_EQ(rt.counters.processed.load(), before + 10) << "it runs in every block";
      x.DetachBank();
      continue;
    }
    EXPECT_TRUE(slot.Resting());
    EXPECT_TRUE(x.ChannelAsleep(0));
    EXPECT_EQ(rt.counters.processed.load(), before) << "not called while it rests";
    rt.counters.lastIndex = -1;
    c.wake(r, *data);
    r.Render(1);
    EXPECT_EQ(rt.counters.processed.load(), before + 1) << "it runs in the next block";
    if (std::string(c.name) == "an edit of its gain") EXPECT_EQ(rt.counters.lastIndex.load(), 0);
    x.DetachBank();
  }
}

}  // namespace
