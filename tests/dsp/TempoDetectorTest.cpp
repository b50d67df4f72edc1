/*
 * Runs the tempo detector on synthetic click tracks whose click positions are known, and compares
 * the beats, onsets and tempo it reports with them. Detect wires a TempoDetector to the arrays of
 * a Result, runs it and returns what it wrote; the count fields go in as capacities and come out
 * as numbers of entries. Beat entries are quarter beats, so the tests step by four from
 * firstOnBeat to visit the beats themselves. The last tests cover the peak picker and the power
 * compression on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "dsp/TempoDetector.h"

namespace {

constexpr int kRate = 44100;

// Clicks of decaying noise every 60 / bpm seconds from `first` seconds on.
std::vector<float> ClickTrack(double bpm, double seconds, double first, std::vector<int>* clicks) {
  std::vector<float> x(static_cast<size_t>(seconds * kRate));
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-1, 1);
  for (double t = first; t < seconds; t += 60.0 / bpm) {
    const int at = static_cast<int>(std::lround(t * kRate));
    clicks->push_back(at);
    // A click lasts at most 441 frames, 10 ms, and is cut off where the track ends.
    for (int i = 0; i < 441 && at + i < static_cast<int>(x.size()); ++i)
      x[at + i] = 0.8f * noise(rng) * std::exp(-i / 80.0f);
  }
  return x;
}

struct Result {
  std::vector<int32_t> beats;
  int32_t beatCount = 0;
  // No valid index is negative, so a detector that never sets this fails the checks for at least
  // 0.
  int32_t firstOnBeat = -7;
  std::vector<TempoOnset> onsets;
  int32_t onsetCount = 0;
  float tempo = 0;
};

Result Detect(const std::vector<float>& x, int channels, int mode, int beatCapacity = -1) {
  Result r;
  const double seconds = static_cast<double>(x.size()) / channels / kRate;
  // By default there is room for 40 entries a second, well above the 8 a second that quarter beats
  // at 120 bpm need.
  r.beatCount = beatCapacity >= 0 ? beatCapacity : static_cast<int32_t>(seconds * 40);
  r.onsetCount = std::max(1, static_cast<int32_t>(seconds * 64));
  // Eight marker entries follow the stated capacity, so writing past it shows up in the tests
  // without leaving the vector.
  r.beats.assign(r.beatCount + 8, -12345);
  r.onsets.resize(r.onsetCount);
  TempoDetector record;
  // The record holds plain pointers into r, which therefore has to outlive the detection and must
  // not resize its vectors meanwhile.
  record.beats = r.beats.data();
  record.beatCount = &r.beatCount;
  record.firstOnBeat = &r.firstOnBeat;
  record.onsets = r.onsets.data();
  record.onsetCount = &r.onsetCount;
  record.tempo = &r.tempo;
  record.trackingMode = mode;
  record.Detect32(static_cast<int>(x.size() / channels), kRate, x.data(), channels);
  return r;
}

int Nearest(const std::vector<int>& clicks, int frame) {
  int best = 1 << 30;
  for (int c : clicks) best = std::min(best, std::abs(c - frame));
  return best;
}

}  // namespace

TEST(TempoDetector, ClickTrackAt120BpmInConstantMode) {
  std::vector<int> clicks;
  const std::vector<float> x = ClickTrack(120, 20, 0.3, &clicks);
  const Result r = Detect(x, 1, kTrackConstant);
  EXPECT_NEAR(r.tempo, 120.0f, 1.0f);
  ASSERT_GE(r.firstOnBeat, 0);
  // 20 s at 120 bpm hold 40 beats, or about 160 quarter-beat entries.
  ASSERT_GT(r.beatCount, 150);
  int beats = 0;
  for (int i = r.firstOnBeat; i < r.beatCount; i += 4, ++beats)
    EXPECT_LE(Nearest(clicks, r.beats[i]), kRate * 15 / 1000) << "beat " << i << " at " << r.beats[i];
  EXPECT_GE(beats, 38);
  // Entries rise and the array is not written past its count.
  for (int i = 1; i < r.beatCount; ++i) EXPECT_GE(r.beats[i], r.beats[i - 1]);
  EXPECT_EQ(r.beats[r.beatCount], -12345);
  // Every click is found as an onset, on its quiet lead-in.
  ASSERT_GE(r.onsetCount, static_cast<int>(clicks.size()) - 1);
  for (int c : clicks) {
    int best = 1 << 30;
    for (int o = 0; o < r.onsetCount; ++o) best = std::min(best, std::abs(r.onsets[o].position - c));
    EXPECT_LE(best, kRate * 15 / 1000) << "click at " << c;
  }
  for (int o = 0; o < r.onsetCount; ++o) {
    EXPECT_GE(r.onsets[o].strength, 0.0f);
    EXPECT_LE(r.onsets[o].strength, 1.0f);
  }
}

TEST(TempoDetector, VaryingTempoModesFollowASteadyTrack) {
  std::vector<int> clicks;
  const std::vector<float> mono = ClickTrack(120, 20, 0.3, &clicks);
  std::vector<float> stereo(mono.size() * 2);
  // Both channels of a frame lie side by side and carry the mono track at half level.
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = 0.5f * mono[i];
  for (int mode : {kTrackSixSecondSegments, kTrackShortSegments}) {
    const Result r = Detect(stereo, 2, mode);
    EXPECT_NEAR(r.tempo, 120.0f, 1.0f) << "mode " << mode;
    ASSERT_GE(r.firstOnBeat, 0);
    int near = 0, beats = 0;
    for (int i = r.firstOnBeat; i < r.beatCount; i += 4, ++beats) near += Nearest(clicks, r.beats[i]) <= kRate * 15 / 1000;
    EXPECT_GE(near, beats * 9 / 10) << "mode " << mode;
  }
  EXPECT_EQ(TempoChangePenalty(), 8.0f);  // a short-segment run changes it for the process
  // The penalty is shared by the whole process, so it is set to 12 here to keep later tests from
  // running with 8.
  SetTempoChangePenalty(12.0f);
}

TEST(TempoDetector, SmallBeatArrayIsNeverOverrun) {
  std::vector<int> clicks;
  const std::vector<float> x = ClickTrack(120, 10, 3.0, &clicks);  // a late first beat: many lead-in entries
  // At eight entries a second the 3 s before the first click take about 24, so the capacities up
  // to 9 run out within the lead-in and 40 runs out after it.
  for (int capacity : {0, 3, 5, 9, 40}) {
    const Result r = Detect(x, 1, kTrackConstant, capacity);
    EXPECT_LE(r.beatCount, capacity);
    for (int i = capacity; i < capacity + 8; ++i) EXPECT_EQ(r.beats[i], -12345) << capacity;
  }
}

TEST(TempoDetector, InputTooShortForOneSpectrumGivesOneEntryAtFrameZero) {
  const std::vector<float> x(100, 0.5f);
  for (int mode : {kTrackSixSecondSegments, kTrackConstant}) {
    // The capacity is given because 100 frames are so short that the default of 40 a second would
    // come to 0.
    const Result r = Detect(x, 1, mode, 40);
    ASSERT_EQ(r.beatCount, 1);
    EXPECT_EQ(r.beats[0], 0);
    EXPECT_EQ(r.firstOnBeat, 0);
    EXPECT_EQ(r.onsetCount, 0);
    EXPECT_EQ(r.tempo, 0.0f);
  }
}

TEST(PickPeaks, HysteresisPicker) {
  struct Case {
    std::vector<float> d;
    float h;
    int capacity;
    std::vector<int> peaks;
  };
  // A peak counts once the curve has risen to it and fallen from it by more than the threshold. In
  // the fourth case the dip from 1 to 0.8 is less than 0.5, so the peak moves on to 1.2 at index
  // 3.
  const Case cases[] = {
      {{0, 1, 0, 0, 2, 0, 0, 0, 0}, 0.5f, 10, {1, 4}},
      {{0, 1, 0, 0, 2, 0, 0, 0, 0}, 1.5f, 10, {4}},      // the small bump is below the threshold
      {{0, 1, 0, 0, 2, 0, 0, 0, 0}, 0.5f, 1, {1}},        // capacity
      {{0, 1, 0.8f, 1.2f, 0, 0, 0}, 0.5f, 10, {3}},       // one peak over a shallow dip
      {{0, 0, 0, 0, 0, 0, 3, 3}, 0.5f, 10, {}},           // a rise into the end is no peak
      {{1, 2}, 0.1f, 10, {}},
  };
  for (const Case& c : cases) {
    // The picker writes into its input while it works, so it gets a copy that can be compared with
    // the original afterwards.
    std::vector<float> d = c.d;
    std::vector<int> peaks(c.capacity);
    const int n = PickPeaks(d.data(), static_cast<int>(d.size()), c.h, c.capacity, peaks.data());
    peaks.resize(n);
    EXPECT_EQ(peaks, c.peaks);
    EXPECT_EQ(d, c.d);  // the sentinels are taken out again
  }
}

TEST(TempoNodes, CompressPowerIsAFourthRootThroughDecades) {
  for (int k = -4; k <= 4; ++k) EXPECT_NEAR(CompressPower(std::pow(10.0f, k)), std::pow(10.0, k / 4.0), 2e-3 * std::pow(10.0, k / 4.0)) << k;
  // Very small values pass through unchanged; a true fourth root would give about 0.03.
  EXPECT_EQ(CompressPower(1e-6f), 1e-6f);
  // Steps of 30 % run across the decades, so a drop where one decade meets the next would be
  // likely to show.
  for (float x = 1e-5f; x < 5000; x *= 1.3f) EXPECT_LT(CompressPower(x), CompressPower(x * 1.3f));
}
