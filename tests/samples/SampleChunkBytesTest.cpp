// The sample chunk body byte for byte: the expected layouts are built by hand
// (little-endian header, aligned frame blocks, marker chunks), the writer must
// produce exactly those bytes, and the reader must take the fields back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "SampleTestUtil.h"
#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"
#include "support/ByteBuilder.h"

using bytes_test::ByteBuilder;
using bytes_test::SameBytes;

namespace {

constexpr int32_t kFrames = 10;

// The channel term of 7 keeps the two channels apart, so swapped or shared blocks show up. Frames
// 0 to 9 give -5000 to 4000 on channel 0, and the value fits 16 bits up to frame 37.
int16_t ShortFrame(int c, int f) { return static_cast<int16_t>(f * 1000 - 5000 + c * 7); }
// Both terms are multiples of 1/16, so a float holds these small values exactly: frame 0 gives
// -0.625 on channel 0 and -0.5625 on channel 1.
float FloatFrame(int c, int f) { return static_cast<float>(f - 5) / 8.0f + static_cast<float>(c) * 0.0625f; }

struct LayoutCase {
  const char* name;
  CorvelTag tag;
  bool stereo;
  int16_t width;
  int32_t mode;  // 3: frames big-endian
  bool markers;
  // The own form aligns its frame blocks by absolute stream position, so this count changes the
  // padding inside the body.
  size_t lead;  // bytes in the stream before the body
};

// A sample whose frames are ShortFrame or FloatFrame.
std::unique_ptr<CCorvelSample> MakeFramedSample(bool stereo, int16_t width, int32_t frames, uint32_t rate) {
  auto s = std::make_unique<CCorvelSample>();
  s->width = width;
  s->frameCount = frames;
  s->bytesPerChannel = width * frames;
  s->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  s->rate = rate;
  // AllocateFrameBlocks() is handed none of the geometry, so width, frame count, byte count and
  // channel flags have to be set before it, and the frame setters need the blocks it makes.
  if (!s->AllocateFrameBlocks(nullptr)) return nullptr;
  for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
    for (int f = 0; f < frames; ++f) {
      if (width == 2)
        s->SetShortFrame(ch, f, ShortFrame(ch, f));
      else
        s->SetFloatFrame(ch, f, FloatFrame(ch, f));
    }
  return s;
}

// ExpectedBody() repeats these literals, so a change here needs the same change there. Values such
// as 0x11223344 have four different bytes, which makes a wrong byte order visible. Returns null
// when the frame blocks cannot be allocated.
std::unique_ptr<CCorvelSample> MakeCaseSample(const LayoutCase& c) {
  auto s = MakeFramedSample(c.stereo, c.width, kFrames, 48000);
  if (!s) return nullptr;
  s->id = 0x11223344;
  s->headerWord = 0xBEEF;
  s->loopMode = 1;
  s->headerOptionA = 1;
  s->loopInRelease = 1;
  s->headerOptionB = 0;
  s->legacyWords[0] = 0x01020304;
  s->legacyWords[1] = 0xA0B0C0D0;
  s->SetName(u"Snare", 5);
  s->SetCategory(u"Drums", 5);
  // A zone's end is exclusive: (2, 8) loops frames 2 to 7.
  s->loopZones->AppendItem(new CCvSampleLoopZone(2, 8));
  if (c.markers) {
    s->loopZones->AppendItem(new CCvSampleLoopZone(4, 6));
    auto* beat = new CCvBeatMarker(0);
    beat->isTempoPoint = true;
    beat->attributes = 1;
    beat->beatsPerBar = 4;
    beat->barNumber = 1;
    beat->tempo = 120.0;
    s->beatMarkers->InsertSorted(beat);
    auto* quarter = new CCvBeatMarker(5);
    quarter->beatsPerBar = 3;  // cleared on writing: no attributes
    s->quarterBeatMarkers->InsertSorted(quarter);
    auto* onset = new CCvNoteOnset;
    onset->position = 3;
    onset->strength = 0.5f;
    onset->showAlways = true;
    s->noteOnsets->InsertByPosition(onset);
    s->tempo = 120.0f;
    s->triplet = 1;
  }
  return s;
}

// Overwrites four bytes in place, lowest byte first. They must already exist, since indexing does
// not grow the vector.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The body as the layout tables give it, for a sample made by MakeCaseSample.
std::vector<uint8_t> ExpectedBody(const LayoutCase& c) {
  const bool old = c.tag == kCvTagOldSample;
  ByteBuilder b(true);
  if (!old) {
    b.U32(0x20000).Utf16(u"Snare", 32, true);
  } else {
    b.Raw({'S', 'n', 'a', 'r', 'e'}).Zeros(11);
  }
  b.U32(0x11223344);
  // Eight 32-bit offsets go here in pairs, one per channel: start, last frame, loop start, loop
  // end.
  const size_t table = b.Size();
  b.Zeros(32).U32(48000).U16(0xBEEF);
  const uint8_t flags = c.stereo ? 3 : 1;
  size_t extensionField = 0;
  if (!old) {
    b.U8(1).U8(1).U8(1).U8(0).U8(flags).U16(static_cast<uint32_t>(c.width)).Utf16(u"Drums", 32, true);
    extensionField = b.Size();
    b.Zeros(4);
    // 4 version + 64 name + 4 id + 32 table + 4 rate + 2 header word + 5 single bytes + 2 width +
    // 64 category + 4 extension offset = 185, so the extension field sits at 181.
    EXPECT_EQ(b.Size(), 185u);
  } else {
    // The older form packs the loop mode into the low bits, options into bits 2 and 3, and the
    // channel flags from bit 5 up. Mono gives 1 + 4 + 8 + 32 = 0x2D, stereo 0x6D.
    b.U8(1 | 1 << 2 | 1 << 3 | flags << 5).U8(0).U32(0x01020304).U32(0xA0B0C0D0).Zeros(24);
    EXPECT_EQ(b.Size(), 92u);
  }
  // The older form has no width field and stores 16-bit frames even for a float sample.
  const int w = old ? 2 : c.width;
  size_t starts[2] = {0, 0};
  for (int ch = 0; ch < (c.stereo ? 2 : 1); ++ch) {
    // The block is aligned in the stream, not in the body. With lead 10 the header ends at 195,
    // one zero takes it to 196, and the block starts at body offset 186. With lead 3 the header
    // ends at 188 and needs no padding.
    if (!old)
      while ((c.lead + b.Size()) % 4 != 0) b.U8(0);
    starts[ch] = b.Size();
    ByteBuilder frames(c.mode != 3);
    for (int f = 0; f < kFrames; ++f) {
      // Float to short truncates toward zero: -0.625 * 32767 = -20479.375 becomes -20479, where
      // rounding down would give -20480.
      if (w == 2)
        frames.U16(static_cast<uint16_t>(c.width == 2 ? ShortFrame(ch, f)
                                                      : static_cast<int16_t>(std::trunc(FloatFrame(ch, f) * 32767.0))));
      else
        frames.F32(FloatFrame(ch, f));
    }
    b.Raw(frames.out);
  }
  if (!c.stereo) starts[1] = starts[0];
  const size_t afterFrames = b.Size();
  if (c.markers && !old) {
    ByteBuilder beat(true);
    beat.U32(2).U32(0).U16(1).U16(1).U32(4).U32(1).F64(120.0);
    ByteBuilder beatMark(true);
    beatMark.Chunk("KSr1", beat);
    float tempo = 120.0f;
    uint32_t tempoBits;
    std::memcpy(&tempoBits, &tempo, 4);
    ByteBuilder beats(true);
    // The second INFO word tells the lists apart: 1 for beat markers, 3 for quarter-beat markers.
    // The third and fourth hold triplet and tempo, which stay zero in the quarter chunk, and the
    // last is the marker count. The empty half-beat list gets no chunk.
    beats.Chunk("INFO", ByteBuilder(true).U32(1).U32(1).U32(1).U32(tempoBits).U32(1)).Chunk("MARK", beatMark);
    b.Chunk("KSR2", beats);
    ByteBuilder quarter(true);
    quarter.U32(2).U32(5).U16(0).U16(0).U32(0).U32(0).F64(0.0);
    ByteBuilder quarters(true);
    quarters.Chunk("INFO", ByteBuilder(true).U32(1).U32(3).U32(0).U32(0).U32(1))
        .Chunk("MARK", ByteBuilder(true).Chunk("KSr1", quarter));
    b.Chunk("KSR2", quarters);
    b.Chunk("KQNO", ByteBuilder(true)
                        .Chunk("INFO", ByteBuilder(true).U32(1).U32(1))
                        .Chunk("MARK", ByteBuilder(true).U32(3).F32(0.5f).U16(1)));
  }
  if (!old) {
    // The loop-zone list is never empty here.
    ByteBuilder zones(true);
    zones.U32(2).U32(8);
    if (c.markers) zones.U32(4).U32(6);
    b.Chunk("KQLZ", ByteBuilder(true)
                        .Chunk("INFO", ByteBuilder(true).U32(1).U32(c.markers ? 2 : 1))
                        .Chunk("MARK", zones));
  }
  std::vector<uint8_t> out = b.out;
  // Offsets from the first loop zone (2, 8).
  for (int ch = 0; ch < 2; ++ch) {
    const auto s = static_cast<uint32_t>(starts[ch]);
    PutLe32(out, table + 4 * ch, s);
    // The end offset names the last frame itself, not the byte after it. In the mono case with
    // lead 10, s is 186, the end is 186 + 9 * 2 = 204, and the loop goes from 190 (frame 2) to 200
    // (frame 7).
    PutLe32(out, table + 8 + 4 * ch, s + (kFrames - 1) * w);
    PutLe32(out, table + 16 + 4 * ch, s + 2 * w);
    PutLe32(out, table + 24 + 4 * ch, s + 7 * w);
  }
  if (!old) PutLe32(out, extensionField, static_cast<uint32_t>(afterFrames));
  return out;
}

// The older cases start at stream positions 1 and 2 and must still get no padding. OlderMono16
// sets markers although the older layout has no chunks for them, so none of them may reach the
// bytes.
const LayoutCase kLayouts[] = {
    {"OwnMono16WithMarkers", kCvTagOwnSample, false, 2, 0, true, 10},
    {"OwnStereoFloatAligned", kCvTagOwnSample, true, 4, 0, false, 3},
    {"OwnStereo16BigEndianFrames", kCvTagOwnSample, true, 2, 3, false, 0},
    {"OlderStereoFloatAsShorts", kCvTagOldSample, true, 4, 0, false, 1},
    {"OlderMono16", kCvTagOldSample, false, 2, 0, true, 2},
};

class SampleLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SampleLayoutTest, WriterMatchesTheLayout) {
  const LayoutCase& c = GetParam();
  auto sample = MakeCaseSample(c);
  ASSERT_NE(sample, nullptr);
  auto stream = NewMemoryStream();
  for (size_t i = 0; i < c.lead; ++i) stream->Write("\x77", 1);
  stream->SetByteOrder(kCorvelBigEndian);  // a bank around the body
  sample->Write(stream.get(), c.tag, c.mode);
  EXPECT_EQ(stream->GetStatus(), 0);
  // The body is little-endian, so Write() has to put the caller's byte order back, or the rest of
  // a bank would go on in the wrong one.
  EXPECT_EQ(stream->GetByteOrder(), kCorvelBigEndian);
  const std::vector<uint8_t> all = StreamBytes(*stream);
  ASSERT_GE(all.size(), c.lead);
  const std::vector<uint8_t> body(all.begin() + static_cast<long>(c.lead), all.end());
  EXPECT_TRUE(SameBytes(body, ExpectedBody(c)));
}

TEST_P(SampleLayoutTest, ReaderTakesTheLayoutBack) {
  const LayoutCase& c = GetParam();
  std::vector<uint8_t> bytes(c.lead, 0x77);
  const std::vector<uint8_t> body = ExpectedBody(c);
  bytes.insert(bytes.end(), body.begin(), body.end());
  ByteStream in(bytes);
  in.stream.Seek(static_cast<int64_t>(c.lead));
  CCorvelSample s(&in.stream, c.tag, CorvelGuid(), -1, c.mode, static_cast<int64_t>(body.size()));
  EXPECT_EQ(in.stream.GetStatus(), 0);
  EXPECT_EQ(in.stream.GetByteOrder(), kCorvelBigEndian);
  const bool old = c.tag == kCvTagOldSample;
  EXPECT_EQ(s.GetName(), u"Snare");
  EXPECT_EQ(s.id, 0x11223344u);
  EXPECT_EQ(s.rate, 48000u);
  EXPECT_EQ(s.headerWord, 0xBEEF);
  EXPECT_EQ(s.loopMode, 1);
  EXPECT_EQ(s.headerOptionA, 1);
  EXPECT_EQ(s.loopInRelease, 1);
  EXPECT_EQ(s.headerOptionB, 0);
  EXPECT_EQ(s.channelFlags, c.stereo ? 3 : 1);
  // The header has no frame count; it follows from the start and end offsets, as in (204 - 186) /
  // 2 + 1 = 10.
  EXPECT_EQ(s.frameCount, kFrames);
  ASSERT_TRUE(s.HasFrames());
  if (old) {
    EXPECT_EQ(s.width, 2);
    EXPECT_EQ(s.legacyWords[0], 0x01020304u);
    EXPECT_EQ(s.legacyWords[1], 0xA0B0C0D0u);
    // The older body builds its loop from the header.
    ASSERT_EQ(s.loopZones->GetCount(), 1);
    // The header's loop end names frame 7, which comes back as the exclusive end 8. The second
    // zone of OlderMono16, (4, 6), is lost, because the table has room for one loop.
    EXPECT_EQ(s.loopZones->Item(0)->start, 2);
    EXPECT_EQ(s.loopZones->Item(0)->end, 8);
  } else {
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.GetCategory(), u"Drums");
  }
  for (int ch = 0; ch < (c.stereo ? 2 : 1); ++ch)
    for (int f : {0, 4, kFrames - 1}) {
      if (s.width == 2) {
        const int16_t want =
            c.width == 2 ? ShortFrame(ch, f) : static_cast<int16_t>(std::trunc(FloatFrame(ch, f) * 32767.0));
        EXPECT_EQ(s.GetShortFrame(ch, f), want) << ch << " " << f;
      } else {
        EXPECT_FLOAT_EQ(s.GetFloatFrame(ch, f), FloatFrame(ch, f)) << ch << " " << f;
      }
    }
  if (c.markers && !old) {
    EXPECT_FLOAT_EQ(s.tempo, 120.0f);
    EXPECT_EQ(s.triplet, 1);
    ASSERT_EQ(s.beatMarkers->GetCount(), 1);
    EXPECT_TRUE(s.beatMarkers->Item(0)->isTempoPoint);
    EXPECT_EQ(s.beatMarkers->Item(0)->beatsPerBar, 4);
    EXPECT_EQ(s.beatMarkers->Item(0)->barNumber, 1);
    ASSERT_EQ(s.quarterBeatMarkers->GetCount(), 1);
    EXPECT_EQ(s.quarterBeatMarkers->Item(0)->position, 5);
    EXPECT_EQ(s.halfBeatMarkers->GetCount(), 0);
    ASSERT_EQ(s.noteOnsets->GetCount(), 1);
    EXPECT_EQ(s.noteOnsets->Item(0)->position, 3);
    EXPECT_FLOAT_EQ(s.noteOnsets->Item(0)->strength, 0.5f);
    EXPECT_TRUE(s.noteOnsets->Item(0)->showAlways);
    ASSERT_EQ(s.loopZones->GetCount(), 2);
    EXPECT_EQ(s.loopZones->Item(1)->start, 4);
    EXPECT_EQ(s.loopZones->Item(1)->end, 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, SampleLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

// A beat marker of the first version carries a single-precision tempo right
// after its position; the bare beat chunk holds records without wrappers.
TEST(SampleChunkBytes, BareBeatChunkWithFirstVersionMarkers) {
  LayoutCase c{"", kCvTagOwnSample, false, 2, 0, false, 0};
  std::vector<uint8_t> body = ExpectedBody(c);
  const size_t extension = body.size();
  ByteBuilder records(true);
  // Position 6 is stored before position 1, so the checks below also show that the reader sorts
  // the markers.
  records.U32(1).U32(6).F32(90.0f).U16(1).U16(2).U32(3).U32(4);
  records.U32(1).U32(1).F32(100.0f).U16(0).U16(0).U32(0).U32(0);
  ByteBuilder chunk(true);
  chunk.Chunk("KQSR", ByteBuilder(true)
                          .Chunk("INFO", ByteBuilder(true).U32(1).U32(1).U32(0).U32(0x42B40000).U32(2))
                          .Chunk("MARK", records));
  body.insert(body.end(), chunk.out.begin(), chunk.out.end());
  // ExpectedBody() has already written a loop-zone chunk after the frames. Moving the extension
  // offset to the old end of the body makes the chunk walk start at the new beat chunk instead.
  PutLe32(body, 181, static_cast<uint32_t>(extension));
  ByteStream in(body);
  CCorvelSample s(&in.stream, kCvTagOwnSample, CorvelGuid(), -1, 0, static_cast<int64_t>(body.size()));
  EXPECT_EQ(in.stream.GetStatus(), 0);
  EXPECT_FLOAT_EQ(s.tempo, 90.0f);
  EXPECT_EQ(s.triplet, 0);
  ASSERT_EQ(s.beatMarkers->GetCount(), 2);
  EXPECT_EQ(s.beatMarkers->Item(0)->position, 1);
  EXPECT_EQ(s.beatMarkers->Item(1)->position, 6);
  EXPECT_TRUE(s.beatMarkers->Item(1)->isTempoPoint);
  EXPECT_EQ(s.beatMarkers->Item(1)->attributes, 2);
  EXPECT_EQ(s.beatMarkers->Item(1)->beatsPerBar, 3);
  EXPECT_EQ(s.beatMarkers->Item(1)->barNumber, 4);
}

// ---------------------------------------------------------------- WAV

struct WavCase {
  const char* name;
  bool stereo;
  int16_t width;
  uint8_t loopMode;
  uint8_t loopInRelease;
};

class WavLayoutTest : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavLayoutTest, WriterMatchesTheLayout) {
  const WavCase& c = GetParam();
  constexpr int kWavFrames = 3;
  auto s = MakeFramedSample(c.stereo, c.width, kWavFrames, 44100);
  ASSERT_NE(s, nullptr);
  s->loopMode = c.loopMode;
  s->loopInRelease = c.loopInRelease;
  const int channels = c.stereo ? 2 : 1;
  if (c.loopMode) s->loopZones->AppendItem(new CCvSampleLoopZone(1, 3));

  // A float sample is written as 24-bit integers, 3 bytes per value, although WriteWav() is given
  // width 4.
  const uint32_t h = c.width == 2 ? 2 : 3;
  ByteBuilder body(true);
  body.Tag("WAVE");
  body.Chunk("fmt ", ByteBuilder(true).U16(1).U16(channels).U32(44100).U32(channels * h * 44100).U16(channels * h)
                         .U16(8 * h).U16(0));
  if (c.loopMode) {
    const auto period = static_cast<uint32_t>(static_cast<int32_t>(1.0f / 44100.0f * 1000000000.0f));
    // The loop type is loopMode - 1, plus 32 when the loop goes on in release: mode 1 with release
    // gives 32, mode 2 without gives 1. The loop end is inclusive here, so zone (1, 3) is written
    // as 1 and 2.
    body.Chunk("smpl", ByteBuilder(true)
                           .U32(kCvWavManufacturer)
                           .U32(kCvWavProduct)
                           .U32(period)
                           .U32(60)
                           .U32(0).U32(0).U32(0)
                           .U32(1)
                           .U32(0)
                           .U32(0)
                           .U32(c.loopMode - 1u + (c.loopInRelease ? 32u : 0u))
                           .U32(1)
                           .U32(2)
                           .U32(0).U32(0));
  }
  ByteBuilder frames(true);
  // WAV data interleaves the channels frame by frame, unlike the sample body, which has one block
  // per channel.
  for (int f = 0; f < kWavFrames; ++f)
    for (int ch = 0; ch < channels; ++ch) {
      if (h == 2)
        frames.U16(static_cast<uint16_t>(ShortFrame(ch, f)));
      else {
        // Frame 0 of channel 0 is -0.625 * 8388607, truncated to -5242879 and stored low byte
        // first as 01 00 B0.
        const auto v = static_cast<uint32_t>(static_cast<int32_t>(FloatFrame(ch, f) * 8388607.0));
        frames.U8(v).U8(v >> 8).U8(v >> 16);
      }
    }
  body.Chunk("data", frames);
  // Three mono 24-bit frames make 9 bytes, so a pad byte follows. It is not part of the data
  // chunk's size, but it does count in the RIFF size, because it joins body before the outer chunk
  // is built.
  if (frames.Size() % 2) body.U8(0);
  ByteBuilder file(true);
  file.Chunk("RIFF", body);

  auto stream = NewMemoryStream();
  s->WriteWav(stream.get(), c.width);
  EXPECT_EQ(stream->GetStatus(), 0);
  EXPECT_TRUE(SameBytes(StreamBytes(*stream), file.out));
}

const WavCase kWavs[] = {
    {"Stereo16WithReleaseLoop", true, 2, 1, 1},
    {"MonoFloatAs24BitPadded", false, 4, 0, 0},
    {"MonoFloatWithLoop", false, 4, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Files, WavLayoutTest, ::testing::ValuesIn(kWavs),
                         [](const ::testing::TestParamInfo<WavCase>& i) { return std::string(i.param.name); });

}  // namespace
