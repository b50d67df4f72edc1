// The audition player through output bus 0, driven block by block as a device
// would: pitch and level measured on what the engine renders, and a sample
// taken away while the audio thread is playing it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "RenderRig.h"
#include "engine/core/CorvelRTAudition.h"
#include "engine/osc/CorvelRTOscillator.h"

namespace {

constexpr int kNoteOn = 0x90;

// Frequency from the span of the rising zero crossings of one channel of
// interleaved stereo frames, each crossing interpolated between frames.
double SpanHz(const std::vector<float> &stereo, int channel, double rate = 44100) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = 2 + channel; i < stereo.size(); i += 2) {
    const float a = stereo[i - 2], b = stereo[i];
    if (a < 0 && b >= 0) {
      const double at = double(i / 2 - 1) + a / double(a - b);
      if (first < 0) first = at;
      last = at;
      ++count;
    }
  }
  return count > 1 ? rate * (count - 1) / (last - first) : 0;
}

double RmsDb(const std::vector<float> &stereo, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = channel; i < stereo.size(); i += 2, ++n) sum += double(stereo[i]) * stereo[i];
  return n ? 10 * std::log10(sum / n + 1e-30) : -300;
}

struct AuditionRig : RenderRig {
  CCorvelRTAudition *player = nullptr;
  CCorvelExecution *execution = nullptr;
  AuditionRig() : RenderRig(16384) {
    player = engine->Audition();
    execution = engine->Execution();
    execution->SetHeadroomGain(0.5f);
  }
  void Start(CCorvelSample *s, int key) {
    player->Start(s, key);
    execution->SetAuditionActive(true);
  }
};

constexpr double kAmplitude = 16000.0 / 32768.0;

TEST(Audition, PlaysTheKeyAtItsPitchAndTheMasterLevelThroughBusZero) {
  struct Case {
    int root;
    int key;
    bool highQuality;
  };
  const Case cases[] = {{60, 60, false}, {60, 72, false}, {60, 53, true}, {57, 64, true}, {69, 45, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "root " << c.root << " key " << c.key << " hq " << c.highQuality);
    AuditionRig rig;
    rig.engine->Execution()->OscillatorCreator()->SetHighQuality(c.highQuality);
    std::unique_ptr<CCorvelSample> s(MakeSineSample({441}, 16000));
    s->rootKey = c.root;
    rig.Start(s.get(), c.key);
    std::vector<float> out;
    rig.Render(8);  // past the master glide's start
    rig.Render(200, &out);
    const double expected = 441.0 * std::pow(2.0, (c.key - c.root) / 12.0);
    for (int side = 0; side < 2; ++side) {
      const double hz = SpanHz(out, side);
      EXPECT_NEAR(1200 * std::log2(hz / expected), 0.0, 1.0) << side << " " << hz;
      // A sine's RMS at the headroom gain of one half.
      EXPECT_NEAR(RmsDb(out, side), 20 * std::log10(kAmplitude / std::sqrt(2.0) * 0.5), 0.2) << side;
    }
    EXPECT_TRUE(rig.execution->AuditionActive());
    rig.player->Detach();
  }
}

TEST(Audition, ReplacesTheChannelsMixAndHonoursTheChannelSelection) {
  AuditionRig rig;
  // A note on channel 0 plays the rig's constant sample into bus 0.
  rig.Send({kNoteOn, 60, 127});
  std::vector<float> before;
  rig.Render(20);
  rig.Render(4, &before);
  ASSERT_GT(RmsDb(before, 0), -20);

  std::unique_ptr<CCorvelSample> s(MakeSineSample({441}, 16000));
  s->SetChannelFlags(1, 0);  // the left channel only
  rig.Start(s.get(), 60);
  std::vector<float> out;
  rig.Render(2);
  rig.Render(100, &out);
  EXPECT_NEAR(SpanHz(out, 0), 441.0, 0.3);
  EXPECT_NEAR(RmsDb(out, 0), 20 * std::log10(kAmplitude / std::sqrt(2.0) * 0.5), 0.2);
  // The channel's constant is gone from both sides, and the right is silent.
  EXPECT_LT(RmsDb(out, 1), -140);
  double mean = 0;
  for (size_t i = 0; i < out.size(); i += 2) mean += out[i];
  EXPECT_NEAR(mean / (out.size() / 2), 0.0, 1e-3);
  rig.player->Detach();
}

TEST(Audition, AMonoSampleSoundsOnBothSidesAndNoSampleStaysIdle) {
  AuditionRig rig;
  rig.player->Start(nullptr, 60);
  EXPECT_FALSE(rig.player->KeepPlaying());

  std::unique_ptr<CCorvelSample> s(MakeSineSample({441}, 16000));
  s->channelFlags = kCvChannelMono;
  rig.Start(s.get(), 60);
  std::vector<float> out;
  rig.Render(2);
  rig.Render(50, &out);
  for (int side = 0; side < 2; ++side) EXPECT_NEAR(SpanHz(out, side), 441.0, 0.3) << side;
  EXPECT_NEAR(RmsDb(out, 1) - RmsDb(out, 0), 0.0, 0.01);
  rig.player->Detach();
}

TEST(Audition, AReleaseEndsItAtTheNextBlockAndGivesBackTheUse) {
  AuditionRig rig;
  std::unique_ptr<CCorvelSample> s(MakeSineSample({441}, 16000, true));
  rig.Start(s.get(), 60);
  rig.Render(4);
  EXPECT_EQ(s->useCount.load(), 1);
  rig.player->Release();
  rig.Render(1);
  EXPECT_FALSE(rig.execution->AuditionActive());
  EXPECT_EQ(s->useCount.load(), 0);
  // The channels have bus 0 again: nothing plays on them, so it is silent.
  std::vector<float> out;
  rig.Render(4, &out);
  EXPECT_LT(RmsDb(out, 0), -140);
}

TEST(Audition, AnUnloopedSampleEndsByItself) {
  AuditionRig rig;
  std::unique_ptr<CCorvelSample> s(MakeSineSample({441}, 16000));
  s->loopMode = 0;
  rig.Start(s.get(), 72);  // an octave up: half a second
  int blocks = 0;
  while (rig.execution->AuditionActive() && blocks < 1000) {
    rig.Render(1);
    ++blocks;
  }
  EXPECT_FALSE(rig.execution->AuditionActive());
  EXPECT_NEAR(blocks * RenderRig::kBlock / 44100.0, 0.5, 0.05);
  EXPECT_EQ(s->useCount.load(), 0);
}

// The audio thread renders without pause while the user interface starts
// auditions and takes their samples away to delete them; under the address
// sanitizer a read of a freed sample fails the run.
// The audio thread never waits for the user interface: a block that finds the
// player held is silent, and the audition goes on at the next free block.
TEST(Audition, ABlockThatFindsThePlayerHeldIsSilentAndNeverWaits) {
  AuditionRig rig;
  std::unique_ptr<CCorvelSample> s(MakeSineSample({441}, 16000));
  rig.Start(s.get(), 60);
  rig.Render(8);
  std::atomic<bool> held{false}, rendered{false}, renderedWhileHeld{false};
  std::thread holder([&] {
    gCorvelPlatform->EnterLock(rig.player->PlayerLock());
    held = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!rendered && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    renderedWhileHeld = rendered.load();
    gCorvelPlatform->LeaveLock(rig.player->PlayerLock());
  });
  while (!held) std::this_thread::yield();
  std::vector<float> whileHeld;
  rig.Render(2, &whileHeld);
  rendered = true;
  holder.join();
  EXPECT_TRUE(renderedWhileHeld) << "a block waited for the player's lock";
  EXPECT_EQ(RmsDb(whileHeld, 0), -300) << "silent while held";
  EXPECT_TRUE(rig.execution->AuditionActive()) << "the audition goes on";
  std::vector<float> after;
  rig.Render(40, &after);
  EXPECT_NEAR(RmsDb(after, 0), 20 * std::log10(kAmplitude / std::sqrt(2.0) * 0.5), 0.5);
  rig.player->Detach();
}

TEST(Audition, ASampleLetGoUnderTheLockMayBeDeletedWhileTheBlocksRun) {
  AuditionRig rig;
  std::atomic<bool> run{true};
  std::thread audio([&] {
    while (run.load()) rig.engine->ProcessBlock();
  });
  for (int i = 0; i < 200; ++i) {
    auto *s = MakeSineSample({441 + i}, 16000);
    rig.Start(s, 48 + i % 30);
    std::this_thread::yield();
    EXPECT_TRUE(rig.player->Detach(s) || !rig.player->Holds(s));
    delete s;
  }
  run = false;
  audio.join();
  // With the sample gone the next block ends the audition and clears bus 0.
  rig.Render(1);
  EXPECT_FALSE(rig.execution->AuditionActive());
}

}  // namespace
