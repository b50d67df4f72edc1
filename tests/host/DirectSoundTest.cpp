/*
 * Checks the DirectSound output against a ring buffer in memory whose play and write cursors are
 * set by hand, so nothing depends on a sound card. The first tests cover the pure arithmetic:
 * where a segment lies, when it may be written, and how a float becomes a 16-bit sample. The
 * service tests then place the cursors, call ServiceSegments and compare the number of segments
 * filled, the next index and the bytes in the ring. Open comes before any servicing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/CorvelCreator.h"
#include "host/audio/CorvelDirectSound.h"
#include "tests/host/TestEngines.h"

namespace {
// Two 16-bit channels make 4 bytes a frame: 128 * 4 = 512.
constexpr uint32_t kS = 512;  // segment bytes for 128 frames

// A play buffer whose cursors the test sets; it records which bytes were written.
class FakeBuffer : public CCorvelDsBuffer {
 public:
  bool Create(int, uint32_t bytes, uint32_t) override {
    // A non-zero fill, so bytes left unwritten cannot pass for rendered silence.
    ring.assign(bytes, 0xAA);
    return createOk;
  }
  void GetCurrentPosition(uint32_t* p, uint32_t* w) override {
    *p = play;
    *w = write;
  }
  bool Lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* n) override {
    // A range past the end is refused, not wrapped, so a segment has to fit in one piece.
    if (offset + bytes > ring.size()) return false;
    *region = ring.data() + offset;
    *n = bytes;
    locks.push_back(offset);
    return true;
  }
  void Unlock() override {}
  bool Play() override { return true; }
  void Stop() override {}
  void SetStopNotification(OsEvent*) override {}
  std::vector<uint8_t> ring;
  std::vector<uint32_t> locks;
  uint32_t play = 0, write = 0;
  bool createOk = true;
};

// Declared ahead of the engine in a test, so that CreateEngineCreator has run before the engine is
// constructed.
struct EngineTables {
  EngineTables() { CreateEngineCreator(48000, 128); }
};
}  // namespace

TEST(DirectSoundGeometry, SegmentsTileTheRing) {
  struct Case {
    uint32_t frames;
    int index;
    uint32_t start, size;
  } cases[] = {{256, 3, 3072, 1024}, {256, 0, 0, 1024}, {128, 15, 15 * 512, 512}, {441, 1, 1764, 1764}};
  for (const Case& c : cases) {
    const CorvelDsSegment s = CorvelDsSegmentAt(c.index, c.frames);
    EXPECT_EQ(s.start, c.start) << c.frames << " " << c.index;
    EXPECT_EQ(s.size, c.size);
  }
  CCorvelEngine engine(48000, 256, 0);
  CCorvelDirectSound ds(nullptr, &engine, 48000, 256, std::make_unique<FakeBuffer>());
  // 16 segments of 256 * 4 = 1024 bytes.
  EXPECT_EQ(ds.BufferBytes(), 16384u);
}

// With play at or below write, a segment is free if it ends at or before play or starts beyond
// write. Once write has wrapped below play, both must hold: only the gap between them is free.
TEST(DirectSoundGeometry, FreeSegmentRule) {
  struct Case {
    const char* what;
    uint32_t start, play, write;
    bool free;
  } cases[] = {
      {"write cursor inside", kS, 100, kS + 10, false},
      {"play cursor inside", kS, kS + 10, 3 * kS, false},
      {"wholly behind the play cursor", 0, kS, 2 * kS, true},
      {"ends exactly at the play cursor", kS, 2 * kS, 3 * kS, true},
      {"wholly above the write cursor", 4 * kS, 0, 2 * kS, true},
      {"starts right at the write cursor", 2 * kS, 0, 2 * kS, false},
      {"inside the stretch being played", kS, 0, 3 * kS, false},
      {"wrapped: in the gap", 4 * kS, 10 * kS, 2 * kS, true},
      {"wrapped: above the play cursor", 12 * kS, 10 * kS, 2 * kS, false},
      {"wrapped: below the write cursor", 0, 10 * kS, 2 * kS, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CorvelDsSegmentFree({c.start, kS}, c.play, c.write), c.free) << c.what;
}

// Scales by 32767 and cuts towards zero, so 0.5 gives 16383.5 and then 16383. Values beyond the
// range are clamped, and NaN lands on the lowest value.
TEST(DirectSoundGeometry, SixteenBitConversion) {
  struct Case {
    float x;
    int16_t out;
  } cases[] = {{1.0f, 32767},     {-1.0f, -32767}, {-1.5f, -32768}, {2.0f, 32767},  {0.5f, 16383},
               {-0.5f, -16383}, {0.0f, 0},       {std::numeric_limits<float>::quiet_NaN(), -32768}};
  for (const Case& c : cases) EXPECT_EQ(CorvelFloatTo16(c.x), c.out) << c.x;
}

TEST(DirectSoundService, FillsOnlyWhatThePlayCursorHasLeft) {
  EngineTables tables;
  CountingEngine<CCorvelEngine> engine(48000, 128, 0);
  auto owned = std::make_unique<FakeBuffer>();
  // Taken before the move, which leaves owned null.
  FakeBuffer* buf = owned.get();
  CCorvelDirectSound ds(nullptr, &engine, 48000, 128, std::move(owned));
  ASSERT_TRUE(ds.Open(false));
  struct Step {
    const char* what;
    uint32_t play, write;
    int filled, next;
  } steps[] = {
      {"play cursor in the next segment", 10, 10 + kS, 0, 0},
      {"moved into the following segment", kS + 4, 2 * kS + 4, 1, 1},
      {"still there", kS + 200, 2 * kS + 200, 0, 1},
      {"three segments on", 4 * kS, 5 * kS, 3, 4},
      {"write cursor in the next segment", 4 * kS - 8, 4 * kS + 8, 0, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    buf->play = s.play;
    buf->write = s.write;
    // Cleared so that the count below belongs to this step alone.
    buf->locks.clear();
    EXPECT_EQ(ds.ServiceSegments(), s.filled);
    EXPECT_EQ(ds.NextSegment(), s.next);
    ASSERT_EQ(buf->locks.size(), static_cast<size_t>(s.filled));
  }
  // Segment 1 holds the second rendered block, as 16-bit little-endian pairs.
  const uint8_t* p = buf->ring.data() + kS;
  // Read before the lap below, which fills segment 1 again.
  for (int i = 0; i < 128; ++i)
    for (int side = 0; side < 2; ++side) {
      const int16_t v = static_cast<int16_t>(p[4 * i + 2 * side] | (p[4 * i + 2 * side + 1] << 8));
      ASSERT_EQ(v, CorvelFloatTo16(CountingEngine<CCorvelEngine>::Value(128 + i, side))) << i;
    }
  // A whole lap around the ring never passes the play cursor.
  buf->play = 3 * kS + 1;
  buf->write = 3 * kS + 100;
  // From segment 4, the lap fills 4 to 15 and then 0 to 2, 12 + 3 = 15, and stops at segment 3,
  // which holds both cursors.
  EXPECT_EQ(ds.ServiceSegments(), 15);
  EXPECT_EQ(ds.NextSegment(), 3);
}

TEST(DirectSoundService, ResetRequestResetsOnceBeforeTheNextBlock) {
  EngineTables tables;
  CountingEngine<CCorvelEngine> engine(48000, 128, 0);
  auto owned = std::make_unique<FakeBuffer>();
  FakeBuffer* buf = owned.get();
  CCorvelDirectSound ds(nullptr, &engine, 48000, 128, std::move(owned));
  ASSERT_TRUE(ds.Open(false));
  engine.Execution()->RequestRoutingChange();
  buf->play = 3 * kS;
  buf->write = 4 * kS;
  // Segments 0 to 2 lie behind the play cursor, so one call renders three blocks, yet the pending
  // request causes a single reset.
  EXPECT_EQ(ds.ServiceSegments(), 3);
  EXPECT_EQ(engine.resets.load(), 1);
  EXPECT_EQ(engine.blocks.load(), 3);
}

TEST(DirectSoundService, OpenFailsWhenTheBufferCannotBeMade) {
  EngineTables tables;
  CCorvelEngine engine(48000, 128, 0);
  auto owned = std::make_unique<FakeBuffer>();
  // Set while owned still holds the buffer; the move below empties it.
  owned->createOk = false;
  CCorvelDirectSound ds(nullptr, &engine, 48000, 128, std::move(owned));
  EXPECT_FALSE(ds.Open());
  EXPECT_FALSE(ds.TimerRunning());
}
