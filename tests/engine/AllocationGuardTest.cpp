// A replacement of the global allocation functions for this test program: while
// a thread has raised its guard, every allocation on that thread is counted, so
// a render that allocates fails its test.
#include <gtest/gtest.h>

#include "RenderRig.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "support/AllocationGuard.h"

TARROW_COUNT_ALLOCATIONS

namespace {

TEST(AllocationGuard, CountsAllocationsOnTheGuardedThread) {
  if (!TARROW_ALLOCATION_GUARD) GTEST_SKIP() << "the sanitizer build keeps its own allocator";
  const int before = GuardedAllocations();
  {
    AllocationGuard g;
    delete new int(3);
  }
  EXPECT_EQ(GuardedAllocations(), before + 1);
}

TEST(AllocationGuard, RenderingNotesAllocatesNothing) {
  if (!TARROW_ALLOCATION_GUARD) GTEST_SKIP() << "the sanitizer build keeps its own allocator";
  for (bool realTime : {false, true}) {
    RenderRig r(16384, realTime);
    // The plain voice filtered and modulated: LFO on pitch, filter envelope on
    // the filter, a channel cord on the send.
    r.voice->GetFilter()->type = 0;
    r.voice->GetFilter()->frequency = 0.6f;
    r.voice->GetCords()->GetCord(2)->amount = 0.05f;
    r.voice->GetCords()->GetCord(5)->amount = 0.3f;
    r.voice->RebuildActiveModulators();
    CCorvelRoutingList* presetCords = r.bank.Preset(0)->GetCords();
    if (presetCords->GetCount() == 0) presetCords->Append(new CCorvelRouting(26, 68, -0.5f));
    r.bank.AddVoice(0, 6, 7);  // a solo voice in a four-voice group beside the plain one
    r.bank.AddLink(0, 0);
    // The guard covers the blocks only: queueing MIDI is the writer's side.
    int counted = 0;
    auto render = [&](int blocks) {
      const int before = GuardedAllocations();
      {
        AllocationGuard g;
        r.Render(blocks);
      }
      counted += GuardedAllocations() - before;
    };
    for (int k = 40; k < 90; ++k) r.Send({0x90, uint8_t(k), 100}, k % 100);
    render(10);
    r.Send({0xB0, 7, 90});
    r.Send({0xB0, 10, 10});
    for (int k = 40; k < 90; k += 2) r.Send({0x80, uint8_t(k), 50});
    render(10);
    // Live edits queued for the audio thread, which makes them between blocks:
    // the filter's frequency, type parameter and designer stage, a preset's
    // initial controller and tempo, a preset cord amount, the amplifier, the
    // chorus width, the sends and the master tuning.
    CCorvelExecution* x = r.engine->Execution();
    r.voice->GetFilter()->frequency = 0.4f;
    r.bank.Preset(0)->initialControllers[1] = 64;
    for (int id : {83, 85, 380, 3, 750, 690, 24, 40, 59, 375, 183, 1000}) x->UpdateParameter(id, 0);
    EXPECT_GT(x->PendingParameterUpdates(), 0);
    render(20);
    EXPECT_EQ(x->PendingParameterUpdates(), 0);
    r.Send({0xB0, 120, 0});
    render(2);
    EXPECT_EQ(counted, 0) << (realTime ? "real time" : "offline");
  }
}

TEST(AllocationGuard, SpeedModeRenderAllocatesNothing) {
  if (!TARROW_ALLOCATION_GUARD) GTEST_SKIP() << "the sanitizer build keeps its own allocator";
  // A sliced sample on a channel that follows the tempo, in both oscillator
  // qualities, through note-ons, a tempo change, a retrigger and releases.
  for (bool realTime : {false, true}) {
    RenderRig r(16384, realTime);
    CCorvelSample* s = MakeSineSample({220});
    ASSERT_TRUE(s);
    for (int k = 0; k < 8; ++k) s->beatMarkers->AppendItem(new CCvBeatMarker(k * 5512));
    s->tempo = 120;
    s->RefreshMarkerGrid();
    r.bank.samples.ReplaceAt(s, 1);
    r.voice->GetOscillator()->SetSpeed(70);
    r.engine->Midi()->channels[0].tempoFollow = 1;
    int counted = 0;
    auto render = [&](int blocks) {
      const int before = GuardedAllocations();
      {
        AllocationGuard g;
        r.Render(blocks);
      }
      counted += GuardedAllocations() - before;
    };
    for (int k = 48; k < 72; k += 3) r.Send({0x90, uint8_t(k), 100});
    render(200);
    r.engine->Execution()->SetValueInt(CorvelParamId::kTempo, 0, 93);
    render(200);
    std::vector<float> heard;
    r.Render(4, &heard);
    float peak = 0;
    for (float v : heard) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f) << "the grains sound";
    for (int k = 48; k < 72; k += 3) r.Send({0x80, uint8_t(k), 50});
    render(100);
    EXPECT_EQ(counted, 0) << (realTime ? "real time" : "offline");
  }
}

}  // namespace
