#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SampleTestUtil.h"
#include "StreamedTwin.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelAuditionStreamSample2.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CorvelSampleList.h"
#include "samples/CorvelStreamSample.h"
#include "support/TestDirs.h"

namespace {

// The frame a voice playing forward from `x` with a loop [ls, le) meets k frames on.
double Looped(double x, int64_t k, double ls, double le) {
  double p = x + k;
  if (le > ls)
    while (p >= le) p -= le - ls;
  return p;
}

// Checks every frame a block of `n` frames from x needs against the twin;
// also the guard frames after each segment that continues into the next block.
void ExpectBlockMatches(StreamedTwin& t, const CCvSampleSegments& r, int32_t c, double x, int32_t n, double ls,
                        double le, const char* where) {
  const CCorvelSample& s = *t.twin;
  for (int64_t k = 0; k < n; ++k) {
    const double p = Looped(x, k, ls, le);
    bool found = false;
    for (int seg = 0; seg < 4 && !found; ++seg) {
      if (p < r.start[c][seg] || p >= r.end[c][seg]) continue;
      found = true;
      const double got = StreamedTwin::At(s, r.data[c][seg], static_cast<int64_t>(p - r.start[c][seg]));
      ASSERT_EQ(got, t.Frame(c, static_cast<int64_t>(p))) << where << " frame " << p << " segment " << seg;
    }
    ASSERT_TRUE(found) << where << ": frame " << p << " is in no segment";
  }
  for (int seg = 0; seg < 3; ++seg) {
    if (r.start[c][seg + 1] != r.end[c][seg] || r.end[c][seg] >= s.frameCount) continue;
    const int64_t len = static_cast<int64_t>(r.end[c][seg] - r.start[c][seg]);
    for (int g = 0; g < 4; ++g) {
      ASSERT_EQ(StreamedTwin::At(s, r.data[c][seg], len + g), t.Frame(c, static_cast<int64_t>(r.end[c][seg]) + g))
          << where << " guard after segment " << seg;
      ASSERT_EQ(StreamedTwin::At(s, r.data[c][seg + 1], -4 + g), t.Frame(c, static_cast<int64_t>(r.end[c][seg]) - 4 + g))
          << where << " guard before segment " << seg + 1;
    }
  }
}

struct RenderCase {
  const char* name;
  int32_t frames;
  bool stereo;
  int16_t width;
  int32_t loopStart;  // -1: no loop
  int32_t loopEnd;    // exclusive
  int32_t blockFrames;
  int32_t blocks;
};

class StreamRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(StreamRender, FetchGivesTheFramesOfTheInMemoryTwin) {
  const RenderCase& rc = GetParam();
  TempDir dir;
  auto sample = MakeSample(rc.frames, rc.stereo, rc.width);
  if (rc.loopStart >= 0) {
    sample->SetLoop(rc.loopStart, rc.loopEnd - 1);
    sample->loopMode = 1;
  }
  StreamedTwin t(dir, std::move(sample));
  ASSERT_EQ(t.stream->GetStatus(), 0);
  ASSERT_TRUE(t.streamed->IsStreamed());
  t.streamer.SetStreamManager(&t.manager);
  t.streamed->PreloadLoops(nullptr);
  t.streamed->Touch();

  CCvLoopState loop;
  double ls = 0, le = 0;
  if (rc.loopStart >= 0) {
    ls = loop.loopStart = loop.nextLoopStart = rc.loopStart;
    le = loop.loopEnd = loop.nextLoopEnd = rc.loopEnd;
    loop.loopIndex = 0;
  } else {
    loop.loopStart = loop.nextLoopStart = 0;
    loop.loopEnd = loop.nextLoopEnd = rc.frames;
  }
  CCvRTSampleBuffer* current[2] = {t.streamed->GetHeadBuffer(0), t.streamed->GetHeadBuffer(1)};
  double x = 0;
  int wraps = 0;
  for (int32_t b = 0; b < rc.blocks; ++b) {
    CCvSampleSegments r{};
    const int32_t n = rc.blockFrames;
    if (rc.loopStart < 0 && x + n + 8 >= rc.frames) break;
    const int32_t result = t.streamed->FetchAll(n, x, 1.0, &loop, current, &r);
    ASSERT_EQ(result, 0) << "block " << b << " at " << x;
    for (int32_t c = 0; c < (rc.stereo ? 2 : 1); ++c) {
      ExpectBlockMatches(t, r, c, x, n, ls, le, rc.name);
      if (::testing::Test::HasFatalFailure()) return;
    }
    if (r.wrap[0] >= 0) ++wraps;
    t.ServeAll();
    x = Looped(x, n, ls, le);
  }
  if (rc.loopStart >= 0) EXPECT_GT(wraps, 1);
}

// Block frames are 49152 (16-bit) or 24576 (float); heads are about 22050 frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamRender,
    ::testing::Values(RenderCase{"mono16", 400000, false, 2, -1, -1, 512, 2000},
                      RenderCase{"stereoFloat", 200000, true, 4, -1, -1, 300, 2000},
                      RenderCase{"loopOverJoins", 400000, false, 2, 60000, 190000, 1000, 600},
                      RenderCase{"stereoLoopInOneBlock", 200000, true, 4, 70000, 80000, 777, 300},
                      RenderCase{"loopInsideHead", 100000, false, 2, 100, 20000, 999, 100},
                      RenderCase{"wholeSampleInHead", 5000, true, 2, 1000, 4000, 256, 100},
                      // Loop points exactly on the joins of disk blocks and of the head.
                      RenderCase{"loopStartOnAJoin", 400000, false, 2, 49152, 150000, 1000, 600},
                      RenderCase{"loopStartOnTheSecondJoin", 400000, false, 2, 98304, 160000, 1024, 600},
                      RenderCase{"loopOnTwoJoins", 400000, false, 2, 49152, 147456, 512, 1200},
                      RenderCase{"loopEndOnAJoin", 400000, false, 2, 60000, 98304, 1000, 600},
                      RenderCase{"stereoFloatLoopStartOnAJoin", 200000, true, 4, 49152, 90000, 777, 400},
                      RenderCase{"loopStartAtTheHeadEnd", 200000, false, 2, 22050, 70000, 1000, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamSample, BlockTablesAndLookups) {
  TempDir dir;
  {
    StreamedTwin shortOne(dir, MakeSample(5000, false, 2));
    EXPECT_EQ(shortOne.streamed->GetTableSize(0), 3);
    EXPECT_EQ(shortOne.streamed->GetHeadEnd(0), 5000);
    EXPECT_EQ(shortOne.streamed->GetDataBytes(), 10000);
  }
  StreamedTwin t(dir, MakeSample(300000, true, 2));
  const int32_t head = t.streamed->GetHeadEnd(0);
  const double B = t.streamed->GetBlockFrames();
  EXPECT_EQ(B, gCorvelPlatform->GetIoBlockSize() / 2);
  EXPECT_GE(head, 22050);
  // The head ends on a sector boundary of the file.
  const int32_t sector = t.stream->GetSectorSize();
  EXPECT_EQ((t.streamed->channelPosition[0] + int64_t{head} * 2) % sector, 0);
  EXPECT_EQ(t.streamed->GetTableSize(0), static_cast<int32_t>(std::floor((300000 - head) / B)) + 3);
  EXPECT_EQ(t.streamed->GetDataBytes(), int64_t{2} * (head + t.streamed->GetHeadEnd(1)));
  struct Case {
    double frame;
    int32_t block;
  } cases[] = {{0, 0}, {head - 1.0, 0}, {double(head), 1}, {head + B - 1, 1}, {head + B, 2},
               {299999, t.streamed->BlockIndex(299999, 0)}, {300000, t.streamed->BlockIndex(299999, 0)},
               {1e9, t.streamed->BlockIndex(299999, 0)}};
  for (const Case& c : cases) EXPECT_EQ(t.streamed->BlockIndex(c.frame, 0), c.block) << c.frame;
  CCvRTSampleBuffer* b = nullptr;
  EXPECT_EQ(t.streamed->GetBuffer(&b, head + 10, 0), 1);
  EXPECT_EQ(b, nullptr);  // not requested yet
}

TEST(StreamSample, ShortLoopStartingInTheHeadLengthensIt) {
  TempDir dir;
  StreamedTwin plain(dir, MakeSample(300000, false, 2));
  const int32_t head = plain.streamed->GetHeadEnd(0);
  auto looped = MakeSample(300000, false, 2);
  looped->SetLoop(head - 1000, head + 5000 - 1);  // shorter than half a block, across the head's end
  TempDir dir2;
  StreamedTwin t(dir2, std::move(looped));
  EXPECT_GE(t.streamed->GetHeadEnd(0), head + 5000);
  EXPECT_EQ((t.streamed->channelPosition[0] + int64_t{t.streamed->GetHeadEnd(0)} * 2) % t.stream->GetSectorSize(), 0);
}

TEST(StreamSample, EndWithoutLoopReadsZeroAfterTheLastFrame) {
  TempDir dir;
  StreamedTwin t(dir, MakeSample(60000, false, 2));
  t.streamer.SetStreamManager(&t.manager);
  t.streamed->Touch();
  CCvLoopState loop;  // no loop: the voice ends at the sample's end
  loop.loopEnd = loop.nextLoopEnd = 60000;
  CCvRTSampleBuffer* current[2] = {t.streamed->GetHeadBuffer(0), nullptr};
  CCvSampleSegments r{};
  for (double x = 0; x < 59000; x += 500) {
    t.streamed->Fetch(500, x, 1.0, &loop, current, &r, 0);
    t.ServeAll();
  }
  ASSERT_EQ(t.streamed->Fetch(500, 59800, 1.0, &loop, current, &r, 0), 0);
  EXPECT_EQ(r.wrap[0], 1);
  CCvRTSampleBuffer* last = nullptr;
  t.streamed->GetBuffer(&last, 59999, 0);
  ASSERT_TRUE(last && last->holdsEnd && last->IsReady());
  EXPECT_EQ(r.data[0][0], last->FirstFrame());
  const auto* data = reinterpret_cast<const int16_t*>(last->FirstFrame());
  const int64_t at = static_cast<int64_t>(60000 - last->start);
  EXPECT_EQ(data[at - 1], t.twin->GetShortFrame(0, 59999));
  for (int g = 0; g < 4; ++g) EXPECT_EQ(data[at + g], 0);
}

TEST(StreamSample, MissingBlockIsReportedAndLateOneGivenBack) {
  TempDir dir;
  StreamedTwin t(dir, MakeSample(300000, true, 2));
  t.streamed->Touch();
  CCvLoopState loop;
  loop.loopEnd = loop.nextLoopEnd = 300000;
  CCvRTSampleBuffer* current[2] = {t.streamed->GetHeadBuffer(0), t.streamed->GetHeadBuffer(1)};
  CCvSampleSegments r{};
  const int32_t head = t.streamed->GetHeadEnd(0);
  // Nobody serves: the next block is asked for at once but never arrives.
  EXPECT_EQ(t.streamed->Fetch(256, 0, 1.0, &loop, current, &r, 0), 0);
  CCvRTSampleBuffer* next = nullptr;
  t.streamed->GetBuffer(&next, head, 0);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->queued);
  // Close to the head's end with the next block still queued: late.
  EXPECT_EQ(t.streamed->Fetch(256, head - 300, 1.0, &loop, current, &r, 0), 1);
  // Across the head's end: the segment after it is not ready.
  EXPECT_EQ(t.streamed->Fetch(256, head - 100, 1.0, &loop, current, &r, 0), 2);
  EXPECT_EQ(r.start[0][1], head);
  // A request the streamer dropped (its owner went idle) is given back and asked afresh.
  t.streamed->useCount = 0;
  t.streamer.SetStreamManager(&t.manager);
  t.ServeAll();
  EXPECT_FALSE(next->queued);
  EXPECT_FALSE(next->IsReady());
  t.streamed->useCount = 1;
  EXPECT_EQ(t.streamed->Fetch(256, head - 300, 1.0, &loop, current, &r, 0), 1);
  CCvRTSampleBuffer* again = nullptr;
  t.streamed->GetBuffer(&again, head, 0);
  EXPECT_TRUE(again == nullptr || again->queued);
  // A position past the head with nothing loaded is missing.
  CCvRTSampleBuffer* none[2] = {nullptr, nullptr};
  EXPECT_EQ(t.streamed->Fetch(256, head + 70000, 1.0, &loop, none, &r, 0), 2);
  // Stereo: one channel late and the other missing reports both.
  CCvRTSampleBuffer* both[2] = {t.streamed->GetHeadBuffer(0), t.streamed->GetHeadBuffer(1)};
  const int32_t head1 = t.streamed->GetHeadEnd(1);
  EXPECT_NE(t.streamed->FetchAll(256, std::min(head, head1) - 600, 1.0, &loop, both, &r), 0);
}

// The streamer and the user interface hold the manager's queue lock while
// they work; a voice's fetch never waits for it. With the lock held elsewhere
// the fetch returns at once, asks for nothing and counts a miss; once the lock
// is free the same fetch asks for the next block.
TEST(StreamSample, AFetchNeverWaitsForTheBusyQueueLock) {
  TempDir dir;
  StreamedTwin t(dir, MakeSample(300000, false, 2));
  CCvLoopState loop;
  loop.loopEnd = loop.nextLoopEnd = 300000;
  CCvRTSampleBuffer* current[2] = {t.streamed->GetHeadBuffer(0), nullptr};
  CCvSampleSegments r{};
  const int32_t head = t.streamed->GetHeadEnd(0);

  std::promise<void> held, release;
  std::thread holder([&] {
    t.manager.EnterQueueLock();
    held.set_value();
    release.get_future().wait();
    t.manager.LeaveQueueLock();
  });
  held.get_future().wait();
  const uint64_t missesBefore = t.manager.GetMissCount();
  auto fetch = std::async(std::launch::async, [&] {
    t.streamed->Touch();
    return t.streamed->Fetch(256, 0, 1.0, &loop, current, &r, 0);
  });
  const bool returned = fetch.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release.set_value();
  holder.join();
  ASSERT_TRUE(returned) << "the fetch waited for the queue lock";
  EXPECT_EQ(fetch.get(), 0);  // the head plays on
  EXPECT_GT(t.manager.GetMissCount(), missesBefore);
  CCvRTSampleBuffer* next = nullptr;
  t.streamed->GetBuffer(&next, head, 0);
  EXPECT_EQ(next, nullptr) << "a block was asked for without the lock";

  const uint64_t missesFree = t.manager.GetMissCount();
  EXPECT_EQ(t.streamed->Fetch(256, 0, 1.0, &loop, current, &r, 0), 0);
  t.streamed->GetBuffer(&next, head, 0);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->queued);
  EXPECT_EQ(t.manager.GetMissCount(), missesFree);
}

// A stereo render to the end with the streamer thread serving. Starved, the
// pool is left one buffer, far less than the two channels ask for, until the
// voice has been refused blocks a hundred times; then the rest come back and
// the render goes on to the end: a pool that ran dry keeps no lock from the
// streamer.
class StreamerRender : public ::testing::TestWithParam<bool> {};

TEST_P(StreamerRender, RendersToTheEndWithTheStreamerThread) {
  const bool starved = GetParam();
  TempDir dir;
  StreamedTwin t(dir, MakeSample(400000, true, 2));
  t.streamer.SetStreamManager(&t.manager);
  auto* sample = t.twin.get();
  sample->SetLoop(0, 0);  // unused: no loop in the voice
  t.streamed->Touch();
  std::vector<CCvRTSampleBuffer*> heldBack;
  if (starved) {
    while (CCvRTSampleBuffer* b = t.manager.TakeFreeBuffer()) heldBack.push_back(b);
    ASSERT_GT(heldBack.size(), 1u);
    t.manager.ReturnBuffer(heldBack.back());
    heldBack.pop_back();
  }
  CCvLoopState loop;
  loop.loopEnd = loop.nextLoopEnd = 400000;
  CCvRTSampleBuffer* current[2] = {t.streamed->GetHeadBuffer(0), t.streamed->GetHeadBuffer(1)};
  double x = 0;
  int late = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (x + 512 + 8 < 400000 && std::chrono::steady_clock::now() < deadline) {
    CCvSampleSegments r{};
    const int32_t result = t.streamed->FetchAll(512, x, 1.0, &loop, current, &r);
    t.streamer.Wake();
    if (result != 0) {
      if (++late == 100) {
        for (CCvRTSampleBuffer* b : heldBack) t.manager.ReturnBuffer(b);
        heldBack.clear();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;  // the voice renders what is there; this check only trusts complete blocks
    }
    for (int32_t c = 0; c < 2; ++c) {
      ExpectBlockMatches(t, r, c, x, 512, 0, 0, "threaded");
      if (::testing::Test::HasFatalFailure()) return;
    }
    x += 512;
  }
  EXPECT_GE(x + 512 + 8, 400000) << "the render did not finish; late blocks " << late;
  if (starved) {
    EXPECT_GE(late, 100) << "the pool never ran dry";
  }
  for (CCvRTSampleBuffer* b : heldBack) t.manager.ReturnBuffer(b);
  t.streamer.SetStreamManager(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pools, StreamerRender, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Starved" : "Full"; });

TEST(StreamSample, OlderChunkIsReadIntoMemoryEvenWhenStreaming) {
  auto twin = MakeSample(3000, false, 2);
  auto out = NewMemoryStream();
  twin->Write(out.get(), kCvTagOldSample, 0);
  auto bytes = StreamBytes(*out);
  CCorvelMemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  CCvSampleStreamManager manager(0);
  CCorvelStreamSample s(&in, kCvTagOldSample, &manager, CorvelGuid{}, -1);
  ASSERT_EQ(in.GetStatus(), 0);
  EXPECT_FALSE(s.IsStreamed());
  for (int32_t f : {0, 1, 1500, 2999}) EXPECT_EQ(s.GetShortFrame(0, f), twin->GetShortFrame(0, f));
}

// ---- moving frames ----

struct WriteCase {
  const char* name;
  int32_t frames;
  bool stereo;
  int16_t width;
  CorvelTag tag;
};

class StreamWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(StreamWrite, WritesTheBytesOfItsInMemoryTwin) {
  const WriteCase& wc = GetParam();
  TempDir dir;
  auto sample = MakeSample(wc.frames, wc.stereo, wc.width);
  sample->SetLoop(100, 2000);
  sample->loopMode = 1;
  sample->beatMarkers->InsertSorted(new CCvBeatMarker);
  StreamedTwin t(dir, std::move(sample));
  auto expected = NewMemoryStream();
  t.twin->Write(expected.get(), wc.tag, 0);
  auto got = NewMemoryStream();
  t.streamed->Write(got.get(), wc.tag, 0);
  EXPECT_EQ(got->GetStatus(), 0);
  EXPECT_EQ(StreamBytes(*got), StreamBytes(*expected));
  EXPECT_FALSE(t.streamed->HasFrames()) << "frames must not stay in memory after a write";

  auto interleavedTwin = NewMemoryStream();
  auto interleaved = NewMemoryStream();
  interleavedTwin->SetByteOrder(kCorvelBigEndian);
  interleaved->SetByteOrder(kCorvelBigEndian);
  t.twin->WriteInterleaved(interleavedTwin.get());
  t.streamed->WriteInterleaved(interleaved.get());
  EXPECT_EQ(StreamBytes(*interleaved), StreamBytes(*interleavedTwin));

  CCorvelSample copy(*t.streamed);  // a plain copy reads the frames from the file
  for (int32_t c = 0; c < (wc.stereo ? 2 : 1); ++c)
    for (int32_t f : {0, 1, wc.frames / 2, wc.frames - 1}) EXPECT_EQ(copy.GetShortFrame(c, f) , t.twin->GetShortFrame(c, f));

  ASSERT_TRUE(t.streamed->MakeResident(true));
  EXPECT_FALSE(t.streamed->IsStreamed());
  auto afterResident = NewMemoryStream();
  t.streamed->Write(afterResident.get(), wc.tag, 0);
  EXPECT_EQ(StreamBytes(*afterResident), StreamBytes(*expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamWrite,
                         ::testing::Values(WriteCase{"mono16", 150000, false, 2, kCvTagOwnSample},
                                           WriteCase{"stereoFloat", 90000, true, 4, kCvTagOwnSample},
                                           WriteCase{"olderChunkFromFloat", 70000, true, 4, kCvTagOldSample}),
                         [](const auto& info) { return std::string(info.param.name); });

// A WAV file of raw frames.
std::vector<uint8_t> MakeWav(int channels, int bits, const std::vector<uint8_t>& data, bool isFloat = false) {
  Bytes w;
  w.tag("RIFF").u32(static_cast<uint32_t>(36 + data.size())).tag("WAVE");
  w.tag("fmt ").u32(16).u16(isFloat ? 3 : 1).u16(channels).u32(44100);
  w.u32(44100 * channels * bits / 8).u16(channels * bits / 8).u16(bits);
  w.tag("data").u32(static_cast<uint32_t>(data.size())).raw(data);
  return w.b;
}

struct ImportCase {
  const char* name;
  int channels;
  int bits;
  std::vector<uint8_t> data;
  int16_t width;  // written width
  std::vector<double> left;
};

class FileBacked : public ::testing::TestWithParam<ImportCase> {};

TEST_P(FileBacked, WritesConvertedPlanesWithoutLoading) {
  const ImportCase& ic = GetParam();
  const auto wav = MakeWav(ic.channels, ic.bits, ic.data);
  auto* in = new CCorvelMemoryStream(wav.data(), static_cast<uint32_t>(wav.size()));
  in->AddRef();
  in->SetByteOrder(kCorvelLittleEndian);
  CCorvelStreamSample s;
  s.ReadWav(in, 0);
  ASSERT_EQ(in->GetStatus(), 0);
  EXPECT_TRUE(s.IsStreamed());
  EXPECT_FALSE(s.HasFrames());
  auto out = NewMemoryStream();
  s.Write(out.get(), kCvTagOwnSample, 0);
  ASSERT_EQ(out->GetStatus(), 0);
  auto bytes = StreamBytes(*out);
  CCorvelMemoryStream back(bytes.data(), static_cast<uint32_t>(bytes.size()));
  CCorvelSample read(&back, kCvTagOwnSample, CorvelGuid{}, -1, 0);
  ASSERT_EQ(back.GetStatus(), 0);
  EXPECT_EQ(read.width, ic.width);
  EXPECT_EQ(read.IsStereo(), ic.channels == 2);
  EXPECT_EQ(read.layoutOffsets[0] % 4, 0u);
  if (ic.channels == 2) {
    EXPECT_EQ(read.layoutOffsets[1] % 4, 0u);
    EXPECT_GE(read.layoutOffsets[1], read.layoutOffsets[0] + read.frameCount * read.width);
  }
  for (size_t i = 0; i < ic.left.size(); ++i) {
    const double v = ic.width == 2 ? read.GetShortFrame(0, static_cast<int32_t>(i))
                                   : read.GetFloatFrame(0, static_cast<int32_t>(i));
    EXPECT_NEAR(v, ic.left[i], 1e-6) << i;
  }
  // Loading it whole gives the same frames as the in-memory import.
  CCorvelSample plain;
  in->Rewind();
  plain.ReadWav(in, 0);
  ASSERT_TRUE(s.MakeResident(true));
  for (int32_t c = 0; c < ic.channels; ++c)
    for (int32_t f = 0; f < plain.frameCount; ++f)
      if (plain.width == 2)
        ASSERT_EQ(s.GetShortFrame(c, f), plain.GetShortFrame(c, f));
      else
        ASSERT_EQ(s.GetFloatFrame(c, f), plain.GetFloatFrame(c, f));
  CCorvelStream::Release(in);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileBacked,
    ::testing::Values(ImportCase{"eightBit", 1, 8, {0x80, 0x00, 0xFF}, 2, {0, -32640, 32385}},
                      ImportCase{"twentyFour", 1, 24, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, 4,
                                 {1.0, static_cast<float>(-8388608 / 8388607.0)}},
                      ImportCase{"stereo16", 2, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}, 2, {1, 3, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sample list and factory ----

TEST(SampleList, FreeIndexNeverZero) {
  struct Case {
    std::vector<bool> taken;
    int32_t expected;
  } cases[] = {{{}, 1}, {{true}, 1}, {{false}, 1}, {{true, false, true}, 1}, {{false, true, true}, 3},
               {{true, true, false, true}, 2}};
  for (const Case& c : cases) {
    CCorvelSampleList list;
    for (size_t i = 0; i < c.taken.size(); ++i) list.ReplaceAt(c.taken[i] ? new CCorvelSample : nullptr, static_cast<int32_t>(i));
    if (c.taken.size() == 1 && !c.taken[0]) list.ReplaceAt(nullptr, 0);
    EXPECT_EQ(list.FindFreeIndex(), c.expected);
  }
}

TEST(SampleList, CloneIsPlainAndRetainKeepsOnlyTheSameObjects) {
  TempDir dir;
  StreamedTwin t(dir, MakeSample(70000, false, 2));
  CCorvelSampleList list;
  auto* clone = dynamic_cast<CCorvelSample*>(list.CloneItem(t.streamed.get()));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(dynamic_cast<CCorvelStreamSample*>(clone), nullptr);
  EXPECT_FALSE(clone->IsStreamed());
  EXPECT_EQ(clone->GetShortFrame(0, 69999), t.twin->GetShortFrame(0, 69999));

  auto* a = new CCorvelSample;
  CCorvelSampleList other;
  other.Append(a);
  other.Append(clone);
  CCorvelSampleList mine;
  mine.Append(a);
  mine.Append(new CCorvelSample(*clone));  // equal, not the same
  CCorvelObject* copy = mine.GetAt(1);
  mine.RetainItemsIn(other);
  EXPECT_EQ(mine.GetAt(0), a);
  EXPECT_EQ(mine.GetAt(1), nullptr);
  delete copy;
  mine.DetachAt(0);
}

TEST(SampleFactory, LoadModesMakeTheirClasses) {
  auto twin = MakeSample(2000, false, 2);
  auto out = NewMemoryStream();
  twin->Write(out.get(), kCvTagOwnSample, 0);
  auto bytes = StreamBytes(*out);
  CCvSampleStreamManager manager(0);
  struct Case {
    int32_t mode;
    bool made;
    bool streamedClass;
    bool frames;
  } cases[] = {{0, true, false, true}, {1, true, true, true},  {2, true, false, false}, {3, true, false, true},
               {4, true, false, true}, {5, false, false, false}, {-1, false, false, false}};
  for (const Case& c : cases) {
    auto* in = new CCorvelMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in->AddRef();
    std::unique_ptr<CCorvelSample> s(
        CCorvelSample::CreateFromBank(in, c.mode, kCvTagOwnSample, &manager, CorvelGuid{}, -1));
    EXPECT_EQ(s != nullptr, c.made) << c.mode;
    if (!s) {
      EXPECT_EQ(in->Tell(), 0) << "nothing is read for mode " << c.mode;
    } else {
      EXPECT_EQ(dynamic_cast<CCorvelStreamSample*>(s.get()) != nullptr, c.streamedClass) << c.mode;
      EXPECT_EQ(s->frameCount, 2000);
      if (c.mode == 4) EXPECT_EQ(s->modeFour, 1);
      if (c.frames && c.mode != 3) {
        if (c.streamedClass) {
          CCorvelSample copy(*s);
          EXPECT_EQ(copy.GetShortFrame(0, 1999), twin->GetShortFrame(0, 1999));
        } else {
          EXPECT_EQ(s->GetShortFrame(0, 1999), twin->GetShortFrame(0, 1999));
        }
      }
    }
    s.reset();
    CCorvelStream::Release(in);
  }
}

struct AuditionCase {
  const char* name;
  int32_t frames;
  bool stereo;
  int16_t width;
};

class AuditionStreamCopy : public ::testing::TestWithParam<AuditionCase> {};

TEST_P(AuditionStreamCopy, ReadsTheFramesOfTheInMemoryTwinFromTheMappedFile) {
  const AuditionCase& ac = GetParam();
  TempDir dir;
  StreamedTwin t(dir, MakeSample(ac.frames, ac.stereo, ac.width));
  ASSERT_TRUE(t.streamed->IsStreamed());
  CCorvelAuditionStreamSample2 copy(*t.streamed);
  ASSERT_TRUE(copy.HasFrames());
  EXPECT_EQ(copy.frameCount, ac.frames);
  EXPECT_EQ(copy.GetChannelData(0) == copy.GetChannelData(1), !ac.stereo);
  const int32_t channels = ac.stereo ? 2 : 1;
  auto read = [&](int32_t c, int32_t i) -> double {
    return ac.width == 2 ? copy.GetShortFrame(c, i) : copy.GetFloatFrame(c, i);
  };
  auto write = [&](int32_t c, int32_t i, double v) {
    if (ac.width == 2)
      copy.SetShortFrame(c, i, static_cast<int16_t>(v));
    else
      copy.SetFloatFrame(c, i, static_cast<float>(v));
  };
  for (int32_t c = 0; c < channels; ++c) {
    for (int32_t i = 0; i < ac.frames; i += 997) ASSERT_EQ(read(c, i), t.Frame(c, i)) << c << " " << i;
    EXPECT_EQ(read(c, ac.frames - 1), t.Frame(c, ac.frames - 1));
    // Whole channel, as the editor copies it: after the guard frames.
    std::vector<uint8_t> raw(static_cast<size_t>(ac.width) * (ac.frames + 8), 0xEE);
    copy.CopyRawChannel(raw.data(), 0, c);
    EXPECT_EQ(std::memcmp(raw.data() + 4 * ac.width, t.twin->GetChannelData(c), size_t(ac.width) * ac.frames), 0);
  }
  struct Edge {
    const char* what;
    int32_t index;
    double before;
    double written;
    double reads;
  } edges[] = {
      {"mappedFrameIsReadOnly", 10, t.Frame(0, 10), 1234, t.Frame(0, 10)},
      {"guardBeforeFrameZero", -1, 0, 77, 77},
      {"firstGuard", -4, 0, 55, 55},
      {"belowTheGuards", -5, 0, 66, 0},
      {"firstSpare", ac.frames, 0, 99, 99},
      {"seventyFirstSpare", ac.frames + 70, 0, 42, 42},
      {"lastSpareReadsZero", ac.frames + 71, 0, 42, 0},
      {"pastTheSpares", ac.frames + 500, 0, 42, 0},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(read(0, e.index), e.before) << e.what << " before writing";
    write(0, e.index, e.written);
    EXPECT_EQ(read(0, e.index), e.reads) << e.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AuditionStreamCopy,
                         ::testing::Values(AuditionCase{"mono16", 300000, false, 2},
                                           AuditionCase{"stereoFloat", 120000, true, 4},
                                           AuditionCase{"withinTheHead", 3000, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The kilobytes of this process locked in memory, as the system counts them.
long LockedKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Before an audition plays a copy's mapped frames, its start locks them in
// memory (the memory lock limit allows a sample of this size), so that no
// page can be evicted under the audio thread; the copy lets go when it goes.
// The frames read are still the file's.
TEST(AuditionStreamCopy, TheStartLocksTheMappedFramesUntilTheCopyGoes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers take mlock over and lock nothing";
#endif
  TempDir dir;
  const int32_t frames = 200000;
  const long channelKb = static_cast<long>(frames) * 2 / 1024;
  if (rlimit limit{}; getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                      limit.rlim_cur < static_cast<rlim_t>(4 * channelKb * 1024))
    GTEST_SKIP() << "the memory lock limit leaves no room for the frames";
  StreamedTwin t(dir, MakeSample(frames, true, 2));
  const long before = LockedKilobytes();
  ASSERT_GE(before, 0);
  {
    CCorvelAuditionStreamSample2 copy(*t.streamed);
    ASSERT_TRUE(copy.HasFrames());
    EXPECT_EQ(LockedKilobytes(), before) << "nothing is locked before the start";
    copy.FaultInFrames(0, copy.frameCount);
    copy.FaultInFrames(0, copy.frameCount);  // a second start locks nothing more
    EXPECT_GE(LockedKilobytes() - before, 2 * channelKb);
    EXPECT_LE(LockedKilobytes() - before, 2 * channelKb + 16);
    for (int32_t i = 0; i < frames; i += 4999) ASSERT_EQ(copy.GetShortFrame(1, i), t.Frame(1, i)) << i;
  }
  EXPECT_EQ(LockedKilobytes(), before) << "the copy let go of its pages";
}

TEST(AuditionStreamCopy, NoFramesWithoutAFileThatHoldsThem) {
  TempDir dir;
  {
    StreamedTwin t(dir, MakeSample(100000, true, 2));
    // The file lost its end after the sample was opened: the copy must not
    // read past what is there.
    std::filesystem::resize_file(t.path, kBodyAt + 100000 * 2);
    CCorvelAuditionStreamSample2 truncated(*t.streamed);
    EXPECT_FALSE(truncated.HasFrames());
    EXPECT_EQ(truncated.GetShortFrame(1, 50000), 0);
  }
  auto inMemory = MakeSample(1000, false, 2);
  CCorvelAuditionStreamSample2 resident(*inMemory);
  EXPECT_FALSE(resident.HasFrames());
}

}  // namespace

namespace {

// Plays a streamed sample forward through its loop block by block, checking
// every block's frames against the in-memory twin, serving every request at
// once, and gathers the first frame of each block asked for.
struct LoopPlayer {
  LoopPlayer(StreamedTwin& twin, double ls, double le) : t(twin) {
    loop.loopStart = loop.nextLoopStart = ls;
    loop.loopEnd = loop.nextLoopEnd = le;
    loop.loopIndex = 0;
    current[0] = t.streamed->GetHeadBuffer(0);
  }
  void Play(int32_t blocks, int32_t n = 1000, bool serve = true) {
    for (int32_t b = 0; b < blocks; ++b) {
      CCvSampleSegments r{};
      ASSERT_EQ(t.streamed->Fetch(n, x, 1.0, &loop, current, &r, 0), 0) << "at " << x;
      ExpectBlockMatches(t, r, 0, x, n, loop.loopStart, loop.loopEnd, "loop");
      if (::testing::Test::HasFatalFailure()) return;
      if (r.wrap[0] >= 0) ++wraps;
      Gather();
      if (serve) t.ServeAll();
      x = Looped(x, n, loop.loopStart, loop.loopEnd);
    }
  }
  // Nothing serves between a fetch and this: every request made is still
  // queued. A pool buffer is taken afresh (a new generation) for each request.
  void Gather() {
    t.manager.EnterQueueLock();
    for (int q = 0; q < 2; ++q)
      for (CCvVerticalSingleLinkObject* l = t.manager.GetQueue(q).queue.GetFirst(); l; l = l->verticalNext) {
        CCvRTSampleBuffer* b = CCvRTSampleBuffer::FromQueueLink(l);
        if (seen.insert({b, b->generation.load()}).second) asked.push_back(b->start);
      }
    t.manager.LeaveQueueLock();
  }
  int32_t AskedFor(double blockStart) const {
    return static_cast<int32_t>(std::count(asked.begin(), asked.end(), blockStart));
  }
  StreamedTwin& t;
  CCvLoopState loop;
  CCvRTSampleBuffer* current[2] = {nullptr, nullptr};
  double x = 0;
  int32_t wraps = 0;
  std::vector<double> asked;
  std::set<std::pair<const CCvRTSampleBuffer*, uint32_t>> seen;
};

// A 400000-frame 16-bit mono sample looped over [ls, le), streamed with its
// loop start pinned as a bank pins it.
std::unique_ptr<StreamedTwin> LoopedTwin(const TempDir& dir, int32_t ls, int32_t le) {
  return PlayingTwin(dir, MakeSample(400000, false, 2), ls, le);
}

}  // namespace

// A loop that ends exactly where a disk block ends wraps from that block: a
// voice on a loop held whole in pinned blocks plays it without the block past
// its end, which read-ahead asks for once and the streamer may never bring.
// A loop longer than its pinned start region asks for each block once.
TEST(StreamSample, ALoopEndingOnABlockJoinAsksForNoBlockPastIt) {
  TempDir dir;
  StreamedTwin plain(dir, MakeSample(400000, false, 2));
  const double head = plain.streamed->GetHeadEnd(0);
  const double B = plain.streamed->GetBlockFrames();
  for (const double end : {head + 2 * B, head + 2 * B - 1000, head + B}) {
    SCOPED_TRACE(end);
    TempDir d;
    const double ls = end - 15500;  // shorter than the pinned region
    auto t = LoopedTwin(d, static_cast<int32_t>(ls), static_cast<int32_t>(end));
    ASSERT_EQ(t->streamed->GetHeadEnd(0), head);
    t->streamer.SetStreamManager(nullptr);  // nothing is ever read for the voice
    LoopPlayer p(*t, ls, end);
    p.x = ls;
    t->streamed->GetBuffer(&p.current[0], ls, 0);
    p.Play(100, 997, false);
    if (HasFatalFailure()) return;
    EXPECT_GT(p.wraps, 4);
    EXPECT_LE(p.asked.size(), 1u);
    for (const double at : p.asked) EXPECT_LT(at, end + B) << "a block from " << at << " was asked for";
  }
  const double preload = plain.manager.GetPreloadFrames();
  for (const double end : {head + 2 * B, head + 3 * B}) {
    SCOPED_TRACE(end);
    TempDir d;
    auto t = LoopedTwin(d, static_cast<int32_t>(head + B + 10000), static_cast<int32_t>(end));
    LoopPlayer p(*t, head + B + 10000, end);
    p.Play(600);
    if (HasFatalFailure()) return;
    EXPECT_GT(p.wraps, 3);
    for (double at = head; at < 400000; at += B) EXPECT_LE(p.AskedFor(at), 1) << "block from " << at;
    for (const double at : p.asked) EXPECT_LT(at, end + preload + B) << "a block from " << at << " was asked for";
  }
}

// A loop start's block is pinned and reads ahead on its own: a wrap to it does
// not ask again for the block before it that was given back meanwhile.
TEST(StreamSample, AWrapToTheLoopStartDoesNotAskForTheReleasedBlockBeforeIt) {
  TempDir dir;
  StreamedTwin plain(dir, MakeSample(400000, false, 2));
  const double head = plain.streamed->GetHeadEnd(0);
  const double B = plain.streamed->GetBlockFrames();
  const double ls = head + B + 10000, le = head + 2 * B + 20000;
  auto t = LoopedTwin(dir, static_cast<int32_t>(ls), static_cast<int32_t>(le));
  LoopPlayer p(*t, ls, le);
  p.Play(static_cast<int32_t>(ls + 5000) / 1000);  // into the loop, before its first wrap
  if (HasFatalFailure()) return;
  ASSERT_EQ(p.wraps, 0);
  ASSERT_EQ(p.AskedFor(head), 1);
  CCvRTSampleBuffer* before = nullptr;
  ASSERT_EQ(t->streamed->GetBuffer(&before, head, 0), 1);
  ASSERT_TRUE(before && !before->pinned);
  t->streamed->ReleaseFrom(before, 0);
  ASSERT_EQ(t->streamed->GetBuffer(&before, head, 0), 1);
  ASSERT_EQ(before, nullptr);
  p.asked.clear();
  p.Play(300);
  if (HasFatalFailure()) return;
  EXPECT_GT(p.wraps, 2);
  EXPECT_EQ(p.AskedFor(head), 0);
}

// A block that starts in a buffer the streamer has not read yet and runs on
// into a ready one (here the pinned loop start) has no frames to play: the
// fetch says so instead of handing out what the pool buffer held before.
TEST(StreamSample, ABlockStartingInAnUnreadBufferIsMissing) {
  TempDir dir;
  StreamedTwin plain(dir, MakeSample(400000, false, 2));
  const double head = plain.streamed->GetHeadEnd(0);
  const double B = plain.streamed->GetBlockFrames();
  const double ls = head + B + 100, le = ls + 100000;
  auto t = LoopedTwin(dir, static_cast<int32_t>(ls), static_cast<int32_t>(le));
  t->streamer.SetStreamManager(nullptr);  // nothing is ever read
  CCvLoopState loop;
  loop.loopStart = loop.nextLoopStart = ls;
  loop.loopEnd = loop.nextLoopEnd = le;
  loop.loopIndex = 0;
  CCvRTSampleBuffer* current[2] = {t->streamed->GetHeadBuffer(0), nullptr};
  CCvSampleSegments r{};
  ASSERT_EQ(t->streamed->Fetch(1024, head - 30000, 1.0, &loop, current, &r, 0), 0);
  CCvRTSampleBuffer* unread = nullptr;
  CCvRTSampleBuffer* pinned = nullptr;
  t->streamed->GetBuffer(&unread, head + B - 500, 0);
  t->streamed->GetBuffer(&pinned, head + B, 0);
  ASSERT_TRUE(unread && unread->queued && !unread->IsReady());
  ASSERT_TRUE(pinned && pinned->pinned && pinned->IsReady());
  EXPECT_EQ(t->streamed->Fetch(1024, head + B - 500, 1.0, &loop, current, &r, 0), 2);
}
