/*
 * Round-trips sample bodies through the writer and the reader, checks header offsets in the
 * written bytes, and feeds the reader damaged bodies. The bodies come either from Write() or from
 * FirstVersionBody(), and the damage tests patch, cut or extend those bytes before opening them in
 * a new stream. Reading happens in the sample's constructor, which returns nothing, so a refusal
 * shows only in the stream's status and in the missing frames.
 */
#include <gtest/gtest.h>

#include "SampleTestUtil.h"

namespace {

// The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int. All
// four bytes from at onward must lie inside b.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The constructor reads from the current position, so the stream is first moved to the start of
// the body. A length of -1 leaves the body's length unstated.
std::unique_ptr<CCorvelSample> ReadBack(CCorvelMemoryStream& s, int64_t at, CorvelTag tag, int32_t mode = 0,
                                        int64_t length = -1) {
  s.Seek(at);
  return std::make_unique<CCorvelSample>(&s, tag, CorvelGuid{}, -1, mode, length);
}

TEST(SampleChunk, OwnFormLayoutOfAMonoSample) {
  auto sample = MakeSample(1000, false, 2);
  auto s = NewMemoryStream();
  s->SetByteOrder(kCorvelBigEndian);  // a bank stream; the body is little-endian regardless
  const uint8_t lead[10] = {};
  s->Write(lead, 10);
  sample->Write(s.get(), kCvTagOwnSample, 0);
  EXPECT_EQ(s->GetByteOrder(), kCorvelBigEndian);
  const auto b = StreamBytes(*s);
  ASSERT_EQ(b.size(), 196u + 2000u);
  EXPECT_EQ(Le32(b, 10), 0x20000u);
  // The header ends at 10 + 185 = 195, so one pad byte puts the frames at body offset 186, and the
  // last frame at 186 + 999 * 2 = 2184. Without a loop zone the loop columns describe an empty
  // loop, from frame 0 to frame -1: 186 and 184.
  const uint32_t want[8] = {186, 186, 2184, 2184, 186, 186, 184, 184};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Le32(b, 10 + 72 + 4 * i), want[i]) << i;
  EXPECT_EQ(Le32(b, 10 + 181), 0u);
  // Frame 0 little-endian at the aligned block start.
  EXPECT_EQ(static_cast<int16_t>(b[196] | b[197] << 8), sample->GetShortFrame(0, 0));
  EXPECT_EQ(sample->storageFlags, 0);
}

TEST(SampleChunk, OwnFormRoundTripFieldByField) {
  auto a = MakeSample(777, true, 4, 48000);
  a->SetName(u"Loop \u00e9", 6);
  a->SetCategory(u"Drums", 5);
  a->headerWord = 0xBEEF;
  a->loopMode = 1;
  a->headerOptionA = 1;
  a->loopInRelease = 1;
  a->headerOptionB = 1;
  a->triplet = 1;
  a->tempo = 123.5f;
  // Tempo and bar data are stored on separate conditions: the tempo needs isTempoPoint, the bar
  // fields need attributes. Marker 0 keeps 120.25 but loses its bar data, marker 2 keeps 122.25, 3
  // and 7, and markers 1 and 3 lose both.
  for (int i = 0; i < 4; ++i) {
    auto* m = new CCvBeatMarker(i * 190);
    m->isTempoPoint = i == 0 || i == 2;
    m->tempo = m->isTempoPoint ? 120.25 + i : 55.0;  // a non-point's tempo is not stored
    m->attributes = i == 2 ? 3 : 0;
    m->beatsPerBar = 3;
    m->barNumber = 7;
    a->beatMarkers->InsertSorted(m);
  }
  a->halfBeatMarkers->InsertSorted(new CCvBeatMarker(95));
  a->quarterBeatMarkers->InsertSorted(new CCvBeatMarker(47));
  a->quarterBeatMarkers->InsertSorted(new CCvBeatMarker(142));
  auto* onset = new CCvNoteOnset(300, 0.75f);
  onset->showAlways = true;
  a->noteOnsets->AppendItem(onset);
  a->noteOnsets->AppendItem(new CCvNoteOnset(20, 0.25f));
  // Zones must come back in list order, not sorted as the onsets are, because the first zone is
  // the one the header describes. So (100, 600) stays ahead of (5, 50).
  a->loopZones->AppendItem(new CCvSampleLoopZone(100, 600));
  a->loopZones->AppendItem(new CCvSampleLoopZone(5, 50));

  auto s = NewMemoryStream();
  const uint8_t lead[3] = {};
  s->Write(lead, 3);
  a->Write(s.get(), kCvTagOwnSample, 0);
  const auto bytes = StreamBytes(*s);
  // Both blocks begin at absolute positions that are multiples of 4.
  EXPECT_EQ((3 + a->layoutOffsets[0]) % 4, 0u);
  EXPECT_EQ((3 + a->layoutOffsets[1]) % 4, 0u);
  EXPECT_GE(a->layoutOffsets[1], a->layoutOffsets[0] + 777 * 4);

  auto b = ReadBack(*s, 3, kCvTagOwnSample, 0, static_cast<int64_t>(bytes.size()) - 3);
  ASSERT_EQ(s->GetStatus(), kCorvelOk);
  EXPECT_EQ(b->GetName(), a->GetName());
  EXPECT_EQ(b->GetCategory(), u"Drums");
  EXPECT_EQ(b->id, a->id);
  EXPECT_EQ(b->rate, 48000u);
  EXPECT_EQ(b->headerWord, 0xBEEF);
  EXPECT_EQ(b->loopMode, 1);
  EXPECT_EQ(b->headerOptionA, 1);
  EXPECT_EQ(b->loopInRelease, 1);
  EXPECT_EQ(b->headerOptionB, 1);
  EXPECT_EQ(b->channelFlags, kCvChannelStereo);
  EXPECT_EQ(b->width, 4);
  EXPECT_EQ(b->frameCount, 777);
  EXPECT_EQ(b->triplet, 1);
  EXPECT_EQ(b->tempo, 123.5f);
  for (int c = 0; c < 2; ++c)
    EXPECT_EQ(std::memcmp(b->GetChannelData(c), a->GetChannelData(c), 777 * 4), 0) << c;
  ASSERT_EQ(b->beatMarkers->GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const CCvBeatMarker* m = b->beatMarkers->Item(i);
    EXPECT_EQ(m->position, i * 190);
    EXPECT_EQ(m->isTempoPoint, i == 0 || i == 2);
    EXPECT_EQ(m->tempo, m->isTempoPoint ? 120.25 + i : 0.0);
    EXPECT_EQ(m->attributes, i == 2 ? 3 : 0);
    EXPECT_EQ(m->beatsPerBar, i == 2 ? 3 : 0);
    EXPECT_EQ(m->barNumber, i == 2 ? 7 : 0);
  }
  EXPECT_EQ(b->halfBeatMarkers->GetCount(), 1);
  ASSERT_EQ(b->quarterBeatMarkers->GetCount(), 2);
  EXPECT_EQ(b->quarterBeatMarkers->Item(1)->position, 142);
  // Onsets come back in position order, with their defaults for the unstored fields.
  ASSERT_EQ(b->noteOnsets->GetCount(), 2);
  EXPECT_EQ(b->noteOnsets->Item(0)->position, 20);
  EXPECT_EQ(b->noteOnsets->Item(1)->position, 300);
  EXPECT_TRUE(b->noteOnsets->Item(1)->showAlways);
  EXPECT_EQ(b->noteOnsets->Item(1)->strength, 0.75f);
  EXPECT_EQ(b->noteOnsets->Item(1)->key, 60);
  ASSERT_EQ(b->loopZones->GetCount(), 2);
  EXPECT_EQ(b->loopZones->Item(0)->start, 100);
  EXPECT_EQ(b->loopZones->Item(0)->end, 600);
  EXPECT_EQ(b->loopZones->Item(1)->start, 5);
  EXPECT_EQ(b->storageFlags, 0);
  EXPECT_GT(b->gridPoints->GetCount(), 0);  // rebuilt after reading
}

TEST(SampleChunk, OlderFormCarriesSixteenBitFramesOfAFloatSample) {
  auto a = MakeSample(50, false, 4);
  a->SetFloatFrame(0, 0, 1.0f);
  a->SetFloatFrame(0, 1, -0.5f);
  a->SetFloatFrame(0, 2, 1.7f);  // beyond full scale: saturates
  a->SetName(u"Old", 3);
  a->loopMode = 1;
  a->loopZones->AppendItem(new CCvSampleLoopZone(10, 20));
  auto s = NewMemoryStream();
  a->Write(s.get(), kCvTagOldSample, 0);
  EXPECT_EQ(s->GetSize(), 92 + 100);
  const auto bytes = StreamBytes(*s);
  EXPECT_EQ(Le32(bytes, 20), 92u);
  EXPECT_EQ(Le32(bytes, 28), 92u + 49 * 2);
  auto b = ReadBack(*s, 0, kCvTagOldSample);
  ASSERT_EQ(s->GetStatus(), kCorvelOk);
  EXPECT_EQ(b->width, 2);
  EXPECT_EQ(b->frameCount, 50);
  EXPECT_EQ(b->GetName(), u"Old");
  EXPECT_EQ(b->GetShortFrame(0, 0), 32767);
  // -0.5 * 32767 = -16383.5, truncated toward zero.
  EXPECT_EQ(b->GetShortFrame(0, 1), -16383);
  EXPECT_EQ(b->GetShortFrame(0, 2), 32767);
  ASSERT_EQ(b->loopZones->GetCount(), 1);  // from the header's loop offsets
  EXPECT_EQ(b->loopZones->Item(0)->start, 10);
  EXPECT_EQ(b->loopZones->Item(0)->end, 20);
}

// A hand-made body of the first own version (no extension offset).
std::vector<uint8_t> FirstVersionBody(uint32_t frames, uint16_t width) {
  Bytes b;
  b.u32(0x10000);
  for (int i = 0; i < 32; ++i) b.u16(i < 2 ? u"AB"[i] : 0);
  b.u32(0x1234);
  const uint32_t start = 184;  // right after the 181-byte header, aligned
  const uint32_t end = start + (frames - 1) * width;
  b.u32(start).u32(start).u32(end).u32(end);
  b.u32(start + 200).u32(start + 200).u32(start + 398).u32(start + 398);
  b.u32(22050).u16(0);
  b.u8(1).u8(0).u8(0).u8(0).u8(1).u16(width);
  for (int i = 0; i < 32; ++i) b.u16(0);
  while (b.b.size() < start) b.u8(0);
  for (uint32_t f = 0; f < frames * width; ++f) b.u8(f & 0xFF);
  return b.b;
}

TEST(SampleChunk, FirstVersionBuildsItsLoopFromTheHeader) {
  ByteStream in(FirstVersionBody(1000, 2));
  CCorvelSample s(&in.stream, kCvTagOwnSample, CorvelGuid{}, -1, 0);
  ASSERT_EQ(in.stream.GetStatus(), kCorvelOk);
  EXPECT_EQ(s.GetName(), u"AB");
  EXPECT_EQ(s.frameCount, 1000);
  EXPECT_EQ(s.rate, 22050u);
  ASSERT_EQ(s.loopZones->GetCount(), 1);
  EXPECT_EQ(s.loopZones->Item(0)->start, 100);
  EXPECT_EQ(s.loopZones->Item(0)->end, 200);

  ByteStream header(FirstVersionBody(1000, 2));
  CCorvelSample h(&header.stream, kCvTagOwnSample, CorvelGuid{}, -1, kCvReadHeaderOnly);
  EXPECT_FALSE(h.HasFrames());
  EXPECT_EQ(h.frameCount, 1000);
  EXPECT_EQ(h.channelFlags, kCvChannelMono);
}

// Each case damages one field of a valid 384-byte body. Offset 115 is the width; 72 and 80 are the
// first channel's start and last-frame offsets, 184 and 382 when intact. The value 0xFFFFFF00
// turns into -256 if taken as signed, so it tests the upper bound and the sign together.
TEST(SampleChunk, BodiesThatDoNotDescribeTheirFramesAreRefused) {
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    bool wide;
  } cases[] = {
      {"width 3", 115, 3, false},
      {"width 0", 115, 0, false},
      {"start beyond the body", 72, 0x7FFFFFF0, true},
      {"end before start", 80, 10, true},
      {"start inside the header", 72, 4, true},
      {"end far beyond the body", 80, 0xFFFFFF00, true},
  };
  for (const Case& c : cases) {
    auto body = FirstVersionBody(100, 2);
    Bytes b{body};
    // The width has 16 bits, so just two bytes may change; a 32-bit write would reach into the
    // category field behind it.
    if (c.wide)
      b.put32(c.offset, c.value);
    else
      b.b[c.offset] = static_cast<uint8_t>(c.value), b.b[c.offset + 1] = 0;
    ByteStream in(b.b);
    CCorvelSample s(&in.stream, kCvTagOwnSample, CorvelGuid{}, -1, 0);
    EXPECT_EQ(in.stream.GetStatus(), kCorvelCannotOpen) << c.what;
    EXPECT_FALSE(s.HasFrames()) << c.what;
  }
}

TEST(SampleChunk, MarkerCountsBeyondTheirChunkAreRefused) {
  auto a = MakeSample(100, false, 2);
  a->loopZones->AppendItem(new CCvSampleLoopZone(10, 20));
  a->noteOnsets->AppendItem(new CCvNoteOnset(5, 1));
  a->beatMarkers->InsertSorted(new CCvBeatMarker(0));
  auto s = NewMemoryStream();
  a->Write(s.get(), kCvTagOwnSample, 0);
  const auto good = StreamBytes(*s);
  // Every INFO count field in turn is made huge.
  int patched = 0;
  for (size_t at = 0; at + 4 <= good.size(); ++at) {
    if (std::memcmp(&good[at], "INFO", 4) != 0) continue;
    const uint32_t infoSize = Le32(good, at + 4);
    Bytes b{good};
    // The beat INFO has 20 bytes, the other two 8, so the count is found from the chunk's end.
    // With 8-byte loop zones this count asks for 2^33 bytes, which wraps to 0 in 32 bits, so a
    // size check in 32-bit arithmetic would let it through.
    b.put32(at + 8 + infoSize - 4, 0x40000000);  // the count is the last INFO field
    ByteStream in(b.b);
    CCorvelSample r(&in.stream, kCvTagOwnSample, CorvelGuid{}, -1, 0);
    EXPECT_EQ(in.stream.GetStatus(), kCorvelCannotOpen) << "INFO at " << at;
    ++patched;
  }
  // One INFO each for the beat markers, the onsets and the loop zones. Without this check a search
  // that found nothing would pass.
  EXPECT_EQ(patched, 3);
}

// Reads every shorter prefix of a valid body, starting with no bytes at all. The frames end at 188
// + 2 * 128 = 444, and a prefix below that must give an error status. The limit uses
// layoutOffsets, which Write() fills in, so the write has to come first.
TEST(SampleChunk, TruncatedBodiesGiveAStatus) {
  auto a = MakeSample(64, true, 2);
  a->loopZones->AppendItem(new CCvSampleLoopZone(1, 9));
  a->beatMarkers->InsertSorted(new CCvBeatMarker(3));
  auto s = NewMemoryStream();
  a->Write(s.get(), kCvTagOwnSample, 0);
  const auto good = StreamBytes(*s);
  for (size_t n = 0; n < good.size(); ++n) {
    ByteStream in(std::vector<uint8_t>(good.begin(), good.begin() + n));
    CCorvelSample r(&in.stream, kCvTagOwnSample, CorvelGuid{}, -1, 0);
    // The frames end before the markers; cuts inside the markers only lose markers.
    if (n < a->layoutOffsets[1] + 128u) {
      EXPECT_NE(in.stream.GetStatus(), kCorvelOk) << n;
    }
  }
}

TEST(SampleChunk, ExtensionWalkStopsAtAnEmptyOrUnprintableChunk) {
  auto a = MakeSample(10, false, 2);
  a->loopZones->AppendItem(new CCvSampleLoopZone(1, 5));
  auto s = NewMemoryStream();
  a->Write(s.get(), kCvTagOwnSample, 0);
  const auto good = StreamBytes(*s);
  // The hex escape ends before X, which is not a hex digit, so the second tag is the byte 1
  // followed by XYZ.
  for (const char* stopper : {"ZERO", "\x01XYZ"}) {
    Bytes b{good};
    // extensionOffset counts from the body's start and can index the bytes directly because this
    // body starts at stream position 0. The stopper lands in front of the loop-zone chunk, so a
    // walk that ends there never reaches the zone.
    const size_t at = a->extensionOffset;
    std::vector<uint8_t> stop = {static_cast<uint8_t>(stopper[0]), static_cast<uint8_t>(stopper[1]),
                                 static_cast<uint8_t>(stopper[2]), static_cast<uint8_t>(stopper[3]), 0, 0, 0, 0};
    // The unprintable chunk gets a nonzero size, so that its tag alone has to end the walk.
    if (stopper[0] != 'Z') stop[4] = 8;
    b.b.insert(b.b.begin() + at, stop.begin(), stop.end());
    ByteStream in(b.b);
    CCorvelSample r(&in.stream, kCvTagOwnSample, CorvelGuid{}, -1, 0);
    EXPECT_EQ(in.stream.GetStatus(), kCorvelOk);
    EXPECT_EQ(r.loopZones->GetCount(), 0) << stopper;
  }
}

}  // namespace
