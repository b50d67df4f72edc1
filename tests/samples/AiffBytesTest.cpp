// AIFF files byte for byte: the expected file is built by hand from the
// chunk layout, the writer must produce exactly those bytes, the reader must
// take the fields back out of them, and the written file must read the same
// through sox and Python's aifc module.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "SampleTestUtil.h"
#include "support/ByteBuilder.h"
#include "support/TestDirs.h"

using bytes_test::ByteBuilder;
using bytes_test::SameBytes;

namespace {

struct Zone {
  int32_t start, end;
};

struct WriteCase {
  const char* name;
  bool stereo;
  int16_t width;  // 2: 16-bit file, 4: float sample written as 24-bit
  int32_t frames;
  uint32_t rate;
  std::vector<uint8_t> rateBytes;  // the 80-bit rate, worked out by hand
  uint8_t loopMode;
  uint8_t loopInRelease;
  int32_t rootKey;
  bool hasZone;
  Zone zone;
};

// Frames that every writer turns into whole numbers: 16-bit ramps, and
// floats that are multiples of 1/16 (the 24-bit value is x * 8388607 cut).
int16_t Short(int c, int f) { return static_cast<int16_t>(f * 101 - 20000 + c * 3000); }
float Float(int c, int f) { return static_cast<float>(((f * 5 + c * 3) % 33) - 16) / 16.0f; }
int32_t To24(float x) { return static_cast<int32_t>(static_cast<double>(x) * 8388607.0); }

std::unique_ptr<CCorvelSample> MakeCase(const WriteCase& c) {
  auto s = std::make_unique<CCorvelSample>();
  s->width = c.width;
  s->frameCount = c.frames;
  s->bytesPerChannel = c.width * c.frames;
  s->channelFlags = c.stereo ? kCvChannelStereo : kCvChannelMono;
  s->rate = c.rate;
  s->loopMode = c.loopMode;
  s->loopInRelease = c.loopInRelease;
  s->rootKey = c.rootKey;
  if (!s->AllocateFrameBlocks(nullptr)) return nullptr;
  for (int ch = 0; ch < (c.stereo ? 2 : 1); ++ch)
    for (int32_t f = 0; f < c.frames; ++f) {
      if (c.width == 2)
        s->SetShortFrame(ch, f, Short(ch, f));
      else
        s->SetFloatFrame(ch, f, Float(ch, f));
    }
  if (c.hasZone) s->loopZones->AppendItem(new CCvSampleLoopZone(c.zone.start, c.zone.end));
  return s;
}

// The file as the layout says it must be, written out field by field.
std::vector<uint8_t> Expected(const WriteCase& c) {
  const uint32_t channels = c.stereo ? 2 : 1;
  const uint32_t h = c.width == 2 ? 2 : 3;
  ByteBuilder body;
  body.Tag("AIFF");
  ByteBuilder comm;
  comm.U16(channels).U32(static_cast<uint32_t>(c.frames)).U16(8 * h).Raw(c.rateBytes);
  body.Chunk("COMM", comm);
  if (c.loopMode) {
    ByteBuilder inst;
    inst.U8(static_cast<uint32_t>(c.rootKey)).U8(0).U8(0).U8(127).U8(0).U8(127).U16(0);
    inst.U16(c.loopMode).U16(0).U16(1);
    if (c.loopInRelease)
      inst.U16(c.loopMode).U16(0).U16(1);
    else
      inst.U16(0).U16(0).U16(0);
    body.Chunk("INST", inst);
    ByteBuilder mark;
    mark.U16(2);
    const uint32_t begin = c.hasZone ? static_cast<uint32_t>(c.zone.start) : 0;
    const uint32_t end = c.hasZone ? static_cast<uint32_t>(c.zone.end - 1) : static_cast<uint32_t>(c.frames);
    mark.U16(0).U32(begin).U8(9).Raw({'b', 'e', 'g', ' ', 'l', 'o', 'o', 'p', 0});
    mark.U16(1).U32(end).U8(9).Raw({'e', 'n', 'd', ' ', 'l', 'o', 'o', 'p', 0});
    EXPECT_EQ(mark.Size(), 34u);
    body.Chunk("MARK", mark);
  }
  const uint32_t soundBytes = channels * static_cast<uint32_t>(c.frames) * h + 8;
  body.Tag("SSND").U32(soundBytes).U32(0).U32(0);
  for (int32_t f = 0; f < c.frames; ++f)
    for (uint32_t ch = 0; ch < channels; ++ch) {
      if (h == 2) {
        body.U16(static_cast<uint16_t>(Short(static_cast<int>(ch), f)));
      } else {
        const auto v = static_cast<uint32_t>(To24(Float(static_cast<int>(ch), f)));
        body.U8(v >> 16).U8(v >> 8).U8(v);
      }
    }
  if (soundBytes & 1) body.U8(0);
  ByteBuilder file;
  file.Chunk("FORM", body);
  return file.out;
}

std::vector<uint8_t> Write(CCorvelSample& s, int32_t width, uint32_t order = kCorvelLittleEndian) {
  auto out = NewMemoryStream();
  out->SetByteOrder(order);
  s.WriteAiff(out.get(), width);
  EXPECT_EQ(out->GetByteOrder(), order);  // restored after the write
  EXPECT_EQ(out->Tell(), out->GetSize());
  return StreamBytes(*out);
}

const std::vector<WriteCase>& WriteCases() {
  static const std::vector<WriteCase> cases = {
      {"mono16NoLoop", false, 2, 1001, 44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0, 0, 60, false, {}},
      {"stereo16Loop", true, 2, 500, 48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 1, 0, 67, true, {100, 400}},
      {"stereo16LoopInRelease", true, 2, 64, 8000, {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 36, true, {3, 64}},
      {"mono24OddPad", false, 4, 1001, 22050, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0, 0, 60, false, {}},
      {"stereo24Loop", true, 4, 333, 96000, {0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 1, 1, 72, true, {10, 300}},
      // A loop mode without loop zones marks the whole sample.
      {"loopWithoutZones", false, 2, 200, 11025, {0x40, 0x0C, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 1, 0, 48, false, {}},
  };
  return cases;
}

TEST(AiffBytes, WrittenFileMatchesTheLayout) {
  for (const WriteCase& c : WriteCases()) {
    SCOPED_TRACE(c.name);
    auto s = MakeCase(c);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(SameBytes(Write(*s, c.width), Expected(c)));
  }
  // The FORM size of a 1,001-frame 16-bit mono file without loop.
  EXPECT_EQ(Expected(WriteCases()[0]).size(), 2048u + 8);
}

TEST(AiffBytes, HandBuiltFileReadsIntoTheFields) {
  for (const WriteCase& c : WriteCases()) {
    SCOPED_TRACE(c.name);
    ByteStream in(Expected(c));
    in.stream.SetByteOrder(kCorvelLittleEndian);
    CCorvelSample s;
    s.ReadAiff(&in.stream, 0);
    ASSERT_EQ(in.stream.GetStatus(), kCorvelOk);
    EXPECT_EQ(in.stream.GetByteOrder(), static_cast<uint32_t>(kCorvelBigEndian));
    EXPECT_EQ(s.IsStereo(), c.stereo);
    EXPECT_EQ(s.frameCount, c.frames);
    EXPECT_EQ(s.rate, c.rate);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.loopMode, c.loopMode);
    EXPECT_EQ(s.loopInRelease, c.loopInRelease);
    if (c.loopMode) {
      EXPECT_EQ(s.rootKey, c.rootKey);
      ASSERT_EQ(s.loopZones->GetCount(), 1);
      // Without zones the end marker stands at the frame count, past the
      // last frame: it reads as the last frame.
      EXPECT_EQ(s.loopZones->Item(0)->start, c.hasZone ? c.zone.start : 0);
      EXPECT_EQ(s.loopZones->Item(0)->end, c.hasZone ? c.zone.end : c.frames);
    } else {
      EXPECT_EQ(s.loopZones->GetCount(), 0);
    }
    for (int ch = 0; ch < (c.stereo ? 2 : 1); ++ch)
      for (int32_t f : {0, 1, c.frames / 2, c.frames - 1}) {
        if (c.width == 2)
          EXPECT_EQ(s.GetShortFrame(ch, f), Short(ch, f));
        else
          EXPECT_FLOAT_EQ(s.GetFloatFrame(ch, f), static_cast<float>(To24(Float(ch, f)) / 8388607.0));
      }
  }
}

std::map<std::string, std::string> PythonFields(const std::filesystem::path& file) {
  return KeyValueLines(RunCommand("/usr/bin/python3 " TARROW_TEST_DATA_DIR "/aiff_fields.py '" + file.string() + "' 2>&1"));
}

std::string Join(std::initializer_list<int64_t> v) {
  std::string s;
  for (int64_t x : v) {
    if (!s.empty()) s += ',';
    s += std::to_string(x);
  }
  return s;
}

TEST(AiffBytes, IndependentReadersAgree) {
  TempDir dir;
  for (const WriteCase& c : WriteCases()) {
    SCOPED_TRACE(c.name);
    auto s = MakeCase(c);
    ASSERT_NE(s, nullptr);
    const auto bytes = Write(*s, c.width);
    const auto path = dir / (std::string(c.name) + ".aiff");
    WriteFile(path, bytes);
    const std::string bits = c.width == 2 ? "16" : "24";
    const std::string channels = c.stereo ? "2" : "1";
    EXPECT_EQ(Soxi(path, "-t"), "aiff");
    EXPECT_EQ(Soxi(path, "-r"), std::to_string(c.rate));
    EXPECT_EQ(Soxi(path, "-c"), channels);
    EXPECT_EQ(Soxi(path, "-s"), std::to_string(c.frames));
    EXPECT_EQ(Soxi(path, "-b"), bits);

    auto py = PythonFields(path);
    ASSERT_EQ(py.count("error"), 0u) << py["error"];
    EXPECT_EQ(py["channels"], channels);
    EXPECT_EQ(py["bits"], bits);
    EXPECT_EQ(py["rate"], std::to_string(c.rate));
    EXPECT_EQ(py["frames"], std::to_string(c.frames));
    EXPECT_EQ(py["end"], std::to_string(bytes.size()));
    auto frame = [&](int32_t f) {
      std::string out;
      for (int ch = 0; ch < (c.stereo ? 2 : 1); ++ch) {
        if (ch) out += ',';
        out += std::to_string(c.width == 2 ? Short(ch, f) : To24(Float(ch, f)));
      }
      return out;
    };
    EXPECT_EQ(py["first"], frame(0));
    EXPECT_EQ(py["last"], frame(c.frames - 1));
    if (!c.loopMode) {
      EXPECT_EQ(py["chunks"], "COMM,SSND");
      EXPECT_EQ(py["markers"], "");
      continue;
    }
    EXPECT_EQ(py["chunks"], "COMM,INST,MARK,SSND");
    const int64_t begin = c.hasZone ? c.zone.start : 0;
    const int64_t end = c.hasZone ? c.zone.end - 1 : c.frames;
    EXPECT_EQ(py["markers"], "0:" + std::to_string(begin) + ":beg loop\\0;1:" + std::to_string(end) + ":end loop\\0");
    EXPECT_EQ(py["mark"], "2/0:" + std::to_string(begin) + ":9;1:" + std::to_string(end) + ":9/34");
    const int64_t release = c.loopInRelease ? c.loopMode : 0;
    EXPECT_EQ(py["inst"], Join({c.rootKey, 0, 0, 127, 0, 127, 0, c.loopMode, 0, 1, release, 0, c.loopInRelease ? 1 : 0}));
  }
}

// ---- reading hand-made files ----

ByteBuilder Comm(uint16_t channels, uint32_t frames, uint16_t bits, std::vector<uint8_t> rate) {
  ByteBuilder comm;
  comm.U16(channels).U32(frames).U16(bits).Raw(rate);
  return comm;
}

std::vector<uint8_t> Form(const ByteBuilder& chunks) {
  ByteBuilder body;
  body.Tag("AIFF").Raw(chunks.out);
  return ByteBuilder().Chunk("FORM", body).out;
}

std::unique_ptr<CCorvelSample> Read(const std::vector<uint8_t>& bytes, int32_t* status, int32_t mode = 0) {
  ByteStream in(bytes);
  auto s = std::make_unique<CCorvelSample>();
  s->ReadAiff(&in.stream, mode);
  *status = in.stream.GetStatus();
  return s;
}

TEST(AiffBytes, RateBytesRead) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t rate;
  };
  const Case cases[] = {
      {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
      {{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 22050},
      {{0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 96000},
      {{0x40, 0x10, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 192000},
      // Only 32 mantissa bits count; the last bit shifted out rounds half up.
      {{0x40, 0x0E, 0xAC, 0x44, 0x80, 0, 0, 0, 0, 0}, 44101},
      {{0x40, 0x0E, 0xAC, 0x44, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 44100},
      // The exponent's high byte is not looked at.
      {{0x00, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
      // Exponent 30 takes the top 32 mantissa bits as they are.
      {{0x40, 0x1E, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}, 0x12345678u},
  };
  for (const Case& c : cases) {
    ByteBuilder chunks;
    chunks.Chunk("COMM", Comm(1, 0, 16, c.bytes));
    int32_t status;
    auto s = Read(Form(chunks), &status);
    // A rate no sample has is refused, read all the same for the message.
    EXPECT_EQ(status, CvIsSupportedRate(c.rate) ? kCorvelOk : kCorvelNoObject);
    EXPECT_EQ(s->rate, c.rate) << static_cast<int>(c.bytes[1]);
  }
}

const std::vector<uint8_t> k8000 = {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0};

ByteBuilder Inst(uint8_t base, uint16_t sustainMode, uint16_t begin, uint16_t end, uint16_t releaseMode) {
  ByteBuilder inst;
  inst.U8(base).U8(5).U8(10).U8(100).U8(1).U8(120).U16(0xFFFF);
  inst.U16(sustainMode).U16(begin).U16(end).U16(releaseMode).U16(7).U16(8);
  return inst;
}

struct Marker {
  uint16_t id;
  uint32_t position;
  std::string name;
};

ByteBuilder Mark(const std::vector<Marker>& markers, int32_t count = -1) {
  ByteBuilder mark;
  mark.U16(count < 0 ? static_cast<uint32_t>(markers.size()) : static_cast<uint32_t>(count));
  for (const Marker& m : markers) {
    mark.U16(m.id).U32(m.position).U8(static_cast<uint32_t>(m.name.size()));
    for (char ch : m.name) mark.U8(static_cast<uint8_t>(ch));
    if (m.name.size() % 2 == 0) mark.U8(0);  // length byte and text together are even
  }
  return mark;
}

TEST(AiffBytes, InstrumentAndMarkersRead) {
  constexpr uint32_t kFrames = 100;
  struct Case {
    const char* name;
    bool withInst;
    ByteBuilder inst;
    bool withMark;
    ByteBuilder mark;
    int32_t rootKey;
    uint8_t loopMode, loopInRelease;
    int32_t zones;  // -1: none expected
    Zone zone;
  };
  const Case cases[] = {
      {"idsFromTheInstrument", true, Inst(64, 1, 7, 9, 0), true,
       Mark({{9, 80, "e"}, {3, 5, "x"}, {7, 20, "start"}}), 64, 1, 0, 1, {20, 81}},
      {"releaseLoopSetsTheFlag", true, Inst(50, 3, 0, 1, 2), true, Mark({{0, 10, "ab"}, {1, 90, "cd"}}), 50, 1, 1, 1,
       {10, 91}},
      {"negativeBaseNote", true, Inst(0xF4, 1, 0, 1, 0), true, Mark({{0, 10, "a"}, {1, 20, "b"}}), -12, 1, 0, 1,
       {10, 21}},
      // Begin at the last frame or beyond reads as 0; end at the frame count or beyond as the last frame.
      {"positionsOutOfRange", true, Inst(60, 1, 0, 1, 0), true, Mark({{0, kFrames - 1, "b"}, {1, kFrames, "e"}}), 60,
       1, 0, 1, {0, static_cast<int32_t>(kFrames)}},
      {"positionsJustInside", true, Inst(60, 1, 0, 1, 0), true, Mark({{0, kFrames - 2, "b"}, {1, kFrames - 1, "e"}}),
       60, 1, 0, 1, {static_cast<int32_t>(kFrames - 2), static_cast<int32_t>(kFrames)}},
      // Zero play modes leave the loop off; the markers still give the zone.
      {"zeroPlayModes", true, Inst(60, 0, 0, 1, 0), true, Mark({{0, 10, "b"}, {1, 20, "e"}}), 60, 0, 0, 1, {10, 21}},
      // Without an instrument no marker id matches: the whole sample.
      {"markersWithoutInstrument", false, ByteBuilder(), true, Mark({{0, 10, "b"}, {1, 20, "e"}}), 60, 0, 0, 1,
       {0, static_cast<int32_t>(kFrames)}},
      {"noMarkers", true, Inst(60, 1, 0, 1, 0), true, Mark({}), 60, 1, 0, -1, {}},
      // A name length of 128 or more stops the walk before that marker.
      {"nameLengthStops", true, Inst(60, 1, 0, 1, 0), true,
       Mark({{0, 30, "b"}, {1, 40, std::string(130, 'n')}}), 60, 1, 0, 1, {30, 100}},
      // A count beyond the chunk reads only the markers that are there.
      {"countBeyondChunk", true, Inst(60, 1, 0, 1, 0), true, Mark({{1, 50, "e"}, {0, 5, "b"}}, 40), 60, 1, 0, 1,
       {5, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuilder chunks;
    if (c.withMark) chunks.Chunk("MARK", c.mark);
    chunks.Chunk("COMM", Comm(1, kFrames, 16, k8000));
    if (c.withInst) chunks.Chunk("INST", c.inst);
    chunks.Tag("SSND").U32(8 + 2 * kFrames).U32(0).U32(0);
    for (uint32_t f = 0; f < kFrames; ++f) chunks.U16(f * 3);
    int32_t status;
    auto s = Read(Form(chunks), &status);
    ASSERT_EQ(status, kCorvelOk);
    EXPECT_EQ(s->rootKey, c.rootKey);
    EXPECT_EQ(s->loopMode, c.loopMode);
    EXPECT_EQ(s->loopInRelease, c.loopInRelease);
    if (c.zones < 0) {
      EXPECT_EQ(s->loopZones->GetCount(), 0);
      continue;
    }
    ASSERT_EQ(s->loopZones->GetCount(), c.zones);
    EXPECT_EQ(s->loopZones->Item(0)->start, c.zone.start);
    EXPECT_EQ(s->loopZones->Item(0)->end, c.zone.end);
    EXPECT_EQ(s->GetShortFrame(0, 99), 297);
  }
}

TEST(AiffBytes, ChunkWalkAndSoundData) {
  int32_t status;
  {
    // An odd-sized chunk is followed by a pad byte; the sound data starts
    // after its offset field's bytes.
    ByteBuilder chunks;
    chunks.Tag("APPL").U32(3).U8(1).U8(2).U8(3).U8(0);
    chunks.Chunk("COMM", Comm(2, 3, 16, k8000));
    chunks.Tag("SSND").U32(8 + 4 + 12).U32(4).U32(0).U32(0xDEADBEEF);
    for (int i = 0; i < 6; ++i) chunks.U16(static_cast<uint32_t>(1000 * i - 2500));
    auto s = Read(Form(chunks), &status);
    ASSERT_EQ(status, kCorvelOk);
    ASSERT_TRUE(s->IsStereo());
    ASSERT_EQ(s->frameCount, 3);
    EXPECT_EQ(s->GetShortFrame(0, 0), -2500);
    EXPECT_EQ(s->GetShortFrame(1, 0), -1500);
    EXPECT_EQ(s->GetShortFrame(1, 2), 2500);
  }
  {
    // A tag with a control byte ends the walk after it: the sound data behind
    // it is not seen, so the file holds none of the frames it states.
    ByteBuilder chunks;
    chunks.Chunk("COMM", Comm(1, 2, 16, k8000));
    chunks.U8(1).U8('a').U8('b').U8('c').U32(0);
    chunks.Tag("SSND").U32(12).U32(0).U32(0).U16(5).U16(6);
    auto s = Read(Form(chunks), &status);
    EXPECT_EQ(status, kCorvelOk);
    EXPECT_EQ(s->frameCount, 0);
    EXPECT_EQ(s->statedFrames, 2);
    EXPECT_TRUE(s->EndedEarly());
    EXPECT_FALSE(s->HasFrames());
  }
  {
    // The header-only mode takes the format and leaves the frames unread.
    ByteBuilder chunks;
    chunks.Chunk("COMM", Comm(1, 2, 16, k8000));
    chunks.Tag("SSND").U32(12).U32(0).U32(0).U16(5).U16(6);
    auto s = Read(Form(chunks), &status, kCvReadHeaderOnly);
    EXPECT_EQ(status, kCorvelOk);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->rate, 8000u);
    EXPECT_FALSE(s->HasFrames());
  }
}

TEST(AiffBytes, SampleSizesRead) {
  // Sample sizes that are not whole bytes stand left-justified in the next
  // whole byte; 32-bit files are refused.
  struct Case {
    uint16_t bits;
    std::vector<uint8_t> frame;  // one mono frame as stored
    int32_t status;
    double value;  // full scale 1.0
  };
  const Case cases[] = {
      {8, {0xC0}, kCorvelOk, -64 * 255 / 32768.0},
      {12, {0x40, 0x00}, kCorvelOk, 0.5},
      {16, {0xC0, 0x00}, kCorvelOk, -0.5},
      {20, {0x40, 0x00, 0x00}, kCorvelOk, 0x400000 / 8388607.0},
      {24, {0x80, 0x00, 0x00}, kCorvelOk, -8388608 / 8388607.0},
      {28, {0x40, 0x00, 0x00, 0x00}, kCorvelOk, 0x40000000 / 2147483647.0},
      {7, {0x00}, kCorvelNoObject, 0},
      {32, {0, 0, 0, 0}, kCorvelNoObject, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    ByteBuilder chunks;
    chunks.Chunk("COMM", Comm(1, 1, c.bits, k8000));
    ByteBuilder sound;
    sound.U32(0).U32(0).Raw(c.frame);
    chunks.Chunk("SSND", sound);
    if (sound.Size() & 1) chunks.U8(0);
    int32_t status;
    auto s = Read(Form(chunks), &status);
    ASSERT_EQ(status, c.status);
    if (c.status != kCorvelOk) continue;
    ASSERT_EQ(s->frameCount, 1);
    const double got = s->width == 2 ? s->GetShortFrame(0, 0) / 32768.0 : s->GetFloatFrame(0, 0);
    EXPECT_NEAR(got, c.value, 1e-7);
  }
}

}  // namespace
