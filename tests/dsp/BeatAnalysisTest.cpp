/*
 * Builds a click track of known tempo, runs the whole beat analysis on it and checks the tempo,
 * markers and note onsets stored in the sample. ClickSample hands back the click positions,
 * because detected beats can only be asked to lie close to them. The second test skips detection
 * and gives ApplyBeatGrid a hand-made grid, so the spread of entries over the three marker lists
 * is checked exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "dsp/BeatAnalysis.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelMarkers.h"
#include "support/TestDirs.h"

namespace {

std::vector<int32_t> Positions(const CCvBeatMarkerList& list) {
  std::vector<int32_t> p;
  for (int i = 0; i < list.GetCount(); ++i) p.push_back(list.Item(i)->position);
  return p;
}

// A stereo 120 BPM click track of 16-bit or float frames.
std::unique_ptr<CCorvelSample> ClickSample(int16_t width, std::vector<int>* clicks) {
  const int rate = 44100, frames = rate * 10;
  auto s = std::make_unique<CCorvelSample>();
  s->width = width;
  s->frameCount = frames;
  s->bytesPerChannel = width * frames;
  s->channelFlags = kCvChannelStereo;
  s->rate = rate;
  if (!s->AllocateFrameBlocks(nullptr)) return nullptr;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < frames; ++i) width == 2 ? s->SetShortFrame(c, i, 0) : s->SetFloatFrame(c, i, 0.0f);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> noise(-1, 1);
  // The first click is at frame 11025 and the others follow every 22050 frames, so ten seconds
  // hold 20 clicks, the last at 9.75 s.
  for (double t = 0.25; t < 10; t += 0.5) {
    const int at = static_cast<int>(t * rate);
    clicks->push_back(at);
    for (int i = 0; i < 441 && at + i < frames; ++i) {
      // One value per frame goes to both channels, so they are identical. It stays within 0.4,
      // which keeps the 16-bit value within about 13106.
      const float v = 0.4f * noise(rng) * std::exp(-i / 80.0f);
      for (int c = 0; c < 2; ++c)
        width == 2 ? s->SetShortFrame(c, at + i, static_cast<int16_t>(v * 32767)) : s->SetFloatFrame(c, at + i, v);
    }
  }
  return s;
}

}  // namespace

TEST(BeatAnalysis, ClickTrackSampleGetsItsTempoBeatsAndNotes) {
  for (int16_t width : {int16_t{2}, int16_t{4}}) {
    TempDir dir;
    const int rate = 44100;
    std::vector<int> clicks;
    std::unique_ptr<CCorvelSample> sample = ClickSample(width, &clicks);
    ASSERT_TRUE(sample);
    CCorvelSample& s = *sample;
    BeatAnalysisSettings settings;
    settings.variation = 2;
    settings.createNoteMarkers = true;
    ASSERT_EQ(AnalyseSampleBeats(s, settings, dir.path()), kBeatAnalysisDone);
    EXPECT_NEAR(s.tempo, 120.0f, 1.0f);
    const std::vector<int32_t> beats = Positions(*s.beatMarkers);
    ASSERT_GE(beats.size(), 18u);
    for (int32_t b : beats) {
      int nearest = 1 << 30;
      for (int c : clicks) nearest = std::min(nearest, std::abs(c - b));
      // 15 ms is 661 frames here after integer division, against 22050 frames between clicks.
      EXPECT_LE(nearest, rate * 15 / 1000) << b;
    }
    EXPECT_NEAR(static_cast<double>(s.quarterBeatMarkers->GetCount()), 2.0 * beats.size(), 3);
    EXPECT_GE(s.noteOnsets->GetCount(), static_cast<int>(clicks.size()) - 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the temporary file is removed";

    // Both flags off: the markers stay as they are.
    BeatAnalysisSettings none;
    none.createBeatMarkers = false;
    // Emptied first, so that a count of zero after each of the next two calls shows that nothing
    // was added.
    s.beatMarkers->DeleteAll();
    ASSERT_EQ(AnalyseSampleBeats(s, none, dir.path()), kBeatAnalysisDone);
    EXPECT_EQ(s.beatMarkers->GetCount(), 0);
    // A folder that cannot hold the file is a memory error and changes nothing.
    EXPECT_EQ(AnalyseSampleBeats(s, settings, dir / "missing"), kBeatAnalysisMemoryError);
    EXPECT_EQ(s.beatMarkers->GetCount(), 0);
  }
}

TEST(BeatAnalysis, GridEntriesGoToBeatsAndSlices) {
  bool ok = false;
  CCorvelEditSample s(100000, false, &ok);
  ASSERT_TRUE(ok);
  s.beatMarkers->AppendItem(new CCvBeatMarker(77));  // replaced
  std::vector<int32_t> grid;
  for (int i = 0; i < 26; ++i) grid.push_back(1000 * i);
  // Counting from entry 2, each fourth entry is a beat. The other even entries are half beats and
  // the odd ones quarter beats, so the 26 entries split into 6, 7 and 13 with none lost or
  // doubled.
  ApplyBeatGrid(s, grid.data(), static_cast<int>(grid.size()), 2, 120.0f, 4);
  // Entry 2 is the first beat: entries 0 and 1 land in the slice lists before
  // it.
  EXPECT_EQ(Positions(*s.beatMarkers), (std::vector<int32_t>{2000, 6000, 10000, 14000, 18000, 22000}));
  EXPECT_EQ(Positions(*s.halfBeatMarkers), (std::vector<int32_t>{0, 4000, 8000, 12000, 16000, 20000, 24000}));
  EXPECT_EQ(Positions(*s.quarterBeatMarkers), (std::vector<int32_t>{1000, 3000, 5000, 7000, 9000, 11000, 13000, 15000,
                                                                    17000, 19000, 21000, 23000, 25000}));
  std::vector<bool> bars;
  for (int i = 0; i < s.beatMarkers->GetCount(); ++i) bars.push_back(s.beatMarkers->Item(i)->isTempoPoint);
  // With four beats to the bar, beats 0 and 4 of the six start a bar.
  EXPECT_EQ(bars, (std::vector<bool>{true, false, false, false, true, false}));
  EXPECT_EQ(s.beatMarkers->Item(0)->attributes, 2);
  EXPECT_EQ(s.beatMarkers->Item(0)->beatsPerBar, 4);
  EXPECT_EQ(s.tempo, 120.0f);
}
