// Channels with nothing to do sleep: the block skips them until something
// wakes them. A missed wake would silence a note or freeze a fade, so random
// runs of notes, controllers, parameter edits, effect requests and enables
// are rendered twice, once with sleeping channels and once with every channel
// checked in every block, and must give the same samples; and no channel may
// sleep while the full check finds something for it to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "RenderRig.h"
#include "model/CorvelParamIds.h"

namespace {

namespace Pid = CorvelParamId;
constexpr int kBlock = 128;
constexpr int kPlayed = 6;  // channels 0..5 play, to bus 0

struct SleepRig {
  TestClock clock;
  TestBank bank;
  std::unique_ptr<CCorvelEngine> engine;

  SleepRig(int workers, bool keepAwake) {
    bank.samples.ReplaceAt(MakeSineSample({441, 1323}, 6000), 1);
    CCorvelVoice* v = bank.AddVoice(0);
    v->classicResponse = 0;
    v->GetZone(0)->sampleIndex = 1;
    v->GetZone(0)->originalKey = 60;
    // Short notes with a release, so channels fall silent and sleep between them.
    ShapeEnvelope(v->GetEnvelope(0), 0.002, 0.8f, 0.03);
    engine = std::make_unique<CCorvelEngine>(44100, kBlock, workers);
    engine->SetClock(TestClock::Read, &clock);
    engine->realTime = false;
    X().AttachBank(&bank.view);
    X().ForceHeavyLoad(workers > 0);
    X().KeepChannelsAwake(keepAwake);
    for (int ch = 0; ch < kPlayed; ++ch) X().SetValueInt(Pid::kPartOutputBus, ch, 0);
    bool changed = false;
    engine->ApplyRoutingChange(&changed);
  }
  CCorvelExecution& X() { return *engine->Execution(); }
  void Send(std::initializer_list<uint8_t> bytes, int32_t offset) {
    std::vector<uint8_t> b(bytes);
    engine->Midi()->userRing.WriteMessage(0, b.data(), static_cast<int>(b.size()), &offset);
  }
};

// What the run does between two blocks, drawn once and applied to both engines.
struct Step {
  int kind, channel, a, b, offset;
};

std::vector<std::vector<Step>> RandomRun(unsigned seed, int blocks) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<std::vector<Step>> run(blocks);
  for (int block = 0; block < blocks; ++block) {
    // Quiet stretches let every channel go to sleep before the next event.
    const bool quiet = (block / 40) % 3 == 2;
    const int count = quiet ? 0 : pick(3);
    for (int i = 0; i < count; ++i) {
      // Mostly the played channels; now and then one that is routed nowhere.
      const int channel = pick(8) == 0 ? 6 + pick(58) : pick(kPlayed);
      run[block].push_back(Step{pick(10), channel, pick(128), pick(128), pick(kBlock)});
    }
  }
  return run;
}

void Apply(SleepRig& r, const Step& s) {
  const auto ch = static_cast<uint8_t>(s.channel & 15);
  const auto a = static_cast<uint8_t>(s.a), b = static_cast<uint8_t>(s.b);
  switch (s.kind) {
    case 0:
    case 1:
      r.Send({static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(36 + s.a % 60), static_cast<uint8_t>(1 + s.b % 127)},
             s.offset);
      break;
    case 2:
      r.Send({static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(36 + s.a % 60), 64}, s.offset);
      break;
    case 3: {
      static const uint8_t kControllers[] = {1, 7, 10, 11, 64, 123};
      r.Send({static_cast<uint8_t>(0xB0 | ch), kControllers[s.a % 6], b}, s.offset);
      break;
    }
    case 4:
      r.Send({static_cast<uint8_t>(0xE0 | ch), a, b}, s.offset);
      break;
    case 5:
      // Master volume: a lag target for every channel's player, from this thread.
      r.X().SetParameter(Pid::kMasterVolume, -static_cast<float>(s.a % 24));
      break;
    case 6:
      // A preset edit queued to the audio thread: a send level of every player.
      r.X().UpdateParameter(Pid::kPresetSends.first + s.a % 4, 0);
      break;
    case 7:
      // An effect change arrives for the channel's slot: the fade runs.
      r.X().InsertSlot(s.channel, s.a & 1).swapRequested = true;
      break;
    case 8:
      r.X().SetValueInt(Pid::kPartInsertEnables.first + (s.a & 1), s.channel, s.b & 1);
      break;
    default:
      r.X().SetValueInt(Pid::kPartVolume, s.channel, s.b);
      break;
  }
}

// No channel sleeps that the full check would give a block; a sleeping
// channel also holds the steady values a pass leaves.
void ExpectSleepersIdle(CCorvelExecution& x, int block, const char* when) {
  for (int ch = 0; ch < CCorvelExecution::kChannels; ++ch) {
    if (!x.ChannelAsleep(ch)) continue;
    const CorvelChannel& c = x.Channel(ch);
    ASSERT_TRUE(x.ChannelIdle(ch)) << "channel " << ch << " asleep with work, block " << block << " " << when;
    ASSERT_TRUE(c.fadeGain == 1 && c.fadePrevGain == 1 && c.fadePosition == 1 && !c.bypassUsed)
        << "channel " << ch << " asleep mid-step, block " << block << " " << when;
  }
}

struct Played {
  std::vector<float> frames;
  int mostAsleep = 0, fewestAsleep = CCorvelExecution::kChannels, notes = 0, asleepAtEnd = 0;
};

Played Play(int workers, bool keepAwake, const std::vector<std::vector<Step>>& run) {
  SleepRig r(workers, keepAwake);
  Played p;
  for (size_t block = 0; block < run.size(); ++block) {
    for (const Step& s : run[block]) Apply(r, s);
    if (!keepAwake) ExpectSleepersIdle(r.X(), static_cast<int>(block), "before");
    r.engine->ProcessBlock();
    const CCorvelBuffer* b = r.X().OutputBus(0);
    p.frames.insert(p.frames.end(), b->data, b->data + 2 * kBlock);
    int asleep = 0;
    for (int ch = 0; ch < CCorvelExecution::kChannels; ++ch) {
      asleep += r.X().ChannelAsleep(ch);
      p.notes += !r.X().ChannelVoices(ch).IsEmpty() && ch < kPlayed;
    }
    p.mostAsleep = std::max(p.mostAsleep, asleep);
    p.fewestAsleep = std::min(p.fewestAsleep, asleep);
    if (!keepAwake) ExpectSleepersIdle(r.X(), static_cast<int>(block), "after");
    if (::testing::Test::HasFatalFailure()) break;
  }
  // Every voice stopped: every channel ends asleep.
  for (int ch = 0; ch < CCorvelExecution::kChannels; ++ch) r.X().ResetChannel(ch);
  for (int i = 0; i < 300; ++i) r.engine->ProcessBlock();
  p.asleepAtEnd = 0;
  for (int ch = 0; ch < CCorvelExecution::kChannels; ++ch) p.asleepAtEnd += r.X().ChannelAsleep(ch);
  return p;
}

TEST(ChannelSleep, RandomRunsRenderAsWithEveryChannelCheckedEveryBlock) {
  for (int workers : {0, 1}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(::testing::Message() << "workers " << workers << " seed " << seed);
      const auto run = RandomRun(seed, 360);
      const Played awake = Play(workers, true, run);
      const Played sleeping = Play(workers, false, run);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      // The run played notes, and channels both slept and woke.
      double peak = 0;
      for (float f : awake.frames) peak = std::max(peak, double(std::fabs(f)));
      ASSERT_GT(peak, 0.01);
      ASSERT_GT(awake.notes, 100);
      EXPECT_GE(sleeping.mostAsleep, CCorvelExecution::kChannels - kPlayed);
      EXPECT_LT(sleeping.fewestAsleep, CCorvelExecution::kChannels - 2);
      EXPECT_EQ(sleeping.asleepAtEnd, CCorvelExecution::kChannels);
      ASSERT_EQ(sleeping.frames.size(), awake.frames.size());
      size_t differ = 0, first = 0;
      for (size_t i = 0; i < awake.frames.size(); ++i)
        if (sleeping.frames[i] != awake.frames[i] && differ++ == 0) first = i;
      EXPECT_EQ(differ, 0u) << "first at frame " << first / 2 << " (block " << first / 2 / kBlock << ")";
    }
  }
}

// A channel asleep for a long silence still plays the next note at once and
// takes an insert enable, a preset edit and a lag target made from another
// thread's side of the engine.
TEST(ChannelSleep, SleepingChannelWakesForEachKindOfChange) {
  SleepRig r(0, false);
  auto sleepAll = [&] {
    for (int i = 0; i < 8; ++i) r.engine->ProcessBlock();
    for (int ch = 0; ch < CCorvelExecution::kChannels; ++ch) ASSERT_TRUE(r.X().ChannelAsleep(ch)) << ch;
  };
  sleepAll();
  // A note: heard in the block it was sent for.
  r.Send({0x92, 60, 100}, 0);
  r.engine->ProcessBlock();
  EXPECT_FALSE(r.X().ChannelVoices(2).IsEmpty());
  const CCorvelBuffer* b = r.X().OutputBus(0);
  double sum = 0;
  for (int i = 0; i < 2 * kBlock; ++i) sum += std::fabs(b->data[i]);
  EXPECT_GT(sum, 0.1);
  r.Send({0xB2, 123, 0}, 0);  // all notes off
  for (int i = 0; i < 80; ++i) r.engine->ProcessBlock();
  sleepAll();
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"lag target", [&] { r.X().SetChannelController(4, 3, 0.5f); }},
      {"preset edit", [&] { r.X().UpdateParameter(Pid::kPresetSends.first + 1, 0); }},
      {"effect request", [&] { r.X().InsertSlot(4, 1).swapRequested = true; }},
      {"program", [&] { r.X().SetChannelProgram(4, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // The block after the change (a queued edit reaches the player at its start) steps the channel.
    r.engine->ProcessBlock();
    EXPECT_FALSE(r.X().ChannelAsleep(4));
    for (int i = 0; i < 200 && !r.X().ChannelAsleep(4); ++i) r.engine->ProcessBlock();
    sleepAll();
  }
}

}  // namespace
