// Sliced samples in speed mode: the slices follow the timeline (the tempo or
// the speed setting) while the pitch stays, and the grains crossfade without
// a step. Everything is measured on rendered audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "OscillatorRig.h"
#include "RenderRig.h"
#include "model/CorvelParamIds.h"

namespace {

using namespace osctest;

constexpr int kSlice = 11025;  // an eighth note at 120 BPM
constexpr int kSlices = 8;
constexpr int kBurst = 300;    // shorter than the 10 ms lead, so replays skip it

// Marks a slice at every kSlice frames, with the sample's tempo, and builds the
// fade tables the grains read.
void Slice(CCorvelSample* s, int slices = kSlices, float tempo = 120.0f) {
  for (int k = 0; k < slices; ++k) s->beatMarkers->AppendItem(new CCvBeatMarker(k * kSlice));
  s->tempo = tempo;
  s->RefreshMarkerGrid();
}

// A 1 kHz burst at the start of every slice, silence between them.
double Bursts(int, int i) {
  const int t = i % kSlice;
  if (t >= kBurst) return 0;
  return 0.8 * std::sin(2 * kPi * 1000.0 * t / kRate) * std::sin(kPi * t / kBurst);
}

// Frames at which the level rises above 0.05 after at least 2000 frames below it.
std::vector<double> Onsets(const std::vector<float>& y, int stride = 1, int channel = 0) {
  std::vector<double> at;
  int loud = -(1 << 20);
  const int n = static_cast<int>(y.size()) / stride;
  for (int i = 0; i < n; ++i) {
    if (std::fabs(y[i * stride + channel]) <= 0.05f) continue;
    if (i - loud >= 2000) at.push_back(i);
    loud = i;
  }
  return at;
}

// The median period of a tone from its rising zero crossings, as a frequency:
// robust against the few periods a crossfade of two phases bends.
double MedianFrequency(const std::vector<float>& y, int from, int stride = 1) {
  std::vector<double> crossings, periods;
  const int n = static_cast<int>(y.size()) / stride;
  for (int i = from + 1; i < n; ++i) {
    const double a = y[(i - 1) * stride], b = y[i * stride];
    if (a < 0 && b >= 0) crossings.push_back(i - 1 + a / (a - b));
  }
  for (size_t k = 1; k < crossings.size(); ++k) periods.push_back(crossings[k] - crossings[k - 1]);
  if (periods.empty()) return 0;
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return kRate / periods[periods.size() / 2];
}

double LargestStep(const std::vector<float>& y, int stride = 1) {
  double m = 0;
  for (size_t i = stride; i < y.size(); i += stride) m = std::max(m, double(std::fabs(y[i] - y[i - stride])));
  return m;
}

// The vectorised oscillator, which renders the speed mode, on a sliced sample.
struct SpeedRig : Rig {
  explicit SpeedRig(bool highQuality = false) : Rig(1, highQuality) { block.speed = 100; }
  // Timeline synced to a tempo, against the sample's 120 BPM.
  void StartAtTempo(CCorvelSample* s, double bpm) {
    osc->Setup(&zone, &block, s, 60, true);
    osc->SetStartOffset(0);
    osc->SetSpeedTempo(bpm);
    osc->StartSpeedMode();
  }
  // Timeline at a speed in percent of the pitch (the oscillator block's speed).
  void StartAtSpeed(CCorvelSample* s, double percent) {
    osc->Setup(&zone, &block, s, 60, false);
    osc->SetStartOffset(0);
    osc->SetSpeedTranspose(static_cast<float>(std::log2(percent / 100.0)));
    osc->StartSpeedMode();
  }
};

TEST(SpeedMode, SliceOnsetsFollowTheTempo) {
  auto s = MakeSample(kSlices * kSlice, 2, false, Bursts);
  ASSERT_TRUE(s);
  SetLoop(s.get(), 0, kSlices * kSlice);
  Slice(s.get());
  ASSERT_EQ(s->GetFadeLength(), 1764);
  // Stretched, unchanged and compressed timelines; 60 and 240 BPM are the ends
  // the timeline may reach (half and twice the pitch).
  for (double bpm : {60.0, 80.0, 120.0, 160.0, 240.0}) {
    for (bool hq : {false, true}) {
      SpeedRig r(hq);
      r.StartAtTempo(s.get(), bpm);
      ASSERT_TRUE(r.osc->speed);
      const double rate = bpm / 120.0;
      const std::vector<float> y = r.Render(static_cast<int>(kSlices * kSlice / rate) + kBlock);
      const std::vector<double> at = Onsets(y);
      ASSERT_GE(at.size(), size_t(kSlices)) << bpm << " BPM";
      for (int k = 0; k < kSlices; ++k)
        EXPECT_NEAR(at[k], k * kSlice / rate, 0.002 * kRate) << "slice " << k << " at " << bpm << " BPM";
      // Every slice sounds once: the replays that stretch it skip its onset.
      EXPECT_LE(at.size(), size_t(kSlices + 1)) << bpm << " BPM";
    }
  }
}

TEST(SpeedMode, PitchStaysWhileTheSpeedChanges) {
  // A steady 440 Hz tone cut into slices, mono and stereo, 16-bit and float.
  struct Case {
    int width;
    bool stereo;
    double percent;
  };
  const Case cases[] = {{2, false, 50}, {2, false, 100}, {2, false, 200}, {4, false, 71},
                        {4, true, 140}, {2, true, 50},   {4, false, 200}};
  for (const Case& c : cases) {
    auto s = MakeSample(kSlices * kSlice, c.width, c.stereo,
                        [](int, int i) { return 0.5 * std::sin(2 * kPi * 440.0 * i / kRate); });
    ASSERT_TRUE(s);
    SetLoop(s.get(), 0, kSlices * kSlice);
    Slice(s.get());
    for (bool hq : {false, true}) {
      SpeedRig r(hq);
      r.StartAtSpeed(s.get(), c.percent);
      EXPECT_NEAR(r.osc->timelineRate, c.percent / 100.0, 1e-3);
      const int stride = c.stereo ? 2 : 1;
      const std::vector<float> y = r.Render(3 * kRate);
      const double f = MedianFrequency(y, 0, stride);
      EXPECT_NEAR(f, 440.0, 440.0 * 0.003) << c.percent << "% width " << c.width << (hq ? " 8-tap" : " linear");
      // The level stays up through every crossfade (no gaps between grains).
      for (int from = 0; from + 4410 <= 3 * kRate; from += 4410)
        EXPECT_GT(Rms(y, from, from + 4410, stride), 0.5 / std::sqrt(2.0) * 0.6) << c.percent << "% at " << from;
    }
  }
}

TEST(SpeedMode, CrossfadesHaveNoStep) {
  // A 100 Hz tone moves at most 2 pi 100 / 44100 x 0.5 = 0.0071 per frame; a
  // grain switched without a fade would jump by up to the full amplitude.
  auto s = MakeSample(kSlices * kSlice, 2, false, [](int, int i) { return 0.5 * std::sin(2 * kPi * 100.0 * i / kRate); });
  ASSERT_TRUE(s);
  SetLoop(s.get(), 0, kSlices * kSlice);
  Slice(s.get());
  for (double percent : {50.0, 60.0, 80.0, 99.9, 100.0, 125.0, 170.0, 200.0}) {
    SpeedRig r;
    r.StartAtSpeed(s.get(), percent);
    const std::vector<float> y = r.Render(4 * kRate);
    EXPECT_LT(LargestStep(y), 0.0071 * 2) << percent << "%";
  }
}

TEST(SpeedMode, LoopWrapKeepsTheTimeline) {
  // The loop starts at the third slice's marker, or 100 frames into its burst:
  // after the first pass the timeline wraps there, and every slice of the loop
  // sounds once per pass, at the time the timeline reaches it. The grain that
  // wraps plays the loop's first onset, cut as far past the marker as at every
  // other slice.
  const int N = kSlices * kSlice;
  for (int into : {0, 100}) {
    const int S = 2 * kSlice + into;
    auto s = MakeSample(N, 2, false, Bursts);
    ASSERT_TRUE(s);
    SetLoop(s.get(), S, N);
    Slice(s.get());
    for (double bpm : {90.0, 120.0, 150.0}) {
      SpeedRig r;
      r.StartAtTempo(s.get(), bpm);
      const double rate = bpm / 120.0;
      const int passes = 3;
      const std::vector<float> y = r.Render(static_cast<int>((N + (passes - 1) * (N - S)) / rate));
      const std::vector<double> at = Onsets(y);
      std::vector<double> expected;
      for (int k = 0; k < kSlices; ++k) expected.push_back(k * kSlice / rate);
      for (int p = 1; p < passes; ++p)
        for (int k = 2; k < kSlices; ++k)
          expected.push_back((N + (p - 1) * (N - S) + std::max(0, k * kSlice - S)) / rate);
      ASSERT_GE(at.size(), expected.size()) << bpm << " BPM, loop " << into << " past the marker";
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(at[i], expected[i], 0.003 * kRate) << "onset " << i << " at " << bpm << " BPM, loop " << into;
      EXPECT_LE(at.size(), expected.size() + 1) << bpm << " BPM, loop " << into;
      EXPECT_TRUE(r.osc->Sounding());
    }
  }
}

TEST(SpeedMode, SelectedLoopZoneTakesOverAtTheWrap) {
  // A second loop zone over slices 2 and 3 is selected while the first pass
  // plays: the grains are inside their slices, so the change waits for the
  // wrap, where grains and timeline both move into the new loop and its two
  // slices repeat at the tempo.
  const int N = kSlices * kSlice;
  auto s = MakeSample(N, 2, false, Bursts);
  ASSERT_TRUE(s);
  SetLoop(s.get(), 0, N);
  s->loopZones->AppendItem(new CCvSampleLoopZone(2 * kSlice, 4 * kSlice));
  Slice(s.get());
  for (double bpm : {100.0, 140.0}) {
    SpeedRig r;
    r.StartAtTempo(s.get(), bpm);
    std::vector<float> y = r.Render(kBlock);
    r.osc->SelectLoop(0.75f, false, false);
    EXPECT_TRUE(r.osc->loopChange.pending);
    const double rate = bpm / 120.0;
    const std::vector<float> rest = r.Render(static_cast<int>((N + 6 * kSlice) / rate));
    y.insert(y.end(), rest.begin(), rest.end());
    EXPECT_FALSE(r.osc->loopChange.pending);
    EXPECT_EQ(r.osc->loopStart, 2 * kSlice);
    const std::vector<double> at = Onsets(y);
    std::vector<double> expected;
    for (int k = 0; k < kSlices; ++k) expected.push_back(k * kSlice / rate);
    for (int m = 0; m < 6; ++m) expected.push_back((N + m * kSlice) / rate);
    ASSERT_GE(at.size(), expected.size()) << bpm;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(at[i], expected[i], 0.003 * kRate) << "onset " << i;
  }
}

TEST(SpeedMode, ReleasePlaysOnToTheEndAndStops) {
  // After note-off a loop not held through the release gives way to the rest
  // of the sample: the remaining slices still follow the timeline, and the
  // sound ends at the play end instead of looping.
  const int N = kSlices * kSlice;
  auto s = MakeSample(N, 2, false, Bursts);
  ASSERT_TRUE(s);
  SetLoop(s.get(), 0, N);
  Slice(s.get());
  for (double bpm : {90.0, 160.0}) {
    SpeedRig r;
    r.StartAtTempo(s.get(), bpm);
    const double rate = bpm / 120.0;
    std::vector<float> y = r.Render(static_cast<int>(2.5 * kSlice / rate));
    r.osc->Release();
    int blocks = 0;
    std::vector<bool> sounding;
    while (r.osc->Sounding() && blocks < 2 * N / kBlock) {
      const std::vector<float> b = r.Render(kBlock, &sounding);
      y.insert(y.end(), b.begin(), b.end());
      ++blocks;
    }
    EXPECT_FALSE(r.osc->Sounding()) << bpm;
    EXPECT_NEAR(y.size(), N / rate, 0.02 * kRate) << "ends where the timeline reaches the end, " << bpm;
    EXPECT_EQ(Onsets(y).size(), size_t(kSlices)) << bpm;
  }
}

TEST(SpeedMode, UnslicedOrPlainOscillatorStaysOutOfSpeedMode) {
  // Without slice markers the zone plays normally; the plain class leaves the
  // speed mode silent rather than playing stale frames.
  auto plain = MakeSample(kRate, 2, false, [](int, int i) { return 0.5 * std::sin(2 * kPi * 440.0 * i / kRate); });
  SetLoop(plain.get(), 0, kRate);
  SpeedRig r;
  r.StartAtTempo(plain.get(), 90);
  EXPECT_FALSE(r.osc->speed);
  EXPECT_NEAR(MedianFrequency(r.Render(kRate / 2), 0), 440.0, 1.0);

  auto sliced = MakeSample(kSlices * kSlice, 2, false, Bursts);
  SetLoop(sliced.get(), 0, kSlices * kSlice);
  Slice(sliced.get());
  Rig p(0);
  p.block.speed = 100;
  p.osc->Setup(&p.zone, &p.block, sliced.get(), 60, false);
  p.osc->StartSpeedMode();
  const std::vector<float> y = p.Render(4 * kBlock);
  EXPECT_EQ(LargestStep(y), 0.0);
}

// A streamed sliced sample plays as the same sample in memory does: each grain
// reads its own fetched segments, and a block the streamer cannot serve is
// silent and reported as missed.
TEST(SpeedMode, StreamedSlicesPlayAsInMemory) {
  const int N = kSlices * kSlice;
  for (bool stereo : {false, true}) {
    auto memory = MakeSample(N, 2, stereo, [](int c, int i) { return Bursts(c, i) * (c ? 0.5 : 1.0); });
    ASSERT_TRUE(memory);
    SetLoop(memory.get(), 0, N);
    Slice(memory.get());
    ScriptedStreamSample streamed;
    streamed.width = 2;
    streamed.frameCount = N;
    streamed.bytesPerChannel = 2 * N;
    streamed.channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
    streamed.rate = kRate;
    ASSERT_TRUE(streamed.AllocateFrameBlocks(nullptr));
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
      std::memcpy(static_cast<char*>(streamed.GetChannelData(c)) - 8, static_cast<char*>(memory->GetChannelData(c)) - 8,
                  2 * N + 16);
    SetLoop(&streamed, 0, N);
    Slice(&streamed);
    for (double bpm : {75.0, 120.0, 190.0}) {
      for (bool hq : {false, true}) {
        SpeedRig a(hq), b(hq);
        a.StartAtTempo(memory.get(), bpm);
        streamed.calls = 0;
        b.StartAtTempo(&streamed, bpm);
        ASSERT_TRUE(b.osc->speed && b.osc->streamed);
        const int frames = static_cast<int>(1.2 * N / (bpm / 120.0));
        std::vector<bool> misses;
        const std::vector<float> x = a.Render(frames), y = b.Render(frames, nullptr, &misses);
        const int stride = stereo ? 2 : 1;
        const std::vector<double> ax = Onsets(x, stride), ay = Onsets(y, stride);
        ASSERT_EQ(ax.size(), ay.size()) << bpm << " BPM";
        for (size_t k = 0; k < ax.size(); ++k) EXPECT_NEAR(ay[k], ax[k], 2) << "onset " << k << " at " << bpm;
        if (stereo) {
          const std::vector<double> right = Onsets(y, 2, 1);
          EXPECT_EQ(right.size(), ay.size());
        }
        double worst = 0;
        for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, double(std::fabs(x[i] - y[i])));
        EXPECT_LT(worst, 0.02) << bpm << " BPM" << (hq ? " 8-tap" : " linear");
        EXPECT_EQ(std::count(misses.begin(), misses.end(), true), 0);
      }
    }
    // The third block has no data: it is silent and counted as missed.
    SpeedRig c;
    streamed.calls = 0;
    streamed.script = {0, 0, 2, 1, 0};
    c.StartAtTempo(&streamed, 120);
    std::vector<bool> misses;
    const std::vector<float> y = c.Render(6 * kBlock, nullptr, &misses);
    const int stride = stereo ? 2 : 1;
    EXPECT_EQ(Rms(y, 2 * kBlock, 3 * kBlock, stride), 0.0);
    EXPECT_TRUE(misses[2]);
    EXPECT_TRUE(misses[3]) << "a late block plays and is reported";
    EXPECT_FALSE(misses[4]);
    // The timeline ran on through the silent block: later slices keep time.
    std::vector<float> z = y;
    const std::vector<float> more = c.Render(3 * kSlice - 6 * kBlock);
    z.insert(z.end(), more.begin(), more.end());
    const std::vector<double> at = Onsets(z, stride);
    ASSERT_GE(at.size(), size_t(3));
    EXPECT_NEAR(at[1], kSlice, 0.002 * kRate);
    EXPECT_NEAR(at[2], 2 * kSlice, 0.002 * kRate);
    EXPECT_EQ(c.osc->wrapCount, 0);
    streamed.script.clear();
  }
}

// The engine's tempo reaches a channel that follows it, and the oscillator
// block's speed scales the timeline: a note on a sliced zone plays its slices
// at their product.
TEST(SpeedMode, EngineTempoAndSpeedDriveTheSlices) {
  struct Case {
    bool follow;
    int bpm;
    float speed;  // percent, 0: none
    double rate;  // timeline frames per frame
  };
  const Case cases[] = {{true, 96, 0, 0.8},     {true, 144, 0, 1.2},  {false, 144, 50, 0.5},
                        {false, 120, 200, 2.0}, {true, 100, 150, 1.25}, {true, 180, 70, 1.05}};
  for (const Case& c : cases) {
    RenderRig r;
    CCorvelSample* s = MakeLoopedSample(kSlices * kSlice, [](int f) {
      return static_cast<int16_t>(std::lround(Bursts(0, f < 0 ? 0 : f) * 32767));
    });
    ASSERT_TRUE(s);
    Slice(s);
    r.bank.samples.ReplaceAt(s, 1);
    if (c.speed != 0) r.voice->GetOscillator()->SetSpeed(c.speed);
    r.engine->Midi()->channels[0].tempoFollow = c.follow ? 1 : -1;
    r.engine->Execution()->SetValueInt(CorvelParamId::kTempo, 0, c.bpm);
    r.Send({0x90, 60, 127});
    std::vector<float> out;
    r.Render(static_cast<int>(6 * kSlice / c.rate / RenderRig::kBlock) + 2, &out);
    const std::vector<double> at = Onsets(out, 2, 0);
    ASSERT_GE(at.size(), size_t(6)) << c.bpm << " BPM, " << c.speed << "%";
    // Intervals between slices, which the note's start offset does not move.
    for (int k = 1; k < 6; ++k)
      EXPECT_NEAR(at[k] - at[0], k * kSlice / c.rate, 0.002 * kRate) << c.bpm << " BPM, " << c.speed << "%, slice " << k;
  }
}

// A tempo change reaches a note that already plays: the slices after it
// follow the new tempo.
TEST(SpeedMode, TempoChangeReachesAPlayingNote) {
  RenderRig r;
  CCorvelSample* s = MakeLoopedSample(kSlices * kSlice, [](int f) {
    return static_cast<int16_t>(std::lround(Bursts(0, f < 0 ? 0 : f) * 32767));
  });
  ASSERT_TRUE(s);
  Slice(s);
  r.bank.samples.ReplaceAt(s, 1);
  r.engine->Midi()->channels[0].tempoFollow = 1;
  r.engine->Execution()->SetValueInt(CorvelParamId::kTempo, 0, 100);
  r.Send({0x90, 60, 127});
  std::vector<float> out;
  r.Render(static_cast<int>(2.5 * kSlice / (100 / 120.0) / RenderRig::kBlock), &out);
  r.engine->Execution()->SetValueInt(CorvelParamId::kTempo, 0, 150);
  r.Render(static_cast<int>(5 * kSlice / (150 / 120.0) / RenderRig::kBlock) + 2, &out);
  const std::vector<double> at = Onsets(out, 2, 0);
  ASSERT_GE(at.size(), size_t(7));
  EXPECT_NEAR(at[2] - at[1], kSlice / (100 / 120.0), 0.002 * kRate);
  // The slice that was playing at the change ends on the old plan; the next
  // one catches the timeline up, so slice 4 starts where the timeline reaches
  // it and the slices after it are spaced by the new tempo.
  const int changed = static_cast<int>(2.5 * kSlice / (100 / 120.0) / RenderRig::kBlock) * RenderRig::kBlock;
  const double timeline = changed * (100 / 120.0);
  EXPECT_NEAR(at[4] - at[0], changed + (4 * kSlice - timeline) / (150 / 120.0), 0.003 * kRate);
  for (int k = 5; k < 7; ++k) EXPECT_NEAR(at[k] - at[k - 1], kSlice / (150 / 120.0), 0.002 * kRate) << "slice " << k;
}

}  // namespace
