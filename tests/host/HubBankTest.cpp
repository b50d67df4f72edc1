#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/CorvelEngine.h"
#include "engine/base/CorvelBuffer.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/EngineQuiesce.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CvSampleStreamManager.h"
#include "support/TestDirs.h"
#include "support/TestRegistry.h"
#include "tests/host/HubBank.h"

#include "tests/host/OfflineHub.h"

TEST(HubStart, TheDataManagerComesOnceAndAStreamerWithEveryStart) {
  struct Case {
    bool streaming;
    int mostStreamed, prerollMs;
    int limit, preloadFrames;
  } cases[] = {
      {true, 64, 1000, 64, kRate},
      {false, 8, 1000, 16, kRate},
      // Below the stream manager's least pre-load.
      {true, 100, 100, 100, CCvSampleStreamManager::kMinPreloadFrames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mostStreamed);
    const AudioStartSettings s = OfflineHub::Settings(c.streaming, c.mostStreamed, c.prerollMs);
    OfflineHub o(s);
    CorvelNexus& hub = o.hub;
    CCorvelDataManager* manager = hub.DataManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->IsStreaming(), c.streaming);
    EXPECT_EQ(manager->GetStreamedSampleLimit(), c.limit);
    ASSERT_NE(hub.StreamManager(), nullptr);
    EXPECT_EQ(hub.StreamManager()->GetPreloadFrames(), c.preloadFrames);
    const int32_t blockTime = static_cast<int32_t>(int64_t{gCorvelPlatform->GetIoBlockSize()} * 1000000 / kRate);
    EXPECT_EQ(hub.StreamManager()->GetBlockTime(), blockTime);
    EXPECT_FLOAT_EQ(hub.StreamManager()->GetBlockTimeReciprocal(), 1.0f / blockTime);
    ASSERT_NE(hub.Streamer(), nullptr);
    EXPECT_EQ(hub.Streamer()->GetStreamManager(), hub.StreamManager());
    EXPECT_TRUE(hub.Streamer()->IsThreadRunning());

    hub.Stop();
    EXPECT_EQ(hub.Streamer(), nullptr);
    EXPECT_EQ(hub.DataManager(), manager);

    // A restart keeps the bank and its settings; the new streamer serves the
    // same stream manager, which runs again after the old streamer's end.
    AudioStartSettings other = s;
    other.streaming = !c.streaming;
    other.sampleRate = 44100;
    EXPECT_EQ(hub.Start(other), 2);
    EXPECT_EQ(hub.DataManager(), manager);
    EXPECT_EQ(manager->IsStreaming(), c.streaming);
    ASSERT_NE(hub.Streamer(), nullptr);
    EXPECT_EQ(hub.Streamer()->GetStreamManager(), hub.StreamManager());
    EXPECT_TRUE(hub.StreamManager()->IsRunning());
    EXPECT_EQ(hub.StreamManager()->GetBlockTime(), int64_t{gCorvelPlatform->GetIoBlockSize()} * 1000000 / 44100);
  }
}

// A view's meter thread reads the master meters while the user interface
// stops and starts the engine: through the hub's lease it meets either no
// engine or a whole one, never one being deleted. Each new engine is read by
// the meter before the next stop, however long a loaded machine keeps the
// meter thread waiting for its turn.
TEST(HubStart, AMeterThreadReadsTheEngineUnderTheLeaseAcrossRestarts) {
  OfflineHub o;
  std::atomic<bool> run{true};
  std::atomic<int> withEngine{0};
  std::thread meter([&] {
    while (run.load()) {
      const CorvelNexus::ExecutionLease x = o.hub.LeaseExecution();
      if (x) {
        (void)x->masterPeaks[0].load();
        x->RequestMeterClear();
        withEngine.fetch_add(1);
      }
    }
  });
  auto readAgain = [&] {
    const int seen = withEngine.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (withEngine.load() <= seen && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return withEngine.load() > seen;
  };
  for (int i = 0; i < 8; ++i) {
    o.hub.Stop();
    EXPECT_FALSE(o.hub.LeaseExecution());
    EXPECT_EQ(o.hub.Start(OfflineHub::Settings()), 2);
    EXPECT_TRUE(readAgain()) << "restart " << i << ": the meter never met the new engine";
  }
  run = false;
  meter.join();
  EXPECT_TRUE(o.hub.LeaseExecution());
}

TEST(HubStart, StreamingSettingsAreWrittenBackAtShutDown) {
  struct Case {
    bool streaming;
    int mostStreamed, prerollMs;
    int readBackPrerollMs;
  } cases[] = {
      {false, 40, 1000, 1000},
      // The pre-load the stream manager uses, in milliseconds at 48000 Hz.
      {true, 64, 100, CCvSampleStreamManager::kMinPreloadFrames * 1000 / kRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prerollMs);
    const AudioStartSettings s = OfflineHub::Settings(c.streaming, c.mostStreamed, c.prerollMs);
    OfflineHub o(s);
    o.hub.SaveStreamingSettings();
    const AudioStartSettings back = ReadAudioStartSettings(nullptr);
    EXPECT_EQ(back.streaming, c.streaming);
    EXPECT_EQ(back.mostStreamedSamples, c.mostStreamed);
    EXPECT_EQ(back.streamingPreroll, c.readBackPrerollMs);
  }
}

TEST(HubBank, AnOpenedBankPlaysItsSineAndANewBankIsSilent) {
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);
  for (bool streaming : {false, true}) {
    SCOPED_TRACE(streaming);
    AudioStartSettings s = OfflineHub::Settings();
    s.streaming = streaming;
    OfflineHub o(s);
    ASSERT_EQ(o.hub.LoadFile(path), 0);
    EXPECT_EQ(o.hub.fileName, path.u16string());
    EXPECT_FALSE(o.hub.modified);

    o.Send(kNoteOn, 60, 127);
    std::vector<float> out;
    o.Render(40, &out);
    o.Send(kNoteOn, 60, 0);
    const size_t released = out.size();
    o.Render(40, &out);
    // Held part, after the attack and the start-up glide.
    const size_t from = 16 * 2 * kBlock;
    for (int side = 0; side < 2; ++side) {
      EXPECT_NEAR(RmsDb(out, from + side, released, 2), SineBank::ExpectedDb(s.headroom), 0.5) << side;
      EXPECT_NEAR(MeasuredHz(out, from + side, released, kRate, 2), SineBank::kFrequency, 0.5) << side;
    }
    const size_t tail = released + 2 * static_cast<size_t>((SineBank::kReleaseSeconds + 0.02) * kRate);
    EXPECT_LT(RmsDb(out, tail, out.size()), -120);

    ASSERT_TRUE(o.hub.NewBank());
    EXPECT_EQ(o.hub.fileName, u"Untitled.tqb");
    o.Send(kNoteOn, 60, 127);
    std::vector<float> after;
    o.Render(20, &after);
    EXPECT_LT(RmsDb(after, 0, after.size()), -120);

    // A missing file: the data manager's status, and the name stays untitled.
    EXPECT_EQ(o.hub.LoadFile(dir.path() / "Missing.tqb"), kCorvelNoFile);
    EXPECT_EQ(o.hub.fileName, u"Untitled.tqb");
  }
}

// Linear interpolation dulls a tone near the top of the sample's band, the
// kernel of the high-quality setting does not: the setting must reach the
// oscillators for the two to differ.
TEST(HubStart, TheHighQualityInterpolationSettingReachesTheOscillators) {
  TempDir dir;
  const auto path = dir.path() / "High.tqb";
  constexpr double kHigh = 1320 * SineBank::kSampleRate / double(SineBank::kFrames);  // 13230 Hz
  ASSERT_EQ(SineBank::Save(path, kHigh), 0);
  struct Case {
    bool highQuality;
    double lowestDb, highestDb;  // relative to the sine's own level
  } cases[] = {{true, -0.5, 0.5}, {false, -3.5, -1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highQuality);
    AudioStartSettings s = OfflineHub::Settings();
    s.highQualityInterpolation = c.highQuality;
    OfflineHub o(s);
    ASSERT_EQ(o.hub.LoadFile(path), 0);
    o.Send(kNoteOn, 60, 127);
    std::vector<float> out;
    o.Render(40, &out);
    const size_t from = 16 * 2 * kBlock;
    const double level = RmsDb(out, from, out.size(), 2) - SineBank::ExpectedDb(s.headroom);
    EXPECT_GE(level, c.lowestDb);
    EXPECT_LE(level, c.highestDb);
  }
}

TEST(EngineQuiesce, KeepsTheRenderOffTheBankWhileItChanges) {
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);
  OfflineHub o;
  ASSERT_EQ(o.hub.LoadFile(path), 0);
  CCorvelExecution& x = *o.hub.Execution();

  // The audio thread renders all the time, and notes keep arriving.
  struct AudioThread {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~AudioThread() {
      stop.store(true);
      if (thread.joinable()) thread.join();
    }
  } audio;
  audio.thread = std::thread([&] {
    while (!audio.stop.load()) {
      o.hub.Engine()->ProcessBlock();
      std::this_thread::yield();
    }
  });
  int checked = 0;
  for (int round = 0; round < 50; ++round) {
    o.Send(kNoteOn, static_cast<uint8_t>(48 + round % 24), 100);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    EngineQuiesce quiesce(&o.hub, round % 2 == 0);
    for (int look = 0; look < 3; ++look) {
      o.Send(kNoteOn, 60, 127);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ASSERT_TRUE(x.Paused());
      ASSERT_EQ(x.Bank(), nullptr);
      ASSERT_TRUE(o.ChannelSilent(SineBank::kChannel)) << round;
      ++checked;
    }
  }
  // After the guard the bank is back and notes play again.
  EXPECT_NE(x.Bank(), nullptr);
  EXPECT_FALSE(x.Paused());
  o.Send(kNoteOn, 72, 127);
  bool sounded = false;
  for (int i = 0; i < 500 && !sounded; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sounded = x.AdmittedVoices() > 0;  // the lists are the rendering thread's
  }
  EXPECT_TRUE(sounded);
  EXPECT_EQ(checked, 150);
}

TEST(EngineQuiesce, TheMultisetupSurvivesAttachAndDetach) {
  OfflineHub o;
  CCorvelData* bank = o.hub.DataManager()->GetBank();
  CCorvelMultiSetup& m = *bank->currentMultiSetup;
  CorvelMultiPart& p = m.parts[SineBank::kChannel];
  {
    EngineQuiesce change(&o.hub, false);
    SineBank::Fill(*bank);
    p.volume = 100;
    p.pan = -30;
    for (int k = 0; k < 16; ++k) p.controllers[k] = static_cast<int8_t>(k * 8);
    p.channelSetting = -1;
    p.outputBus = 5;
    p.filterSetting = 3;
    m.insertEnables[SineBank::kChannel][1] = 0;
    m.tempoLocks[SineBank::kChannel] = 1;
    m.parts[7].pan = 41;
    m.parts[7].outputBus = -1;
    m.tempo = 97.5f;
    m.masterOutputs[1] = 2;
    m.masterEnables[2] = 0;
    change.Reattach(true);
  }
  const CCorvelMultiSetup before(m);
  EXPECT_EQ(o.hub.Engine()->GetChannelProgram(SineBank::kChannel), 0);
  // A change through MIDI is live state: it goes into the multisetup at the next quiesce.
  o.Send(kControl, 7, 64);
  o.Render(4, nullptr);
  { EngineQuiesce quiesce(&o.hub, false); }

  EXPECT_EQ(p.volume, 64);
  EXPECT_EQ(p.presetNumber, 0);
  EXPECT_EQ(p.pan, -30);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(p.controllers[k], before.parts[SineBank::kChannel].controllers[k]) << k;
  EXPECT_EQ(p.channelSetting, -1);
  EXPECT_EQ(p.outputBus, 5);
  EXPECT_EQ(p.filterSetting, 3);
  EXPECT_EQ(m.insertEnables[SineBank::kChannel][0], 1);
  EXPECT_EQ(m.insertEnables[SineBank::kChannel][1], 0);
  EXPECT_EQ(m.tempoLocks[SineBank::kChannel], 1);
  EXPECT_EQ(m.parts[7].pan, 41);
  EXPECT_EQ(m.parts[7].outputBus, -1);
  EXPECT_EQ(m.parts[7].presetNumber, -1);
  EXPECT_FLOAT_EQ(m.tempo, 97.5f);
  EXPECT_EQ(m.masterOutputs[1], 2);
  EXPECT_EQ(m.masterEnables[2], 0);
  EXPECT_EQ(m.masterEnables[0], 1);
}
