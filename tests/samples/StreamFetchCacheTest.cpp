// A voice that keeps what its last fetch found (CvStreamFetchCache) and asks
// the sample only when that no longer serves must get, block by block, the
// frames, flags and disk requests of a voice that asks the sample every block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SampleTestUtil.h"
#include "StreamedTwin.h"
#include "samples/CorvelStreamSample.h"
#include "samples/CvStreamFetchCache.h"

namespace {

// The fetch the engine's oscillator makes: its cache when that serves, else the
// sample. r is kept, as the oscillator's own table is: a block served from the
// disk block the table already holds leaves it as it is.
int32_t KeptFetch(CCorvelStreamSample& s, CvStreamFetchCache& cache, int32_t n, double x, double step,
                  CCvLoopState& loop, CCvRTSampleBuffer** current, CCvSampleSegments& r, bool* served = nullptr) {
  const bool fromCache = cache.Serve(n, x, step, loop.loopEnd, -1, current, &r, true);
  if (served) *served = fromCache;
  return fromCache ? 0 : s.FetchKept(n, x, step, &loop, current, &r, -1, &cache);
}

// Where a voice stepping by `step` from x is k frames on, through a loop [ls, le).
double At(double x, int64_t k, double step, bool looped, double ls, double le) {
  double p = x + k * step;
  if (looped && p >= le) p -= le - ls;
  return p;
}

// Every frame the n frames of a block from x read lies in a segment and has the twin's value.
void ExpectFrames(StreamedTwin& t, const CCvSampleSegments& r, int32_t c, double x, int32_t n, double step, bool looped,
                  double ls, double le, const std::string& where) {
  for (int64_t k = 0; k < n; ++k) {
    const double p = At(x, k, step, looped, ls, le);
    int seg = 0;
    while (seg < 4 && !(p >= r.start[c][seg] && p < r.end[c][seg])) ++seg;
    ASSERT_LT(seg, 4) << where << ": frame " << p << " is in no segment";
    const int64_t i = static_cast<int64_t>(p - r.start[c][seg]);
    ASSERT_EQ(StreamedTwin::At(*t.twin, r.data[c][seg], i), t.Frame(c, static_cast<int64_t>(p)))
        << where << ": frame " << p << " of segment " << seg;
  }
}

// A frame given as a join of disk blocks (0: the head's end, j: j blocks after
// it) and an offset from it, or (join -1) as the offset alone.
struct Point {
  int32_t join;
  int32_t offset;
};

struct KeptCase {
  const char* name;
  int32_t frames;
  bool stereo;
  int16_t width;
  bool looped;
  Point loopStart, loopEnd;  // [start, end)
  int32_t blockFrames;
  double step;
  int32_t serveEvery;  // the streamer keeps up (1) or serves every few blocks only
  int32_t blocks;
};

class KeptFetchCase : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptFetchCase, GivesWhatAFetchEveryBlockGives) {
  const KeptCase& kc = GetParam();
  TempDir probeDir, keptDir, plainDir;
  double head, B;
  {
    StreamedTwin probe(probeDir, MakeSample(kc.frames, kc.stereo, kc.width));
    head = probe.streamed->GetHeadEnd(0);
    B = probe.streamed->GetBlockFrames();
  }
  auto frame = [&](Point p) { return static_cast<int32_t>((p.join < 0 ? 0 : head + p.join * B) + p.offset); };
  const int32_t ls = frame(kc.loopStart), le = frame(kc.loopEnd);
  auto kept = PlayingTwin(keptDir, MakeSample(kc.frames, kc.stereo, kc.width), kc.looped ? ls : -1, le);
  auto plain = PlayingTwin(plainDir, MakeSample(kc.frames, kc.stereo, kc.width), kc.looped ? ls : -1, le);
  ASSERT_EQ(kept->streamed->GetHeadEnd(0), plain->streamed->GetHeadEnd(0));

  CCvLoopState loop;
  if (kc.looped) {
    loop.loopStart = loop.nextLoopStart = ls;
    loop.loopEnd = loop.nextLoopEnd = le;
    loop.loopIndex = 0;
  } else {
    loop.loopEnd = loop.nextLoopEnd = kc.frames;
  }
  CCvLoopState plainLoop = loop;
  CvStreamFetchCache cache;
  CCvRTSampleBuffer* keptCurrent[2] = {kept->streamed->GetHeadBuffer(0), kept->streamed->GetHeadBuffer(1)};
  CCvRTSampleBuffer* plainCurrent[2] = {plain->streamed->GetHeadBuffer(0), plain->streamed->GetHeadBuffer(1)};
  const int32_t n = kc.blockFrames;
  const int32_t channels = kc.stereo ? 2 : 1;
  double x = 0;
  int32_t served = 0, wraps = 0, late = 0;
  int32_t blocks = 0;
  // The kept voice's table lives as long as the voice, as the oscillator's does.
  CCvSampleSegments rk{};
  for (; blocks < kc.blocks; ++blocks) {
    if (!kc.looped && x + (n + 8) * kc.step >= kc.frames) break;
    const std::string where = std::string(kc.name) + " block " + std::to_string(blocks) + " at " + std::to_string(x);
    CCvSampleSegments rp{};
    bool fromCache = false;
    const int32_t got = KeptFetch(*kept->streamed, cache, n, x, kc.step, loop, keptCurrent, rk, &fromCache);
    const int32_t want = plain->streamed->FetchAll(n, x, kc.step, &plainLoop, plainCurrent, &rp);
    ASSERT_EQ(got, want) << where;
    ASSERT_EQ(kept->manager.GetQueuedCount(), plain->manager.GetQueuedCount()) << where << ": other disk requests";
    served += fromCache ? 1 : 0;
    late += got != 0 ? 1 : 0;
    for (int32_t c = 0; c < channels && !(got & 2); ++c) {
      for (int seg = 0; seg < 4; ++seg) {
        ASSERT_EQ(rk.start[c][seg], rp.start[c][seg]) << where << " segment " << seg;
        ASSERT_EQ(rk.end[c][seg], rp.end[c][seg]) << where << " segment " << seg;
      }
      ASSERT_EQ(rk.wrap[c], rp.wrap[c]) << where;
      ExpectFrames(*kept, rk, c, x, n, kc.step, kc.looped, ls, le, where);
      if (HasFatalFailure()) return;
    }
    if (!(got & 2) && rk.wrap[0] >= 0) ++wraps;
    if ((blocks + 1) % kc.serveEvery == 0) {
      kept->ServeAll();
      plain->ServeAll();
    }
    x = At(x, n, kc.step, kc.looped, ls, le);
  }
  ASSERT_GT(blocks, 20);
  if (kc.looped) EXPECT_GT(wraps, 1);
  if (kc.serveEvery > 1) EXPECT_GT(late, 0) << "the streamer was never behind";
  // Inside a disk block at ordinary pitch nearly every block is the cache's.
  if (kc.step <= 1 && kc.serveEvery == 1) EXPECT_GT(served, blocks * 3 / 4);
}

// Disk blocks are 49152 frames (16-bit) or 24576 (float) after a head of about 22050.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptFetchCase,
    ::testing::Values(
        KeptCase{"acrossJoins", 400000, false, 2, false, {}, {}, 512, 1.0, 1, 2000},
        KeptCase{"stereoFloatAcrossJoins", 200000, true, 4, false, {}, {}, 300, 1.0, 1, 2000},
        KeptCase{"pitchedDown", 200000, true, 2, false, {}, {}, 256, 0.37, 1, 3000},
        KeptCase{"loopWrapsAcrossAJoin", 400000, false, 2, true, {1, -7000}, {3, 9000}, 1000, 1.0, 1, 600},
        KeptCase{"loopEndOnAJoin", 400000, false, 2, true, {-1, 60000}, {2, 0}, 1000, 1.0, 1, 600},
        KeptCase{"loopStartOnAJoin", 200000, true, 4, true, {1, 0}, {-1, 90000}, 777, 1.0, 1, 400},
        KeptCase{"loopInOneBlock", 200000, true, 4, true, {-1, 70000}, {-1, 80000}, 777, 1.0, 1, 300},
        // More than a disk block a block: read-ahead falls behind, blocks come late or not at all.
        KeptCase{"fasterThanABlockEachBlock", 400000, false, 2, true, {-1, 30000}, {-1, 390000}, 4096, 16.0, 1, 300},
        KeptCase{"stereoPitchedUp", 300000, true, 2, true, {-1, 40000}, {-1, 290000}, 512, 7.5, 1, 400},
        KeptCase{"streamerBehind", 400000, false, 2, true, {1, 100}, {4, -100}, 1024, 1.3, 30, 800}),
    [](const auto& info) { return std::string(info.param.name); });

// The pool takes a buffer back from a sample (its reclaim of an idle sample's
// buffers) and hands it on for other frames over the same range. A voice
// whose cache and reader slot still name that buffer must not read it: the
// sample looks the position up afresh and reports the block missing.
// Rebuilding the sample's pinned blocks likewise makes the cache ask again.
TEST(StreamFetchCache, ABufferThePoolTookBackIsNeverReadAgain) {
  TempDir dir;
  StreamedTwin t(dir, MakeSample(400000, false, 2));
  t.streamer.SetStreamManager(&t.manager);
  t.streamed->Touch();
  CCvLoopState loop;
  loop.loopEnd = loop.nextLoopEnd = 400000;
  CvStreamFetchCache cache;
  CCvRTSampleBuffer* current[2] = {t.streamed->GetHeadBuffer(0), nullptr};
  CCvSampleSegments r{};
  const double head = t.streamed->GetHeadEnd(0);
  double x = 0;
  for (; x < head + 2000; x += 512) {
    ASSERT_EQ(KeptFetch(*t.streamed, cache, 512, x, 1.0, loop, current, r), 0) << x;
    t.ServeAll();
  }

  // The head is pinned: a rebuild of the pinned blocks leaves it, yet the
  // cache asks the sample once before it serves again.
  t.streamed->PreloadLoops(nullptr);
  EXPECT_FALSE(cache.Serve(512, x, 1.0, loop.loopEnd, -1, current, &r));
  ASSERT_EQ(KeptFetch(*t.streamed, cache, 512, x, 1.0, loop, current, r), 0);
  x += 512;

  CCvRTSampleBuffer* held = current[0];
  ASSERT_TRUE(held && !held->pinned && held->start <= x && x < held->end);
  bool fromCache = false;
  ASSERT_EQ(KeptFetch(*t.streamed, cache, 512, x, 1.0, loop, current, r, &fromCache), 0);
  ASSERT_TRUE(fromCache);
  const double start = held->start, end = held->end;
  const int32_t block = held->blockIndex;

  t.streamed->ReleaseBuffers();
  std::vector<CCvRTSampleBuffer*> taken;
  CCvRTSampleBuffer* b = nullptr;
  while ((b = t.manager.TakeFreeBuffer()) != nullptr && b != held) taken.push_back(b);
  ASSERT_EQ(b, held) << "the pool never handed the buffer out again";
  CCorvelSample stranger;
  held->Init(t.stream, &stranger, 0, start, end, 0, nullptr, 2, 400000, true);
  held->blockIndex = block;
  std::memset(held->FirstFrame(), 0x55, gCorvelPlatform->GetIoBlockSize());

  x += 512;
  EXPECT_FALSE(cache.Serve(512, x, 1.0, loop.loopEnd, -1, current, &r));
  EXPECT_EQ(KeptFetch(*t.streamed, cache, 512, x, 1.0, loop, current, r) & 2, 2);
  EXPECT_NE(current[0], held);
  for (CCvRTSampleBuffer* other : taken) t.manager.ReturnBuffer(other);
  t.manager.ReturnBuffer(held);
}

}  // namespace
