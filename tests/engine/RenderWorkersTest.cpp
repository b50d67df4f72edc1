// Voices rendered by the worker threads mix to the same output as the audio
// thread alone renders, and the workers are given the ranges their count asks.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "RenderRig.h"
#include "engine/core/CorvelFillThread.h"
#include "os/OsRealtime.h"
#include "os/OsThread.h"

namespace {

constexpr int kBlock = 128;

// An engine with a number of workers over a bank of one sine voice that every
// channel plays, rendered from a song of notes started inside blocks.
struct WorkerRig {
  TestClock clock;
  TestBank bank;
  std::unique_ptr<CCorvelEngine> engine;

  explicit WorkerRig(int workers, bool forceHeavy = true) {
    bank.samples.ReplaceAt(MakeSineSample({441, 1323}, 6000), 1);
    CCorvelVoice* v = bank.AddVoice(0);
    v->classicResponse = 0;
    v->GetZone(0)->sampleIndex = 1;
    v->GetZone(0)->originalKey = 60;
    engine = std::make_unique<CCorvelEngine>(44100, kBlock, workers);
    engine->SetClock(TestClock::Read, &clock);
    engine->realTime = false;
    engine->Execution()->AttachBank(&bank.view);
    engine->Execution()->ForceHeavyLoad(forceHeavy);
  }
  CCorvelExecution& X() { return *engine->Execution(); }
  void Send(std::initializer_list<uint8_t> bytes, int32_t offset) {
    std::vector<uint8_t> b(bytes);
    engine->Midi()->userRing.WriteMessage(0, b.data(), static_cast<int>(b.size()), &offset);
  }
  // Appends one block of bus 0; adds what the workers rendered themselves.
  void Block(std::vector<float>* out, long* byWorkers) {
    engine->ProcessBlock();
    const CCorvelBuffer* b = X().OutputBus(0);
    out->insert(out->end(), b->data, b->data + 2 * kBlock);
    for (const CorvelWorkerRange& r : X().WorkerShare().ranges) *byWorkers += r.rendered;
  }
};

struct Song {
  std::vector<float> frames;
  long byWorkers = 0;
  int mostVoices = 0;
};

// Four channels at their own volumes and pans; notes start at offsets inside
// their blocks, overlap up to several dozen voices, end, and sound on through
// two insert-effect changes (channels 0 and 2), whose fades send part of each
// voice and of each late voice's tail through the bypass bus.
Song Play(int workers) {
  WorkerRig r(workers);
  const uint8_t volumes[4] = {127, 70, 100, 50}, pans[4] = {0, 127, 64, 30};
  for (uint8_t ch = 0; ch < 4; ++ch) {
    r.Send({static_cast<uint8_t>(0xB0 | ch), 7, volumes[ch]}, 0);
    r.Send({static_cast<uint8_t>(0xB0 | ch), 10, pans[ch]}, 0);
  }
  Song s;
  for (int block = 0; block < 240; ++block) {
    if (block < 120 && block % 3 == 0) {
      const int n = block / 3;
      const uint8_t ch = static_cast<uint8_t>(n % 4);
      const uint8_t key = static_cast<uint8_t>(40 + (n * 7) % 40);
      r.Send({static_cast<uint8_t>(0x90 | ch), key, static_cast<uint8_t>(60 + n % 60)}, (n * 37) % kBlock);
    }
    if (block >= 70 && block < 190 && block % 3 == 1) {
      const int n = (block - 70) / 3;
      const uint8_t ch = static_cast<uint8_t>(n % 4);
      const uint8_t key = static_cast<uint8_t>(40 + (n * 7) % 40);
      r.Send({static_cast<uint8_t>(0x80 | ch), key, 64}, (n * 53) % kBlock);
    }
    if (block == 40 || block == 100) {
      r.X().InsertSlot(0, 0).swapRequested = true;
      r.X().InsertSlot(2, 1).swapRequested = true;
    }
    r.Block(&s.frames, &s.byWorkers);
    int voices = 0;
    for (int ch = 0; ch < 4; ++ch)
      for (const CCorvelRTVoice* v = FirstVoice(r.X().ChannelVoices(ch)); v; v = v->Next()) ++voices;
    s.mostVoices = std::max(s.mostVoices, voices);
  }
  return s;
}

double PeakOf(const std::vector<float>& x) {
  double p = 0;
  for (float f : x) p = std::max(p, double(std::fabs(f)));
  return p;
}

TEST(RenderWorkers, ThreadedRenderEqualsTheAudioThreadsAlone) {
  const Song alone = Play(0);
  const double peak = PeakOf(alone.frames);
  ASSERT_GT(peak, 0.05);
  ASSERT_GE(alone.mostVoices, 24);
  for (int workers = 1; workers <= 3; ++workers) {
    SCOPED_TRACE(workers);
    // The workers really render voices, not only the audio thread: on a
    // full machine they may not be scheduled at all in one song (the audio
    // thread then renders their share itself), so the song plays again.
    long byWorkers = 0;
    for (int attempt = 0; attempt < 20 && byWorkers == 0; ++attempt) {
      const Song threaded = Play(workers);
      ASSERT_EQ(threaded.frames.size(), alone.frames.size());
      double worst = 0;
      size_t at = 0;
      for (size_t i = 0; i < alone.frames.size(); ++i) {
        const double d = std::fabs(double(threaded.frames[i]) - alone.frames[i]);
        if (d > worst) worst = d, at = i;
      }
      const double db = 20 * std::log10(worst / peak + 1e-300);
      ASSERT_LE(db, -120.0) << "worst at frame " << at / 2 << " (block " << at / 2 / kBlock << ")";
      byWorkers = threaded.byWorkers;
    }
    EXPECT_GT(byWorkers, 0) << "in twenty songs";
  }
}

// A finished voice's zone players go back to the shared pool and its
// sample's use ends only once the audio thread has mixed the block.
TEST(RenderWorkers, ZonePlayersReturnAndSampleUsesEndAfterTheVoicesFinish) {
  WorkerRig r(3);
  const int poolBefore = r.X().FreeZonePlayers().GetCount();
  for (int k = 0; k < 16; ++k) r.Send({0x90, static_cast<uint8_t>(48 + k), 100}, k * 5);
  std::vector<float> out;
  long byWorkers = 0;
  for (int b = 0; b < 4; ++b) r.Block(&out, &byWorkers);
  const CCorvelSample* sample = static_cast<const CCorvelSample*>(r.bank.samples.GetAt(1));
  EXPECT_EQ(sample->useCount.load(), 16);
  EXPECT_EQ(r.X().FreeZonePlayers().GetCount(), poolBefore - 16);
  r.engine->Execution()->AllNotesOff();
  for (int b = 0; b < 2000 && sample->useCount.load() > 0; ++b) r.Block(&out, &byWorkers);
  EXPECT_EQ(sample->useCount.load(), 0);
  EXPECT_EQ(r.X().FreeZonePlayers().GetCount(), poolBefore);
}

struct RangeCase {
  int workers;
  int voices;
  bool heavy;
  int ends[3];
};

// Workers start only under load and from 6, 9 and 12 voices; each takes
// trunc(voices x 0.5, 0.33, 0.25) consecutive entries from the front.
TEST(RenderWorkers, RangesFollowTheShareAndMinimumOfTheWorkerCount) {
  const RangeCase cases[] = {
      {1, 7, true, {3, 0, 0}},   {1, 6, true, {3, 0, 0}},    {1, 5, true, {0, 0, 0}},
      {2, 9, true, {2, 4, 0}},   {2, 8, true, {0, 0, 0}},    {2, 30, true, {9, 18, 0}},
      {3, 12, true, {3, 6, 9}},  {3, 11, true, {0, 0, 0}},   {3, 40, true, {10, 20, 30}},
      {3, 40, false, {0, 0, 0}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, " << c.voices << " voices, heavy " << c.heavy);
    WorkerRig r(c.workers, c.heavy);
    EXPECT_EQ(r.X().WorkerCount(), c.workers);
    for (int k = 0; k < c.voices; ++k)
      r.Send({static_cast<uint8_t>(0x90 | (k % 3)), static_cast<uint8_t>(30 + k), 100}, 0);
    std::vector<float> out;
    long byWorkers = 0;
    r.Block(&out, &byWorkers);
    r.Block(&out, &byWorkers);
    if (!c.heavy) ASSERT_FALSE(r.X().HeavyLoad());
    const CorvelRenderShare& w = r.X().WorkerShare();
    EXPECT_EQ(w.count, c.voices);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(w.ranges[k].End(), c.ends[k]) << "worker " << k;
      EXPECT_EQ(w.ranges[k].Cursor(), c.ends[k]) << "worker " << k;  // every entry claimed
    }
    if (c.ends[0] == 0) EXPECT_EQ(byWorkers, 0);
  }
}

TEST(RenderWorkers, NoWorkerThreadsWithoutExtraThreads) {
  WorkerRig none(0), capped(7);
  EXPECT_EQ(none.X().WorkerCount(), 0);
  EXPECT_EQ(capped.X().WorkerCount(), 3);
}

// Whether a thread of this process may take real-time priority here.
bool RealtimeGranted() {
  bool granted = false;
  std::thread([&] { granted = OsSetRealtimePriority(1); }).join();
  return granted;
}

// A thread's scheduling as the system reports it: its policy and priority.
struct Scheduling {
  int policy, priority;
};
Scheduling SchedulingOf(int tid) {
  sched_param p{};
  const int policy = sched_getscheduler(tid);
  if (sched_getparam(tid, &p) != 0) p.sched_priority = -1;
  return Scheduling{policy, p.sched_priority};
}

// Whether a thread of this process may take SCHED_FIFO priority here.
bool FifoGranted(int priority) {
  bool granted = false;
  std::thread([&] {
    sched_param p{};
    p.sched_priority = priority;
    granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
  }).join();
  return granted;
}

// Only the workers of an engine that a real-time device plays, and that
// does not render offline, run at real-time priority, and then one below
// the thread that renders the blocks, whatever its priority: never above
// it, nor above the scheduler's other real-time work. An offline render (a
// bounce, the plug-in's offline pass, a test) or a rendering thread of the
// normal policy keeps them at the normal policy, as the system reports it
// for each worker's thread after each of them has rendered voices.
TEST(RenderWorkers, OnlyAnEngineThatPlaysARealtimeDeviceHasRealtimeWorkers) {
  constexpr int kHigh = 20, kLow = 7;  // well below the scheduler's most and any rtprio limit
  const bool granted = RealtimeGranted() && FifoGranted(kHigh);
  struct Case {
    const char* what;
    bool device, realTime;
    int rendering;  // the rendering thread's SCHED_FIFO priority, 0: the normal policy
    int workers;    // what the workers should have, 0: the normal policy
  } cases[] = {
      {"an offline engine", false, false, kHigh, 0},
      {"an engine without a device rendering as if live", false, true, kHigh, 0},
      {"a device's engine rendering offline", true, false, kHigh, 0},
      {"a device's engine", true, true, kHigh, kHigh - 1},
      {"a device's engine on a thread of lower priority", true, true, kLow, kLow - 1},
      {"a device's engine on a thread of the normal policy", true, true, 0, 0},
      {"a device's engine, its thread real-time again", true, true, kHigh, kHigh - 1},
      {"a device's engine, offline again", true, false, kHigh, 0},
  };
  WorkerRig r(3);
  r.engine->realTime = false;
  const CCorvelPCFillThread* workers = dynamic_cast<const CCorvelPCFillThread*>(r.X().Workers());
  ASSERT_NE(workers, nullptr);
  int key = 0;
  // Note n of a stream of notes over four channels.
  const auto note = [&](uint8_t status, int n) {
    r.Send({static_cast<uint8_t>(status | (n % 4)), static_cast<uint8_t>(30 + n % 60), 100}, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int expected = granted ? c.workers : 0;
    r.engine->SetPlaysRealtimeDevice(c.device);
    r.engine->realTime = c.realTime;
    bool woke[3] = {};
    const auto matches = [&](int k) {
      const Scheduling s = SchedulingOf(workers->WorkerThreadId(k));
      return expected > 0 ? s.policy == SCHED_FIFO && s.priority == expected : s.policy == SCHED_OTHER;
    };
    const auto done = [&] {
      for (int k = 0; k < 3; ++k)
        if (!woke[k] || !matches(k)) return false;
      return true;
    };
    // The blocks render on a thread of their own, standing for the device's,
    // at the case's priority.
    std::thread device([&] {
      if (granted && c.rendering > 0) {
        sched_param p{};
        p.sched_priority = c.rendering;
        ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_FIFO, &p), 0);
      }
      // Voices enough for three workers: four new notes every 16 blocks, the
      // oldest four let go once two dozen are down.
      std::vector<float> out;
      long byWorkers = 0;
      for (int block = 0; block < 20000 && !done(); ++block) {
        if (block % 16 == 0) {
          for (int v = 0; v < 4; ++v, ++key) note(0x90, key);
          if (key >= 24)
            for (int v = 24; v > 20; --v) note(0x80, key - v);
        }
        out.clear();
        r.Block(&out, &byWorkers);
        for (int k = 0; k < 3; ++k) woke[k] = woke[k] || r.X().WorkerShare().ranges[k].rendered.load() > 0;
      }
    });
    device.join();
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(woke[k]) << "worker " << k << " never rendered";
      ASSERT_GT(workers->WorkerThreadId(k), 0);
      const Scheduling s = SchedulingOf(workers->WorkerThreadId(k));
      if (expected > 0) {
        EXPECT_EQ(s.policy, SCHED_FIFO) << "worker " << k;
        EXPECT_EQ(s.priority, expected) << "worker " << k;
      } else {
        EXPECT_EQ(s.policy, SCHED_OTHER) << "worker " << k;
      }
    }
  }
  if (!granted) GTEST_SKIP() << "no real-time priority granted here: only the normal policy was checked";
}

}  // namespace

// The sounding count walks only the channels the block rendered: it must
// still match every channel's voice list as channels start, finish and sit
// idle around each other, and while the engine is paused.
TEST(RenderWorkers, SoundingCountMatchesEveryChannelsVoices) {
  for (int workers : {0, 3}) {
    SCOPED_TRACE(workers);
    WorkerRig r(workers, workers > 0);
    auto walk = [&] {
      int n = 0;
      for (int c = 0; c < CCorvelExecution::kChannels; ++c) n += r.X().ChannelVoices(c).GetCount();
      return n;
    };
    std::vector<float> out;
    long byWorkers = 0;
    int most = 0;
    for (int b = 0; b < 400; ++b) {
      if (b == 1) r.Send({0x90, 60, 100}, 5);
      if (b == 3) r.Send({0x94, 64, 100}, 70);
      if (b == 3) r.Send({0x99, 67, 100}, 0);
      if (b == 6) r.Send({0x84, 64, 0}, 10);
      if (b == 9) r.Send({0x99, 71, 100}, 127);
      if (b == 20) r.Send({0x80, 60, 0}, 0);
      if (b == 30) r.Send({0x89, 67, 0}, 0);
      if (b == 30) r.Send({0x89, 71, 0}, 0);
      r.Block(&out, &byWorkers);
      ASSERT_EQ(r.engine->SoundingVoices(), walk()) << "block " << b;
      most = std::max(most, walk());
    }
    EXPECT_GE(most, 3);
    EXPECT_EQ(walk(), 0);
    // Paused: nothing renders, a reset still empties a channel.
    r.Send({0x92, 60, 100}, 0);
    r.Block(&out, &byWorkers);
    ASSERT_EQ(r.engine->SoundingVoices(), 1);
    ASSERT_TRUE(r.X().Pause());
    r.X().ResetChannel(2);
    r.engine->ProcessBlock();
    EXPECT_EQ(r.engine->SoundingVoices(), walk());
    EXPECT_EQ(walk(), 0);
    r.X().Resume();
  }
}

// The claims themselves, with a test thread in a worker's place: what the
// audio thread waits for is the voice a worker is rendering, never a worker
// that has not woken.
namespace {

// Until the flag is up, with a bound so that a fault fails instead of hanging.
bool SpinUntil(const std::atomic<bool>& flag) {
  for (long i = 0; i < 2000000000L && !flag.load(); ++i) std::this_thread::yield();
  return flag.load();
}

// The audio thread's half: stop the worker, take over what is left, wait.
int TakeOverAndWait(CorvelRenderShare& share, int workers) {
  int taken = 0;
  for (int k = 0; k < workers; ++k) {
    CorvelWorkerRange& r = share.ranges[k];
    r.stop.store(true);
    while (r.Claim() >= 0) ++r.taken, ++taken;
  }
  CCorvelPCFillThread::WaitForClaims(share, workers);
  return taken;
}

TEST(RenderWorkerClaims, AWorkerThatHasNotWokenCostsNoWait) {
  CorvelRenderShare share;
  share.ranges[0].Reset(0, 5);
  share.ranges[1].Reset(5, 9);
  EXPECT_EQ(TakeOverAndWait(share, 2), 9);
  EXPECT_EQ(share.waits.waits.load(), 0u);
  EXPECT_EQ(share.ranges[0].ClaimedByWorker(), 0u);
  // Woken at last, the worker finds its range used up.
  EXPECT_EQ(share.ranges[0].Claim(), -1);
  EXPECT_EQ(share.ranges[1].Claim(), -1);
}

// A worker in the middle of a voice: the audio thread takes the rest and
// returns only once that voice is counted, spinning first, then asleep.
TEST(RenderWorkerClaims, TheAudioThreadWaitsForTheVoiceAWorkerIsRendering) {
  for (const int64_t spinNs : {int64_t{50000000}, int64_t{1000}}) {
    SCOPED_TRACE(spinNs);
    CorvelRenderShare share;
    share.spinNs = spinNs;
    share.ranges[0].Reset(0, 6);
    std::atomic<bool> claimed{false}, release{false}, counted{false};
    int got = -1;
    std::thread worker([&] {
      got = share.ranges[0].Claim();
      claimed = true;
      SpinUntil(release);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // still rendering
      counted = true;
      share.ranges[0].CountRendered();
      EXPECT_EQ(share.ranges[0].Claim(), -1);  // the rest was taken over
    });
    ASSERT_TRUE(SpinUntil(claimed));
    EXPECT_EQ(got, 0);
    release = true;
    EXPECT_EQ(TakeOverAndWait(share, 1), 5);
    EXPECT_TRUE(counted.load()) << "returned before the worker's voice was rendered";
    worker.join();
    EXPECT_EQ(share.waits.waits.load(), 1u);
    EXPECT_EQ(share.waits.slept.load(), spinNs < 1000000 ? 1u : 0u);
    EXPECT_GE(share.waits.worstNs.load(), 10000000);
  }
}

// A worker late from one block claims against the next block's range as it
// was given out, never an entry of a range that was emptied: every entry of
// every block is claimed once, and nothing in a block without workers.
TEST(RenderWorkerClaims, ALateWorkerNeverClaimsAcrossARangeBeingGivenOut) {
  CorvelRenderShare share;
  CorvelWorkerRange& r = share.ranges[0];
  std::atomic<bool> done{false};
  std::atomic<int> round{0};
  std::atomic<long> strays{0};
  std::thread late([&] {
    while (!done.load(std::memory_order_relaxed)) {
      const int before = round.load();
      const int i = r.Claim();
      if (i < 0) continue;
      // Odd rounds give the worker nothing.
      if (before == round.load() && (before & 1)) ++strays;
      r.CountRendered();
    }
  });
  long entries = 0;
  for (int n = 0; n < 200000; ++n) {
    round.store(n);
    const bool given = (n & 1) == 0;
    r.Reset(0, given ? 8 : 0);
    int own = 0;
    while (r.Claim() >= 0) ++own, ++r.taken;
    CCorvelPCFillThread::WaitForClaims(share, 1);
    ASSERT_EQ(r.rendered.load() + static_cast<uint32_t>(own), given ? 8u : 0u) << "round " << n;
    entries += own + r.rendered.load();
  }
  done = true;
  late.join();
  EXPECT_EQ(strays.load(), 0);
  EXPECT_EQ(entries, 100000L * 8);
}

}  // namespace
