// Damaged sample chunk bodies found by fuzzing the reader: each is read in
// every load mode, in memory and streamed, and must come back with a status
// or a sample whose beat grid, tolerance and fade tables stay within what
// its frames and a playable rate allow.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/CorvelMemoryStream.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"
#include "samples/CvSampleStreamManager.h"

namespace {

std::vector<uint8_t> DataFile(const std::string& name) {
  std::ifstream in(std::string(TARROW_TEST_DATA_DIR) + "/hostile/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
  int32_t status = 0;
  std::unique_ptr<CCorvelSample> sample;
};

// Reads the body as a bank reader does: through the sample factory, the body
// bounded by the file's bytes.
Outcome ReadBody(std::vector<uint8_t>& bytes, int32_t mode, CCvSampleStreamManager* manager) {
  auto* in = new CCorvelMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  in->AddRef();
  Outcome out;
  out.sample.reset(CCorvelSample::CreateFromBank(in, mode, kCvTagOwnSample, manager, CorvelGuid{}, -1,
                                                 static_cast<int64_t>(bytes.size())));
  out.status = in->GetStatus();
  CCorvelStream::Release(in);
  return out;
}

constexpr int32_t kModes[] = {kCvLoadInMemory, kCvLoadStreamed, kCvLoadHeaderOnly, kCvLoadBigEndian,
                              kCvLoadModeFour};

// What holds for any sample a reader hands back: markers on its frames, a
// grid no larger than its frames, fade tables only at a playable rate.
void ExpectBounded(const CCorvelSample& s, int32_t mode) {
  for (const CCvBeatMarkerList* list : {s.beatMarkers, s.halfBeatMarkers, s.quarterBeatMarkers})
    for (int32_t i = 0; list && i < list->GetCount(); ++i)
      if (const CCvBeatMarker* m = list->Item(i)) EXPECT_TRUE(s.HoldsFrame(m->position)) << mode << " " << m->position;
  if (s.gridPoints)
    EXPECT_LE(s.gridPoints->GetCount(), s.frameCount + (s.beatMarkers ? s.beatMarkers->GetCount() : 0)) << mode;
  if (!CvIsSupportedRate(s.rate)) EXPECT_EQ(s.GetFadeLength(), 0) << mode;
  EXPECT_LE(s.GetFadeLength(), static_cast<int32_t>(kCvMaxRate * 0.04 + 0.5)) << mode;
}

TEST(HostileSampleChunk, BeatMarkerFarOutsideTheFramesIsDropped) {
  auto bytes = DataFile("sample-chunk-beat-marker-far.bin");
  CCvSampleStreamManager manager(2048);
  for (int32_t mode : kModes) {
    Outcome r = ReadBody(bytes, mode, &manager);
    ASSERT_NE(r.sample, nullptr) << mode;
    ExpectBounded(*r.sample, mode);
    // The 400-frame sample keeps a grid of its own size, not millions of points.
    EXPECT_LT(r.sample->gridPoints->GetCount(), 400) << mode;
  }
}

TEST(HostileSampleChunk, RateNoSamplePlaysAtIsRefused) {
  auto bytes = DataFile("sample-chunk-huge-rate.bin");
  CCvSampleStreamManager manager(2048);
  for (int32_t mode : kModes) {
    Outcome r = ReadBody(bytes, mode, &manager);
    EXPECT_EQ(r.status, kCorvelCannotOpen) << mode;
    if (r.sample) {
      EXPECT_EQ(r.sample->GetFadeLength(), 0) << mode;
      EXPECT_EQ(r.sample->linearFade, nullptr) << mode;
    }
  }
}

TEST(HostileSampleChunk, TinyTempoStillGivesATolerance) {
  auto bytes = DataFile("sample-chunk-tiny-tempo.bin");
  CCvSampleStreamManager manager(2048);
  for (int32_t mode : {kCvLoadInMemory, kCvLoadStreamed, kCvLoadBigEndian, kCvLoadModeFour}) {
    // Its second beat marker is damaged too (status 6); the first is read and
    // the grid built from it.
    Outcome r = ReadBody(bytes, mode, &manager);
    ASSERT_NE(r.sample, nullptr) << mode;
    CCorvelSample& s = *r.sample;
    ExpectBounded(s, mode);
    ASSERT_GT(s.tempo, 0.0f);
    ASSERT_LT(s.tempo, 1e-30f);  // the stored tempo is kept as it is
    ASSERT_GT(s.beatMarkers->GetCount(), 0) << mode;
    // Measured at the slowest tempo a grid knows, a 24th of a beat reaches
    // an onset a few frames from the beat (and, in 400 frames, the thirds
    // reach it too, so it is classified, last as a third).
    const int32_t beat = s.beatMarkers->Item(0)->position;
    s.noteOnsets->AppendItem(new CCvNoteOnset(beat + 5, 1));
    s.RefreshMarkerGrid();
    EXPECT_EQ(s.noteOnsets->Item(s.noteOnsets->GetCount() - 1)->metricLevel, 1) << mode;
  }
}

// Tempos outside what a grid measures by are held at its bounds; at 48 kHz
// the bounds give tolerances of 6,000 and 500 frames.
TEST(BeatGrid, ToleranceComesFromTheTempoHeldInItsRange) {
  struct Case {
    float tempo;
    int32_t reached;  // farthest onset distance classified
  } cases[] = {{1e-38f, 6000}, {10.0f, 6000}, {20.0f, 6000}, {120.0f, 1000}, {240.0f, 500}, {1e30f, 500},
               {std::numeric_limits<float>::infinity(), 500}};
  for (const Case& c : cases) {
    for (int32_t offset : {c.reached, c.reached + 1}) {
      CCorvelSample s;
      s.rate = 48000;
      s.tempo = c.tempo;
      s.frameCount = 100000;
      s.beatMarkers->InsertSorted(new CCvBeatMarker(20000));
      s.noteOnsets->AppendItem(new CCvNoteOnset(20000 + offset, 1));
      s.RefreshMarkerGrid();
      EXPECT_EQ(s.noteOnsets->Item(0)->metricLevel, offset == c.reached ? 3 : -1) << c.tempo << " " << offset;
    }
  }
}

// Beats that leave no room for a grid step still give a grid no finer than
// one point per frame, whatever the rate says.
TEST(BeatGrid, GridNeverFinerThanTheFrames) {
  struct Case {
    uint32_t rate;
    int32_t frames;
    std::vector<int32_t> beats;
  } cases[] = {
      {0, 1000, {0, 500}},            // no grid step at all
      {1, 1000, {0, 10, 20}},         // a step far below a frame
      {48000, 100000, {99990, 99991}}, // a first step of one frame far into the sample
      {48000, 1000, {-5, 2000000000, 10}},
  };
  for (const Case& c : cases) {
    CCorvelSample s;
    s.rate = c.rate;
    s.frameCount = c.frames;
    for (int32_t b : c.beats) s.beatMarkers->InsertSorted(new CCvBeatMarker(b));
    s.RefreshMarkerGrid();
    EXPECT_LE(s.gridPoints->GetCount(), c.frames + static_cast<int32_t>(c.beats.size())) << c.rate;
    for (int32_t i = 0; i < s.gridPoints->GetCount(); ++i) {
      EXPECT_TRUE(s.HoldsFrame(s.gridPoints->Item(i)->position)) << c.rate << " " << i;
      if (i > 0) EXPECT_LE(s.gridPoints->Item(i - 1)->position, s.gridPoints->Item(i)->position) << c.rate;
    }
    if (!CvIsSupportedRate(c.rate)) EXPECT_EQ(s.GetFadeLength(), 0) << c.rate;
  }
}

}  // namespace
