// Auditions through the hub: a start at a key, a second start of the same
// sample, a switch to another sample, and the stops, while a thread renders
// the engine's blocks as an audio device would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelRTAudition.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "support/TestRegistry.h"
#include "tests/host/HubBank.h"

namespace {
constexpr int kRate = 44100;
constexpr int kBlock = 128;

// A hub without an output device; blocks come from the test or its thread.
struct AuditionHub {
  TestRegistry registry;
  CorvelNexus hub;
  std::atomic<bool> run{false};
  std::atomic<long> blocks{0};  // rendered by the thread
  std::atomic<int> polls{0};
  std::thread audio;

  AuditionHub() {
    OsRegistryKey key;
    EXPECT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
    EXPECT_EQ(key.SetString(u"ALSA Device", u"tarrow_no_such_pcm"), kOsRegOk);
    AudioStartSettings s;
    s.audioType = kCorvelAudioDirectSound;
    s.sampleRate = kRate;
    s.bufferSize = kBlock;
    EXPECT_EQ(hub.Start(s), 2);
    if (hub.Engine()) hub.Engine()->realTime = false;
  }
  ~AuditionHub() { StopThread(); }
  // Blocks about as often as a device asks for them.
  void StartThread() {
    run = true;
    audio = std::thread([this] {
      while (run.load()) {
        hub.Engine()->ProcessBlock();
        blocks.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void StopThread() {
    run = false;
    if (audio.joinable()) audio.join();
  }
  void Render(int blocks, std::vector<float>* out) {
    for (int i = 0; i < blocks; ++i) {
      hub.Engine()->ProcessBlock();
      const CCorvelBuffer* b = hub.Execution()->OutputBus(0);
      if (out) out->insert(out->end(), b->data, b->data + 2 * kBlock);
    }
  }
  bool Active() const { return hub.Execution()->AuditionActive(); }
  // The stop's poll paced by the thread's blocks: each look at the audition
  // flag waits for one more block, however long the machine takes to run it,
  // so a poll that gives up has seen a hundred blocks go by.
  void PollByBlocks() { hub.SetStopPollWaitForTests(&AuditionHub::WaitForABlock, this); }
  static void WaitForABlock(void* self) {
    auto& h = *static_cast<AuditionHub*>(self);
    h.polls.fetch_add(1);
    const long seen = h.blocks.load();
    while (h.blocks.load() == seen) std::this_thread::yield();
  }
};

TEST(HubAudition, PlaysAtTheKeyAndASecondStartOfTheSameSampleChangesNothing) {
  AuditionHub h;
  ASSERT_NE(h.hub.AuditionPlayer(), nullptr);
  std::unique_ptr<CCorvelSample> s(SineBank::MakeSine());
  h.hub.AuditionSample(s.get(), 67);
  EXPECT_EQ(CorvelCurrentAuditionSample(), s.get());
  std::vector<float> out;
  h.Render(8, nullptr);
  h.Render(100, &out);
  // A second start would restart the sample; the phase carries on instead.
  h.hub.AuditionSample(s.get(), 48);
  std::vector<float> after;
  h.Render(100, &after);
  const double expected = SineBank::kFrequency * std::pow(2.0, 7 / 12.0);
  for (const auto* part : {&out, &after})
    for (int side = 0; side < 2; ++side)
      EXPECT_NEAR(1200 * std::log2(MeasuredHz(*part, side, part->size(), kRate, 2) / expected), 0, 1) << side;
  EXPECT_EQ(s->useCount.load(), 1);
  h.hub.StopAudition();
  EXPECT_EQ(s->useCount.load(), 0);
  EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr);
}

TEST(HubAudition, AStopReleasesAndEndsWithinThePollWhileBlocksRun) {
  AuditionHub h;
  std::unique_ptr<CCorvelSample> a(SineBank::MakeSine());
  std::unique_ptr<CCorvelSample> b(SineBank::MakeSine(2 * SineBank::kFrequency));
  a->loopInRelease = 1;  // it would loop on through the release
  h.StartThread();
  h.hub.AuditionSample(a.get(), 60);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Another sample: the first is stopped and waited for, then let go.
  h.hub.AuditionSample(b.get(), 60);
  EXPECT_EQ(a->useCount.load(), 0);
  EXPECT_TRUE(h.hub.AuditionPlayer()->Holds(b.get()));
  // The released voice ends the audition at a block: the poll sees it, and
  // does not give up on it and take the voice off its sample instead.
  h.PollByBlocks();
  EXPECT_TRUE(h.hub.StopAudition()) << "the poll gave up after " << h.polls.load() << " blocks";
  EXPECT_FALSE(h.Active());
  EXPECT_EQ(b->useCount.load(), 0);
  h.StopThread();
  std::vector<float> out;
  h.Render(4, &out);
  EXPECT_LT(RmsDb(out, 0, out.size()), -140);
}

TEST(HubAudition, AStopThatTimesOutLetsGoOfTheSampleBeforeItIsDeleted) {
  AuditionHub h;
  auto* s = SineBank::MakeSine();
  h.hub.AuditionSample(s, 60);
  h.Render(2, nullptr);
  // No block comes: the poll gives up, and the player lets go under its lock.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(h.hub.StopAudition());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, 400);
  EXPECT_FALSE(h.hub.AuditionPlayer()->Holds(s));
  EXPECT_EQ(s->useCount.load(), 0);
  delete s;
  // Blocks after the deletion read nothing of it (the sanitizer build checks).
  std::vector<float> out;
  h.Render(4, &out);
  EXPECT_FALSE(h.Active());
  EXPECT_LT(RmsDb(out, 0, out.size()), -140);
}

TEST(HubAudition, ASampleAboutToBeFreedIsForgottenAndTheReleaseStepDoesNotWait) {
  AuditionHub h;
  h.StartThread();
  for (bool release : {false, true}) {
    SCOPED_TRACE(release);
    auto* s = SineBank::MakeSine();
    h.hub.AuditionSample(s, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (release)
      h.hub.ReleaseAudition();
    else
      h.hub.ForgetAuditionSample(s);
    EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr);
    EXPECT_FALSE(h.hub.AuditionPlayer()->Holds(s));
    delete s;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  h.StopThread();
}

// A preview plays the player on a copy of its own without making it the
// current audition sample: forgetting that copy still stops the player.
TEST(HubAudition, ForgettingAPreviewsSampleStopsThePlayerOnIt) {
  AuditionHub h;
  std::unique_ptr<CCorvelSample> copy(SineBank::MakeSine());
  h.hub.AuditionPlayer()->Start(copy.get(), 60);  // as the preview thread starts it
  h.hub.Execution()->SetAuditionActive(true);
  h.Render(4, nullptr);
  ASSERT_EQ(CorvelCurrentAuditionSample(), nullptr);
  h.hub.ForgetAuditionSample(copy.get());
  EXPECT_FALSE(h.hub.AuditionPlayer()->Holds(copy.get()));
  EXPECT_FALSE(h.Active());
  EXPECT_EQ(copy->useCount.load(), 0);
}

// A short sample that played to its end is no audition in progress: the same
// sample auditioned again starts again.
TEST(HubAudition, ASampleThatPlayedOutPlaysAgain) {
  AuditionHub h;
  std::unique_ptr<CCorvelSample> s(SineBank::MakeSine());
  s->loopMode = 0;
  s->frameCount = 2000;  // a little under 50 ms, no loop
  h.hub.AuditionSample(s.get(), 60);
  std::vector<float> first;
  h.Render(4, &first);
  EXPECT_GT(RmsDb(first, 0, first.size()), -40);
  for (int i = 0; i < 400 && h.Active(); ++i) h.Render(1, nullptr);
  ASSERT_FALSE(h.Active()) << "the sample did not end";
  std::vector<float> silent;
  h.Render(2, &silent);
  ASSERT_LT(RmsDb(silent, 0, silent.size()), -140);
  h.hub.AuditionSample(s.get(), 60);
  std::vector<float> again;
  h.Render(1, &again);
  EXPECT_GT(RmsDb(again, 0, again.size()), -40) << "the second audition is silent";
  h.hub.StopAudition();
}

}  // namespace
