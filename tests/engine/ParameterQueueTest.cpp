// Live parameter edits from the user-interface thread while the audio thread
// renders: they reach the voices and their filters between two blocks through
// the engine's queue, so no block is skipped for an edit, and a full queue
// loses none.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "RenderRig.h"
#include "support/WaitFor.h"
#include "model/CorvelAmp.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"

namespace {

constexpr int kLow = 200, kHigh = 4000;
constexpr float kOpen = 1.0f, kClosed = 0.3f;

// A held note of a low and a high tone through the open low-pass.
void HoldTwoTones(RenderRig& r) {
  r.bank.samples.ReplaceAt(MakeSineSample({kLow, kHigh}, 8000), 1);
  r.voice->GetFilter()->type = 0;
  r.voice->GetFilter()->frequency = kOpen;
  r.Send({0x90, 60, 127});
  r.Render(30);  // attack, filter smoother and start-up settle
}

struct Spectrum {
  double low, high;  // the two tones' levels in dB
};

Spectrum Measure(RenderRig& r, int channel = 0) {
  std::vector<float> o;
  r.Render(32, &o);
  return {ToneLevelDb(o, channel, kLow), ToneLevelDb(o, channel, kHigh)};
}

// RMS in dB of the left channel of the block bus 0 holds.
double BlockLevelDb(const CCorvelBuffer* b) {
  double sum = 0;
  for (int i = 0; i < RenderRig::kBlock; ++i) sum += double(b->data[2 * i]) * b->data[2 * i];
  return 10 * std::log10(sum / RenderRig::kBlock + 1e-30);
}

// Waits for a condition the other thread brings about, for at most two seconds.
template <typename Condition>
bool WaitFor(Condition done) {
  return WaitForOutcome(done);
}

}  // namespace

TEST(ParameterQueue, FilterSweepWhileRenderingSkipsNoBlock) {
  RenderRig r;
  HoldTwoTones(r);
  const Spectrum open = Measure(r);
  CCorvelExecution* x = r.engine->Execution();
  const double floor = BlockLevelDb(x->OutputBus(0)) - 20;

  // The audio thread renders without pause; each block's level is kept.
  std::vector<double> levels;
  levels.reserve(1 << 20);
  std::atomic<bool> stop{false};
  std::atomic<int> rendered{0};
  std::thread audio([&] {
    while (!stop.load()) {
      r.engine->ProcessBlock();
      if (levels.size() < levels.capacity()) levels.push_back(BlockLevelDb(x->OutputBus(0)));
      rendered.fetch_add(1);
    }
  });

  // The knob goes from open to closed and back twenty times in small steps.
  // A hand on a knob is slower than the blocks: the sweep never lets the
  // queue fill, so what it tests is the queue and not its overflow path.
  // On a loaded machine the audio thread can get few turns while the edits
  // run: the sweep goes on until it has overlapped enough blocks.
  constexpr int kEdits = 4000, kSweep = 200, kBlocks = 120;
  bool paced = true;
  for (int i = 0; (i < kEdits || rendered.load() < kBlocks) && i < 50 * kEdits && paced; ++i) {
    const float t = static_cast<float>(std::abs(i % (2 * kSweep) - kSweep)) / kSweep;  // 1 .. 0 .. 1
    // As the edit command writes it: the render may be copying the setting.
    r.voice->GetFilter()->SetParam(CorvelParamId::kFilterFrequency, CorvelValue::Float(kClosed + (kOpen - kClosed) * t));
    x->UpdateParameter(83, 0);
    paced = WaitFor([&] { return x->PendingParameterUpdates() < CCorvelParameterQueue::kCapacity / 2; });
    if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  r.voice->GetFilter()->SetParam(CorvelParamId::kFilterFrequency, CorvelValue::Float(kClosed));
  x->UpdateParameter(83, 0);
  const bool drained = WaitFor([&] { return x->PendingParameterUpdates() == 0; });
  const int last = rendered.load();
  const bool followed = WaitFor([&] { return rendered.load() > last + 2; });
  stop = true;
  audio.join();
  ASSERT_TRUE(paced && drained && followed);

  ASSERT_GT(levels.size(), 100u) << "the sweep must overlap many blocks";
  const auto quietest = std::min_element(levels.begin(), levels.end());
  EXPECT_GT(*quietest, floor) << "block " << (quietest - levels.begin()) << " of " << levels.size();

  // The last edit closed the filter on the held note: the high tone is gone,
  // the low one still there.
  r.Render(60);  // the smoother follows
  const Spectrum closed = Measure(r);
  EXPECT_LT(closed.high - open.high, -30);
  EXPECT_GT(closed.low - open.low, -6);
}

// A zone's level and pan edited on another thread while the audio thread
// mixes the zone every block: the note ends at the last edit's level.
TEST(ParameterQueue, ZoneLevelEditsWhileRenderingReachTheHeldNote) {
  RenderRig r;
  HoldTwoTones(r);
  const double full = Measure(r).low;
  CCorvelExecution* x = r.engine->Execution();
  CCorvelSampleZone* zone = r.voice->GetZone(0);
  CorvelValue centre;
  zone->Param(CCorvelSampleZone::kIdPan, centre, 0, r.voice, nullptr);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load()) r.engine->ProcessBlock();
  });
  for (int i = 0; i <= 400; ++i) {
    CorvelValue db = CorvelValue::Float(-static_cast<float>(i % 25));
    zone->Param(CCorvelSampleZone::kIdVolume, db, 1, r.voice, nullptr);
    CorvelValue pan = CorvelValue::Int(centre.AsInt() + i % 3 - 1);
    zone->Param(CCorvelSampleZone::kIdPan, pan, 1, r.voice, nullptr);
    x->UpdateParameter(CCorvelSampleZone::kIdVolume, 0);
    WaitFor([&] { return x->PendingParameterUpdates() < CCorvelParameterQueue::kCapacity / 2; });
  }
  CorvelValue last = CorvelValue::Float(-12);
  zone->Param(CCorvelSampleZone::kIdVolume, last, 1, r.voice, nullptr);
  zone->Param(CCorvelSampleZone::kIdPan, centre, 1, r.voice, nullptr);
  x->UpdateParameter(CCorvelSampleZone::kIdVolume, 0);
  ASSERT_TRUE(WaitFor([&] { return x->PendingParameterUpdates() == 0; }));
  stop = true;
  audio.join();
  r.Render(60);
  EXPECT_NEAR(Measure(r).low, full - 12, 1.0);
}

TEST(ParameterQueue, FullQueueFallsBackWithoutLosingAnEdit) {
  RenderRig r;
  HoldTwoTones(r);
  const Spectrum openLeft = Measure(r, 0), openRight = Measure(r, 1);
  CCorvelExecution* x = r.engine->Execution();

  // No block runs: pan edits fill the queue, then a filter edit finds no room
  // and is made under the pause, with the queued edits before it.
  r.voice->GetAmp()->pan = 0;  // hard left
  for (int i = 0; i < CCorvelParameterQueue::kCapacity; ++i) x->UpdateParameter(40, 0);
  ASSERT_EQ(x->PendingParameterUpdates(), CCorvelParameterQueue::kCapacity);
  r.voice->GetFilter()->frequency = kClosed;
  x->UpdateParameter(83, 0);
  EXPECT_EQ(x->PendingParameterUpdates(), 0);

  r.Render(60);  // the pan lag and the filter smoother follow
  const Spectrum left = Measure(r, 0), right = Measure(r, 1);
  EXPECT_LT(left.high - openLeft.high, -30) << "the filter edit";
  EXPECT_LT(right.low - openRight.low, -30) << "the queued pan edits";
  EXPECT_GT(left.low, openLeft.low) << "the pan moves the note to the left";
  // The queue takes edits again.
  r.voice->GetFilter()->frequency = kOpen;
  x->UpdateParameter(83, 0);
  EXPECT_EQ(x->PendingParameterUpdates(), 1);
  r.Render(60);
  const Spectrum reopened = Measure(r, 0);
  EXPECT_NEAR(reopened.high - reopened.low, openLeft.high - openLeft.low, 1.5);
}

TEST(ParameterQueue, PresetControllerCopyIsReadableBeforeTheBlock) {
  RenderRig r;
  r.bank.Preset(0)->initialControllers[0] = 127;
  r.Send({0x90, 60, 100});
  r.Render(2);
  CCorvelExecution* x = r.engine->Execution();
  ASSERT_FALSE(x->ChannelVoices(0).IsEmpty());
  const CCorvelRTVoice* v = FirstVoice(x->ChannelVoices(0));
  const float before = v->lags[0].target;

  x->UpdateParameter(2, 0);
  // The engine's copies the user interface reads hold the value at once...
  EXPECT_FLOAT_EQ(r.engine->Midi()->channels[0].controllers[0], 1.0f);
  EXPECT_FLOAT_EQ(x->Channel(0).targets.controllers[0], 1.0f);
  // ...the sounding voice and the preset player take it at the next block.
  EXPECT_FLOAT_EQ(v->lags[0].target, before);
  r.Render(1);
  EXPECT_FLOAT_EQ(v->lags[0].target, 1.0f);
  EXPECT_FLOAT_EQ(x->Player(0)->lags[0].target, 1.0f);
}
