#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "DspCommandFixture.h"
#include "commands/framework/CommandProcessor.h"
#include "dsp/CorvelDspAnalysisCommands.h"
#include "dsp/CorvelDspHubPreviewAudition.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelEngine.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "samples/CorvelMarkers.h"

namespace {

constexpr int kRate = 44100;

std::vector<int32_t> Positions(const CCvBeatMarkerList& list) {
  std::vector<int32_t> p;
  for (int i = 0; i < list.GetCount(); ++i) p.push_back(list.Item(i)->position);
  return p;
}

class DspAnalysisTest : public DspCommandTest {
 protected:
  CCorvelSample& Bank() { return *link.Bank().samples->GetSample(1); }

  // A stereo 120 BPM click track of ten seconds, clicks at 0.25 s + k x 0.5 s.
  void ClickTrack() {
    const int frames = kRate * 10;
    std::vector<float> x(frames, 0.0f);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> noise(-1, 1);
    for (double t = 0.25; t < 10; t += 0.5) {
      const int at = static_cast<int>(t * kRate);
      clicks.push_back(at);
      for (int i = 0; i < 441 && at + i < frames; ++i) x[at + i] = 0.4f * noise(rng) * std::exp(-i / 80.0f);
    }
    MakeSample(x, x);
    Bank().rate = kRate;
  }
  std::vector<int> clicks;
};

TEST_F(DspAnalysisTest, BeatAnalysisMarksTheClicksOfAKnownTempoAndUndoes) {
  ClickTrack();
  Bank().beatMarkers->AppendItem(new CCvBeatMarker(1234));
  Bank().noteOnsets->AppendItem(new CCvNoteOnset(777, 1.0f));
  CommandProcessor processor;
  ASSERT_TRUE(processor.Submit(new CorvelDspBeatAnalysisCommand(nullptr, 1, 60, 170, 2, 0, 4, true, true), true));
  EXPECT_EQ(processor.HistorySize(), 1u);
  EXPECT_EQ(agent.held, 0);
  CCorvelSample& s = Bank();
  EXPECT_NEAR(s.tempo, 120.0f, 1.0f);
  const std::vector<int32_t> beats = Positions(*s.beatMarkers);
  ASSERT_GE(beats.size(), 18u);
  for (int32_t b : beats) {
    int nearest = 1 << 30;
    for (int c : clicks) nearest = std::min(nearest, std::abs(c - b));
    EXPECT_LE(nearest, kRate * 15 / 1000) << b;
  }
  for (int j = 0; j < s.beatMarkers->GetCount(); ++j) EXPECT_EQ(s.beatMarkers->Item(j)->isTempoPoint, j % 4 == 0) << j;
  EXPECT_GE(s.noteOnsets->GetCount(), static_cast<int>(clicks.size()) - 1);
  for (int i = 0; i < s.noteOnsets->GetCount(); ++i) {
    int nearest = 1 << 30;
    for (int c : clicks) nearest = std::min(nearest, std::abs(c - s.noteOnsets->Item(i)->position));
    EXPECT_LE(nearest, kRate * 15 / 1000) << s.noteOnsets->Item(i)->position;
  }
  const std::vector<int32_t> found = beats;

  // Undo puts back the markers and onsets and keeps the detected tempo.
  ASSERT_TRUE(processor.Undo());
  EXPECT_EQ(Positions(*Bank().beatMarkers), std::vector<int32_t>{1234});
  ASSERT_EQ(Bank().noteOnsets->GetCount(), 1);
  EXPECT_EQ(Bank().noteOnsets->Item(0)->position, 777);
  EXPECT_EQ(Bank().halfBeatMarkers->GetCount(), 0);
  EXPECT_NEAR(Bank().tempo, 120.0f, 1.0f);
  ASSERT_TRUE(processor.Redo());
  EXPECT_EQ(Positions(*Bank().beatMarkers), found);
  EXPECT_TRUE(messages.empty());
}

TEST_F(DspAnalysisTest, BeatAnalysisChangesNothingWhenItCannotRun) {
  ClickTrack();
  Bank().beatMarkers->AppendItem(new CCvBeatMarker(1234));
  // The engine cannot be held away from the bank.
  agent.allowQuiesce = false;
  CorvelDspBeatAnalysisCommand refused(nullptr, 1, 60, 170, 2, 0, 4, true, true);
  EXPECT_FALSE(refused.Do());
  EXPECT_EQ(Positions(*Bank().beatMarkers), std::vector<int32_t>{1234});
  agent.allowQuiesce = true;
  // No sample of that number: false, and nothing said.
  CorvelDspBeatAnalysisCommand missing(nullptr, 7, 60, 170, 2, 0, 4, true, true);
  EXPECT_FALSE(missing.Do());
  EXPECT_FALSE(missing.Undo());
  EXPECT_TRUE(messages.empty());
  // Both flags off: the analysis runs and the markers stay.
  CorvelDspBeatAnalysisCommand neither(nullptr, 1, 60, 170, 2, 0, 4, false, false);
  EXPECT_TRUE(neither.Do());
  EXPECT_EQ(Positions(*Bank().beatMarkers), std::vector<int32_t>{1234});
  EXPECT_EQ(Bank().noteOnsets->GetCount(), 0);
}

// A centre-panned 1 kHz sine and a hard-left 3 kHz one, 3 s.
constexpr double kCentreHz = 1000, kSideHz = 3000;
constexpr int kFrames = kRate * 3, kFirst = 20000, kLast = 110000;

struct Panned {
  std::vector<float> left, right;
  Panned() : left(kFrames), right(kFrames) {
    for (int i = 0; i < kFrames; ++i) {
      const float centre = static_cast<float>(0.3 * std::sin(2 * kTestPi * kCentreHz * i / kRate));
      left[i] = centre + static_cast<float>(0.3 * std::sin(2 * kTestPi * kSideHz * i / kRate));
      right[i] = centre;
    }
  }
};

// Change in dB of a tone in [from, from + n) of `out` against the same frames of `in`.
double Change(const float* out, const float* in, int n, double hz) {
  return Db(ToneAmplitude(out, n, hz, kRate) / ToneAmplitude(in, n, hz, kRate));
}

TEST_F(DspAnalysisTest, CentrisolTakesTheCentreDownAndKeepsTheSide) {
  const Panned p;
  CCorvelEditSample& s = MakeSample(p.left, p.right, kFirst, kLast);
  s.rate = kRate;
  CentrisolSettings settings;
  settings.gainDb = -20;
  CorvelDspVoxCommand cmd(nullptr, s, settings);
  ASSERT_TRUE(cmd.Do());
  const std::vector<float> l = Committed(0), r = Committed(1);
  const int from = kFirst + 6144, n = 32768;
  EXPECT_NEAR(Change(r.data() + from, p.right.data() + from, n, kCentreHz), -20, 0.5);
  EXPECT_NEAR(Change(l.data() + from, p.left.data() + from, n, kCentreHz), -20, 0.5);
  EXPECT_NEAR(Change(l.data() + from, p.left.data() + from, n, kSideHz), 0, 1);
  // Outside the selection nothing changes.
  EXPECT_TRUE(std::equal(p.left.begin(), p.left.begin() + kFirst, l.begin()));
  EXPECT_TRUE(std::equal(p.left.begin() + kLast + 1, p.left.end(), l.begin() + kLast + 1));
  ASSERT_TRUE(cmd.Undo());
  EXPECT_EQ(Committed(0), p.left);

  // A mono sample is refused and nothing is stored.
  agent.committed.reset();
  CCorvelEditSample& mono = MakeSample(p.left, {}, kFirst, kLast);
  CorvelDspVoxCommand refused(nullptr, mono, settings);
  EXPECT_FALSE(refused.Do());
  EXPECT_FALSE(agent.committed);
}

// An audition whose play position the test sets.
class FakeAudition : public CorvelDspPreviewAudition {
 public:
  void Start(CCorvelSample* s, int32_t k) override {
    sample = s;
    key = k;
    ++starts;
  }
  void Stop() override { ++stops; }
  bool Active() override { return true; }
  double PlayPosition() override {
    ++polls;
    return position.load();
  }
  // Waits until the preview thread has polled `more` times since `from`.
  bool PolledSince(int from, int more) {
    for (int i = 0; i < 5000 && polls.load() < from + more; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return polls.load() >= from + more;
  }
  std::atomic<CCorvelSample*> sample{nullptr};
  std::atomic<int> key{0}, starts{0}, stops{0}, polls{0};
  std::atomic<double> position{0};
};

TEST_F(DspAnalysisTest, CentrisolPreviewLoopsTheSelectionWithTheLiveSettings) {
  FakeAudition audition;
  CorvelDspInstallPreviewAudition(&audition);
  const Panned p;
  CCorvelEditSample& s = MakeSample(p.left, p.right, kFirst, kLast);
  s.rate = kRate;
  {
    CorvelDspVoxPreview preview(nullptr, s);
    CCorvelEditSample* loop = preview.PreviewSample();
    ASSERT_TRUE(loop);
    ASSERT_EQ(loop->frameCount, kLast - kFirst + 1);
    EXPECT_EQ(loop->loopMode, 1);
    ASSERT_EQ(loop->loopZones->GetCount(), 1);
    EXPECT_EQ(loop->loopZones->Item(0)->end, loop->frameCount);
    EXPECT_EQ(preview.State(), CorvelDspVoxCommand::kIdle);

    // Heard from frame 0 on: the thread starts the audition after 10000
    // frames and then waits, no more than 10000 frames ahead of it.
    ASSERT_TRUE(preview.Start());
    EXPECT_FALSE(preview.Start());
    ASSERT_TRUE(audition.PolledSince(0, 5));
    EXPECT_EQ(audition.starts.load(), 1);
    EXPECT_EQ(audition.sample.load(), loop);
    EXPECT_EQ(audition.key.load(), 60);
    EXPECT_EQ(preview.State(), CorvelDspVoxCommand::kPlaying);
    // Frames up to there went through at 0 dB.
    const float* l = loop->Floats(0);
    const float* r = loop->Floats(1);
    const float* inR = p.right.data() + kFirst;
    EXPECT_NEAR(Change(r + 6144, inR + 6144, 4096, kCentreHz), 0, 0.5);

    // The dialog takes the centre down; once the audition has moved on, the
    // frames processed since carry the new gain.
    CentrisolSettings live;
    live.gainDb = -20;
    preview.Live().Store(live);
    const int polled = audition.polls.load();
    audition.position = 10240;
    ASSERT_TRUE(audition.PolledSince(polled, 12));
    // It waits at the hop at 20480, more than 10000 frames ahead; the frames
    // from 16384 to there came only from hops after the change.
    EXPECT_NEAR(Change(r + 16384, inR + 16384, 4096, kCentreHz), -20, 0.5);
    EXPECT_NEAR(Change(l + 16384, p.left.data() + kFirst + 16384, 4096, kSideHz), 0, 1);

    preview.Stop();
    EXPECT_EQ(preview.State(), CorvelDspVoxCommand::kIdle);
    EXPECT_EQ(audition.stops.load(), 1);
    // Started again, it runs until the preview is destroyed.
    audition.position = 0;
    const int before = audition.polls.load();
    ASSERT_TRUE(preview.Start());
    ASSERT_TRUE(audition.PolledSince(before, 5));
    EXPECT_EQ(audition.starts.load(), 2);
  }
  EXPECT_EQ(audition.stops.load(), 2);
  EXPECT_TRUE(messages.empty());

  // A mono selection has no preview sample and cannot start.
  CCorvelEditSample& mono = MakeSample(p.left, {}, kFirst, kLast);
  CorvelDspVoxPreview none(nullptr, mono);
  EXPECT_FALSE(none.PreviewSample());
  EXPECT_FALSE(none.Start());
  CorvelDspInstallPreviewAudition(nullptr);
}

// Through the hub's own audition player, rendered block by block at about
// the pace of a device: the preview is heard on bus 0, and the dialog's live
// change reaches the ear a hop or two later.
TEST_F(DspAnalysisTest, CentrisolPreviewIsHeardThroughTheHubsAudition) {
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  ASSERT_EQ(key.SetString(u"ALSA Device", u"tarrow_no_such_pcm"), kOsRegOk);
  CorvelNexus hub;
  AudioStartSettings start;
  start.audioType = kCorvelAudioDirectSound;
  start.sampleRate = kRate;
  start.bufferSize = 128;
  ASSERT_EQ(hub.Start(start), 2);  // no device: blocks come from the test
  ASSERT_NE(hub.AuditionPlayer(), nullptr);
  hub.Engine()->realTime = false;
  CorvelDspHubPreviewAudition audition(&hub);
  CorvelDspInstallPreviewAudition(&audition);

  const Panned p;
  CCorvelEditSample& s = MakeSample(p.left, p.right, kFirst, kLast);
  s.rate = kRate;
  std::vector<float> left, right;
  auto render = [&](int frames) {
    for (int n = 0; n < frames; n += 128) {
      hub.Engine()->ProcessBlock();
      const CCorvelBuffer* b = hub.Execution()->OutputBus(0);
      for (int i = 0; i < 128; ++i) {
        left.push_back(b->data[2 * i]);
        right.push_back(b->data[2 * i + 1]);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(2900));
    }
  };
  {
    CorvelDspVoxPreview preview(nullptr, s);
    ASSERT_TRUE(preview.Start());
    for (int i = 0; i < 5000 && !audition.Active(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(audition.Active());
    render(24576);
    EXPECT_GT(audition.PlayPosition(), 20000);
    const double centreBefore = ToneAmplitude(right.data() + 16384, 8192, kCentreHz, kRate);
    const double sideBefore = ToneAmplitude(left.data() + 16384, 8192, kSideHz, kRate);
    EXPECT_GT(centreBefore, 0.01);

    CentrisolSettings live;
    live.gainDb = -20;
    preview.Live().Store(live);
    render(40960);
    const size_t at = right.size() - 8192;
    EXPECT_NEAR(Db(ToneAmplitude(right.data() + at, 8192, kCentreHz, kRate) / centreBefore), -20, 1);
    EXPECT_NEAR(Db(ToneAmplitude(left.data() + at, 8192, kSideHz, kRate) / sideBefore), 0, 1);

    preview.Stop();
    EXPECT_FALSE(audition.Active());
    left.clear();
    right.clear();
    render(1024);
    EXPECT_EQ(*std::max_element(right.begin(), right.end()), 0.0f);
  }
  CorvelDspInstallPreviewAudition(nullptr);
  hub.Stop();
}

TEST_F(DspAnalysisTest, CentrisolPreviewWithoutAnAuditionStillStops) {
  const Panned p;
  CCorvelEditSample& s = MakeSample(p.left, p.right, kFirst, kFirst + 30000);
  CorvelDspVoxPreview preview(nullptr, s);
  ASSERT_TRUE(preview.Start());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  preview.Stop();
  EXPECT_EQ(preview.State(), CorvelDspVoxCommand::kIdle);
}

}  // namespace
