/*
 * Writes samples to memory as WAV and AIFF, reads them back, and checks both the bytes and the
 * resulting CCorvelSample. Layout tests save the bytes to a temporary folder and have outside
 * readers judge them, so that a mistake shared by our writer and reader shows up. Formats our
 * writer does not produce are built by hand: a header helper starts the file, the test appends
 * chunks, and FinishRiff or FinishForm fills in the total size last. Failures are told apart by
 * stream status: kCorvelNotABank for a file of another form, kCorvelNoObject for a recognised file
 * whose contents are refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "SampleTestUtil.h"
#include "support/TestDirs.h"

namespace {

// The width picks the stored sample size: 2 writes 16-bit frames and 4 writes 24-bit ones, so a
// float sample does not leave as floats.
std::vector<uint8_t> WriteWavBytes(CCorvelSample& s, int32_t width) {
  auto out = NewMemoryStream();
  s.WriteWav(out.get(), width);
  return StreamBytes(*out);
}

std::vector<uint8_t> WriteAiffBytes(CCorvelSample& s, int32_t width) {
  auto out = NewMemoryStream();
  s.WriteAiff(out.get(), width);
  return StreamBytes(*out);
}

// The sample comes back even when the read fails, so a test can check the status and also that no
// frames were left in it. The status has to be fetched here because the stream ends with this
// function.
std::unique_ptr<CCorvelSample> ReadWavBytes(const std::vector<uint8_t>& bytes, int32_t* status, int32_t mode = 0) {
  ByteStream in(bytes);
  auto s = std::make_unique<CCorvelSample>();
  s->ReadWav(&in.stream, mode);
  *status = in.stream.GetStatus();
  return s;
}

std::unique_ptr<CCorvelSample> ReadAiffBytes(const std::vector<uint8_t>& bytes, int32_t* status, int32_t mode = 0) {
  ByteStream in(bytes);
  auto s = std::make_unique<CCorvelSample>();
  s->ReadAiff(&in.stream, mode);
  *status = in.stream.GetStatus();
  return s;
}

// The top byte is cast before its shift: a byte of 0x80 or more, promoted to a signed int, would
// otherwise run into the sign bit. The caller must make sure that at + 3 lies inside the vector.
// The bytes C6 0F 00 00 give 4038.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// AIFF stores its numbers with the high byte first: 00 00 08 00 gives 2048.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Every cut of a good file reads without a crash: fewer than 12 bytes is not
// the format at all, a cut inside the frames keeps only the frames present.
template <typename Reader>
void ExpectCutsGiveAStatus(const std::vector<uint8_t>& good, Reader read) {
  for (size_t n = 0; n < good.size(); ++n) {
    int32_t status;
    // The mode is passed explicitly because ReadWavBytes and ReadAiffBytes arrive here as function
    // pointers, which lose their default arguments.
    auto s = read(std::vector<uint8_t>(good.begin(), good.begin() + n), &status, 0);
    if (n < 12) {
      EXPECT_EQ(status, kCorvelNotABank) << n;
    }
    // The factor 4 is the frame size of 16-bit stereo, so callers must pass such a file. A cut at
    // 100 bytes may then leave at most 25 frames.
    if (s->HasFrames()) {
      EXPECT_LE(s->frameCount * 4, static_cast<int32_t>(n)) << n;
    }
  }
}

// ---- WAV ----

TEST(WavFile, SixteenBitStereoIsReadByIndependentReaders) {
  TempDir dir;
  auto s = MakeSample(1000, true, 2);
  const auto bytes = WriteWavBytes(*s, 2);
  // The frames start at byte 46: 12 bytes of RIFF header, 8 + 18 of format chunk and 8 of data
  // chunk header. With 1000 frames of 4 bytes that makes 4046, and the RIFF size leaves out its
  // own first 8 bytes, giving 4038.
  ASSERT_EQ(bytes.size(), 4046u);
  EXPECT_EQ(Le32(bytes, 4), 4038u);
  EXPECT_EQ(Le32(bytes, 16), 18u);
  EXPECT_EQ(Le32(bytes, 42), 4000u);
  const auto path = dir / "stereo.wav";
  WriteFile(path, bytes);
  auto py = IndependentRead(path);
  EXPECT_EQ(py["rate"], "44100") << py["error"];
  EXPECT_EQ(py["channels"], "2");
  EXPECT_EQ(py["frames"], "1000");
  EXPECT_EQ(py["bits"], "16");
  EXPECT_EQ(py.count("loops"), 0u);
  EXPECT_EQ(Soxi(path, "-r"), "44100");
  EXPECT_EQ(Soxi(path, "-c"), "2");
  EXPECT_EQ(Soxi(path, "-s"), "1000");
  EXPECT_EQ(Soxi(path, "-b"), "16");
  EXPECT_EQ(Soxi(path, "-e"), "Signed Integer PCM");
}

TEST(WavFile, LoopGoesToTheSamplerChunk) {
  TempDir dir;
  struct Case {
    // The loop type field of the sampler chunk carries this flag: type 0 when it is clear, 32 when
    // it is set. The read back below must map both values to the flag again.
    uint8_t loopInRelease;
    const char* type;
  } cases[] = {{0, "0"}, {1, "32"}};
  for (const Case& c : cases) {
    auto s = MakeSample(1000, true, 2);
    s->loopMode = 1;
    s->loopInRelease = c.loopInRelease;
    s->rootKey = 72;
    s->loopZones->AppendItem(new CCvSampleLoopZone(100, 900));
    const auto bytes = WriteWavBytes(*s, 2);
    // One loop costs 68 bytes: 8 of chunk header, 36 of fixed fields and 24 for the loop itself.
    EXPECT_EQ(bytes.size(), 4046u + 68u);
    const auto path = dir / "loop.wav";
    WriteFile(path, bytes);
    auto py = IndependentRead(path);
    EXPECT_EQ(py["loops"], "1") << py["error"];
    EXPECT_EQ(py["loop_type"], c.type);
    EXPECT_EQ(py["loop_start"], "100");
    // A zone's end is the frame after the loop, while the file stores the last frame played. So
    // 900 is written as 899, and reading adds the one back.
    EXPECT_EQ(py["loop_end"], "899");
    EXPECT_EQ(py["unity"], "60");  // the root key is not written
    EXPECT_EQ(Soxi(path, "-s"), "1000");

    int32_t status;
    auto back = ReadWavBytes(bytes, &status);
    ASSERT_EQ(status, kCorvelOk);
    EXPECT_EQ(back->loopMode, 1);
    EXPECT_EQ(back->loopInRelease, c.loopInRelease);
    EXPECT_EQ(back->rootKey, 60);
    ASSERT_EQ(back->loopZones->GetCount(), 1);
    EXPECT_EQ(back->loopZones->Item(0)->start, 100);
    EXPECT_EQ(back->loopZones->Item(0)->end, 900);
  }
}

TEST(WavFile, RoundTripsAndWhatTheFormatDrops) {
  // 16-bit frames come back exactly; float frames come back through 24-bit.
  auto a = MakeSample(3001, true, 2, 96000);
  a->loopMode = 1;
  a->rootKey = 48;
  a->loopZones->AppendItem(new CCvSampleLoopZone(10, 20));
  a->loopZones->AppendItem(new CCvSampleLoopZone(30, 40));
  int32_t status;
  auto b = ReadWavBytes(WriteWavBytes(*a, a->width), &status);
  ASSERT_EQ(status, kCorvelOk);
  EXPECT_EQ(b->rate, 96000u);
  EXPECT_EQ(b->frameCount, 3001);
  EXPECT_EQ(b->width, 2);
  // Each channel has its own block, so the two are compared separately, 3001 frames of 2 bytes
  // each.
  for (int c = 0; c < 2; ++c) EXPECT_EQ(std::memcmp(b->GetChannelData(c), a->GetChannelData(c), 3001 * 2), 0);
  EXPECT_EQ(b->rootKey, 60);
  EXPECT_EQ(b->loopZones->GetCount(), 1);  // one loop only

  auto f = MakeSample(500, false, 4);
  auto g = ReadWavBytes(WriteWavBytes(*f, f->width), &status);
  ASSERT_EQ(status, kCorvelOk);
  EXPECT_EQ(g->width, 4);
  // The allowed error is one 24-bit step, with one percent on top for float rounding.
  for (int32_t i = 0; i < 500; ++i) EXPECT_NEAR(g->GetFloatFrame(0, i), f->GetFloatFrame(0, i), 1.0 / 8388607 * 1.01);
}

TEST(WavFile, FloatsExportAsTwentyFourBitWithSaturation) {
  TempDir dir;
  auto s = MakeSample(4, false, 4);
  const float in[4] = {1.0f, -0.5f, 1.5f, -2.0f};
  // Full scale is 8388607 on both sides. -0.5 gives -4194303.5, which is cut towards zero, and
  // values beyond ±1 stop at ±8388607, so -8388608 is not produced.
  const int32_t want[4] = {0x7FFFFF, -4194303, 0x7FFFFF, -8388607};
  for (int i = 0; i < 4; ++i) s->SetFloatFrame(0, i, in[i]);
  const auto bytes = WriteWavBytes(*s, s->width);
  EXPECT_EQ(bytes[34], 24);  // bits
  for (int i = 0; i < 4; ++i) {
    const size_t at = 46 + 3 * i;
    // Shifting the three bytes up by 8 puts their sign bit at the top of the int32_t, and shifting
    // back down copies it through the upper byte.
    const int32_t v = static_cast<int32_t>((bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) << 8) >> 8;
    EXPECT_EQ(v, want[i]) << i;
  }
  const auto path = dir / "float.wav";
  WriteFile(path, bytes);
  EXPECT_EQ(Soxi(path, "-b"), "24");
  EXPECT_EQ(IndependentRead(path)["bits"], "24");
  // The odd data size is padded and counted in the RIFF size.
  EXPECT_EQ(bytes.size() % 2, 0u);
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
}

// align -1: the block align that matches channels and bits.
Bytes WavHeader(uint16_t format, uint16_t channels, uint16_t bits, uint32_t rate = 8000, int align = -1) {
  Bytes b;
  b.tag("RIFF").u32(0).tag("WAVE");
  b.tag("fmt ").u32(16).u16(format).u16(channels).u32(rate).u32(rate * channels * bits / 8);
  b.u16(static_cast<uint16_t>(align < 0 ? channels * bits / 8 : align)).u16(bits);
  return b;
}
// Call this after the last chunk is added, because the size is taken from the bytes present at
// that moment.
void FinishRiff(Bytes& b) { b.put32(4, static_cast<uint32_t>(b.b.size() - 8)); }

TEST(WavFile, EightAndTwentyFourBitConversions) {
  Bytes b8 = WavHeader(1, 1, 8);
  // 8-bit WAV samples are unsigned with silence at 128. They widen as (v - 128) × 255: 0 gives
  // -32640 and 255 gives 32385. The fourth byte only pads the odd chunk and must not become a
  // frame.
  b8.tag("data").u32(3).u8(0).u8(128).u8(255).u8(0);
  FinishRiff(b8);
  int32_t status;
  auto s8 = ReadWavBytes(b8.b, &status);
  ASSERT_EQ(status, kCorvelOk);
  EXPECT_EQ(s8->width, 2);
  EXPECT_EQ(s8->frameCount, 3);
  EXPECT_EQ(s8->GetShortFrame(0, 0), -32640);
  EXPECT_EQ(s8->GetShortFrame(0, 1), 0);
  EXPECT_EQ(s8->GetShortFrame(0, 2), 32385);

  Bytes b24 = WavHeader(1, 1, 24);
  // The two samples are the lowest and highest 24-bit values. Division by 8388607 makes the
  // highest exactly 1.0 and the lowest slightly less than -1.0, so reading does not clamp to -1.
  b24.tag("data").u32(6).u8(0).u8(0).u8(0x80).u8(0xFF).u8(0xFF).u8(0x7F);
  FinishRiff(b24);
  auto s24 = ReadWavBytes(b24.b, &status);
  ASSERT_EQ(status, kCorvelOk);
  EXPECT_EQ(s24->width, 4);
  EXPECT_FLOAT_EQ(s24->GetFloatFrame(0, 0), static_cast<float>(-8388608.0 / 8388607.0));
  EXPECT_LT(s24->GetFloatFrame(0, 0), -1.0f);
  EXPECT_FLOAT_EQ(s24->GetFloatFrame(0, 1), 1.0f);

  Bytes b32 = WavHeader(1, 1, 32);
  b32.tag("data").u32(4).u32(0x80000000u);
  FinishRiff(b32);
  auto s32 = ReadWavBytes(b32.b, &status);
  ASSERT_EQ(status, kCorvelOk);
  // The quotient is so close to -1 that it rounds to -1.0f, unlike the 24-bit case above.
  EXPECT_FLOAT_EQ(s32->GetFloatFrame(0, 0), static_cast<float>(-2147483648.0 / 2147483647.0));
}

TEST(WavFile, RefusedFormats) {
  struct Case {
    const char* what;
    uint16_t format, channels, bits;
    int align = -1;  // -1: channels × width
  } cases[] = {{"extensible", 0xFFFE, 2, 16}, {"64-bit float", 3, 1, 64}, {"three channels", 1, 3, 16},
               {"no channels", 1, 0, 16},      {"ADPCM", 2, 1, 4},           {"16-bit float", 3, 1, 16},
               {"stereo 16-bit with the align of mono", 1, 2, 16, 2},
               {"mono 16-bit with the align of stereo", 1, 1, 16, 4},
               {"24-bit padded to 32-bit blocks", 1, 1, 24, 4},
               {"float with no align", 3, 1, 32, 0}};
  for (const Case& c : cases) {
    Bytes b = WavHeader(c.format, c.channels, c.bits, 8000, c.align);
    b.tag("data").u32(8).u32(0).u32(0);
    FinishRiff(b);
    int32_t status;
    auto s = ReadWavBytes(b.b, &status);
    // These files are proper RIFF/WAVE files, so the refusal comes from the format chunk and must
    // differ from the status of the AVI file below. The extensible case has a 16-byte format
    // chunk, with no room for a sub-format.
    EXPECT_EQ(status, kCorvelNoObject) << c.what;
    EXPECT_FALSE(s->HasFrames()) << c.what;
  }
  int32_t status;
  Bytes notWave;
  notWave.tag("RIFF").u32(4).tag("AVI ");
  ReadWavBytes(notWave.b, &status);
  EXPECT_EQ(status, kCorvelNotABank);
}

TEST(WavFile, ChunkOrderDoesNotMatter) {
  // A sampler chunk after the data with its loop past the end: the loop is
  // validated against the frames actually read.
  Bytes late = WavHeader(1, 1, 16);
  // 200 bytes of 16-bit mono are 100 frames, the limit the loop below is held to.
  late.tag("data").u32(200);
  for (int i = 0; i < 100; ++i) late.u16(i);
  // The fourth number after the size is the root key, 64, and the eighth is the loop count, 1. The
  // 60 bytes are 36 of fixed fields and 24 for one loop.
  late.tag("smpl").u32(60).u32(0).u32(0).u32(0).u32(64).u32(0).u32(0).u32(0).u32(1).u32(0);
  // Start 50 and last frame 5000. Only 100 frames exist, so the zone's end is brought down to 100.
  late.u32(0).u32(0).u32(50).u32(5000).u32(0).u32(0);
  FinishRiff(late);
  int32_t status;
  auto s = ReadWavBytes(late.b, &status);
  ASSERT_EQ(status, kCorvelOk);
  EXPECT_EQ(s->rootKey, 64);
  ASSERT_EQ(s->loopZones->GetCount(), 1);
  EXPECT_EQ(s->loopZones->Item(0)->start, 50);
  EXPECT_EQ(s->loopZones->Item(0)->end, 100);

  // The data before the format, an odd-sized chunk with its pad byte, and a
  // sampler chunk without loops.
  Bytes early;
  early.tag("RIFF").u32(0).tag("WAVE");
  // The reader cannot split these 8 bytes into frames yet. Once the format is known they are two
  // stereo frames, 1 2 and 3 4, so frame 1 of the right channel is 4.
  early.tag("data").u32(8).u16(1).u16(2).u16(3).u16(4);
  // The size says 3 while 4 bytes follow. A reader that went by the size alone would look for the
  // next tag one byte too early.
  early.tag("junk").u32(3).u8(1).u8(2).u8(3).u8(0);
  // With a loop count of 0 the root key is still taken, but the loop mode stays off.
  early.tag("smpl").u32(36).u32(0).u32(0).u32(0).u32(61).u32(0).u32(0).u32(0).u32(0).u32(0);
  early.tag("fmt ").u32(16).u16(1).u16(2).u32(8000).u32(32000).u16(4).u16(16);
  FinishRiff(early);
  s = ReadWavBytes(early.b, &status);
  ASSERT_EQ(status, kCorvelOk);
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_TRUE(s->IsStereo());
  EXPECT_EQ(s->GetShortFrame(1, 1), 4);
  EXPECT_EQ(s->rootKey, 61);
  EXPECT_EQ(s->loopMode, 0);
  EXPECT_EQ(s->loopZones->GetCount(), 0);
}

TEST(WavFile, TruncatedAndHostileFilesGiveAStatus) {
  auto a = MakeSample(200, true, 2);
  a->loopMode = 1;
  a->loopZones->AppendItem(new CCvSampleLoopZone(5, 150));
  const auto good = WriteWavBytes(*a, 2);
  ExpectCutsGiveAStatus(good, ReadWavBytes);
  // Sizes far beyond the file.
  Bytes hostile{good};
  hostile.put32(4, 0xFFFFFFF0u);
  const size_t data = std::search(good.begin(), good.end(), "data", "data" + 4) - good.begin();
  // The size field follows the four-byte tag. 0xFFFFFFF0 would be -16 as a signed 32-bit number,
  // so the reader has to limit it to the bytes present without going negative.
  hostile.put32(data + 4, 0xFFFFFFF0u);
  int32_t status;
  auto s = ReadWavBytes(hostile.b, &status);
  EXPECT_EQ(status, kCorvelOk);
  EXPECT_EQ(s->frameCount, 200);
}

TEST(WavFile, ProbeTellsTheFormatsApart) {
  auto a = MakeSample(10, false, 2);
  for (bool aiff : {false, true}) {
    ByteStream in(aiff ? WriteAiffBytes(*a, 2) : WriteWavBytes(*a, 2));
    CCorvelSample probe;
    EXPECT_EQ(probe.ProbeAudioFile(&in.stream), aiff ? CorvelMakeTag("AIFF") : CorvelMakeTag("WAVE"));
    // The probe puts the stream back at its start, so the same stream can go straight to a read.
    // It fills in the frame count but loads no frames.
    EXPECT_EQ(in.stream.Tell(), 0);
    EXPECT_EQ(in.stream.GetStatus(), kCorvelOk);
    EXPECT_EQ(probe.frameCount, 10);
    EXPECT_FALSE(probe.HasFrames());
  }
  // 64 equal bytes are long enough for a header but carry no known tag, and the probe answers 0.
  ByteStream junk(std::vector<uint8_t>(64, 7));
  CCorvelSample probe;
  EXPECT_EQ(probe.ProbeAudioFile(&junk.stream), 0u);
}

// ---- AIFF ----

TEST(AiffFile, SixteenBitMonoLayoutAndIndependentReaders) {
  TempDir dir;
  auto s = MakeSample(1001, false, 2);
  const auto bytes = WriteAiffBytes(*s, 2);
  // The file holds 12 bytes of FORM header, 26 of COMM chunk, 16 ahead of the sound and 1001 × 2
  // of frames, 2056 in all. The size field leaves out the first 8.
  EXPECT_EQ(Be32(bytes, 4), 2048u);
  // AIFF keeps the rate as an 80-bit extended float. The exponent 0x400E is 16383 + 15, and the
  // mantissa starts with 0xAC44, which is 44100, already with its top bit set.
  const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&bytes[28], rate, 10), 0);
  const auto path = dir / "mono.aiff";
  WriteFile(path, bytes);
  auto py = IndependentRead(path);
  EXPECT_EQ(py["rate"], "44100") << py["error"];
  EXPECT_EQ(py["channels"], "1");
  EXPECT_EQ(py["frames"], "1001");
  EXPECT_EQ(py["bits"], "16");
  EXPECT_EQ(Soxi(path, "-r"), "44100");
  EXPECT_EQ(Soxi(path, "-s"), "1001");
  EXPECT_EQ(Soxi(path, "-t"), "aiff");
}

TEST(AiffFile, LoopGoesToInstrumentAndMarkers) {
  TempDir dir;
  auto s = MakeSample(1000, true, 4);
  s->loopMode = 1;
  s->rootKey = 67;
  s->loopZones->AppendItem(new CCvSampleLoopZone(100, 900));
  const auto bytes = WriteAiffBytes(*s, s->width);
  const auto path = dir / "loop.aiff";
  WriteFile(path, bytes);
  auto py = IndependentRead(path);
  EXPECT_EQ(py["bits"], "24") << py["error"];
  EXPECT_EQ(py["channels"], "2");
  EXPECT_EQ(py["marker0"], "100:beg loop");
  // As in WAV, the end marker names the last frame of the loop, one less than the zone's end.
  EXPECT_EQ(py["marker1"], "899:end loop");
  EXPECT_EQ(py["base_note"], "67");
  // Play mode, begin marker and end marker: looping on, from marker 0 to marker 1. The release
  // loop stays all zero until loopInRelease is set below, and then names the same two markers.
  EXPECT_EQ(py["sustain"], "1,0,1");
  EXPECT_EQ(py["release"], "0,0,0");
  EXPECT_EQ(Soxi(path, "-b"), "24");
  EXPECT_EQ(Soxi(path, "-s"), "1000");

  int32_t status;
  auto back = ReadAiffBytes(bytes, &status);
  ASSERT_EQ(status, kCorvelOk);
  EXPECT_EQ(back->loopMode, 1);
  EXPECT_EQ(back->rootKey, 67);  // AIFF keeps the root key
  ASSERT_EQ(back->loopZones->GetCount(), 1);
  EXPECT_EQ(back->loopZones->Item(0)->start, 100);
  EXPECT_EQ(back->loopZones->Item(0)->end, 900);
  for (int32_t i = 0; i < 1000; i += 37)
    EXPECT_NEAR(back->GetFloatFrame(1, i), s->GetFloatFrame(1, i), 1.01 / 8388607);

  s->loopInRelease = 1;
  WriteFile(path, WriteAiffBytes(*s, s->width));
  EXPECT_EQ(IndependentRead(path)["release"], "1,0,1");
}

TEST(AiffFile, TwentyFourBitPadAndRates) {
  auto s = MakeSample(1001, false, 4, 22050);
  const auto bytes = WriteAiffBytes(*s, 4);
  // The SSND chunk follows the 12-byte FORM header and the 26-byte COMM chunk.
  const size_t ssnd = 12 + 26;
  EXPECT_EQ(std::memcmp(&bytes[ssnd], "SSND", 4), 0);
  // 1001 frames of 3 bytes plus the 8 bytes of offset and block size make 3011. That is odd, so
  // one pad byte follows; it counts in the file's length but not in the chunk's size.
  EXPECT_EQ(Be32(bytes, ssnd + 4), 3011u);
  EXPECT_EQ(bytes.size(), ssnd + 8 + 3011 + 1);
  // 22050 lies between 2^14 and 2^15, so the exponent is 16383 + 14 = 0x400D.
  EXPECT_EQ(bytes[28], 0x40);
  EXPECT_EQ(bytes[29], 0x0D);
  // Only the rate changes between rounds. The values need different exponents, so the conversion
  // is tried in both directions with different shifts.
  for (uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u, 96000u, 192000u}) {
    s->rate = rate;
    int32_t status;
    auto back = ReadAiffBytes(WriteAiffBytes(*s, 4), &status);
    EXPECT_EQ(back->rate, rate);
  }
}

// The byte order must be switched before the first number is added. The rate has exponent 16383 +
// 12 and mantissa 0xFA00, which is 8000 shifted up by 3 bits. FinishForm must fill in the FORM
// size at the end.
Bytes AiffHeader(uint16_t channels, uint32_t frames, uint16_t bits) {
  Bytes b;
  b.little = false;
  b.tag("FORM").u32(0).tag("AIFF");
  b.tag("COMM").u32(18).u16(channels).u32(frames).u16(bits);
  b.u8(0x40).u8(0x0B).u32(0xFA000000u).u32(0);  // 8000 Hz
  return b;
}
void FinishForm(Bytes& b) { b.put32(4, static_cast<uint32_t>(b.b.size() - 8)); }

TEST(AiffFile, HandMadeFixtures) {
  int32_t status;
  // 8-bit samples are signed.
  Bytes b8 = AiffHeader(1, 2, 8);
  // The size of 10 covers offset, block size and two samples. With signed bytes 0x80 is -128 and
  // 0x7F is 127; times 255 they give -32640 and 32385, the same range as 8-bit WAV.
  b8.tag("SSND").u32(10).u32(0).u32(0).u8(0x80).u8(0x7F);
  FinishForm(b8);
  auto s8 = ReadAiffBytes(b8.b, &status);
  ASSERT_EQ(status, kCorvelOk);
  EXPECT_EQ(s8->rate, 8000u);
  EXPECT_EQ(s8->GetShortFrame(0, 0), -32640);
  EXPECT_EQ(s8->GetShortFrame(0, 1), 32385);

  // The end marker listed before the begin marker, markers before the instrument.
  Bytes m = AiffHeader(1, 1000, 16);
  // Each marker takes 16 bytes: 2 of id, 4 of position, a length byte, 8 characters and a pad
  // byte. Two of them and the 2-byte count make 34.
  m.tag("MARK").u32(34).u16(2);
  m.u16(1).u32(899).u8(8).tag("end ").tag("loop").u8(0);
  m.u16(0).u32(100).u8(8).tag("beg ").tag("loop").u8(0);
  // The sustain loop is the group 1, 0, 1: mode on, begin marker 0, end marker 1. The reader must
  // look markers up by id and not by place in the list, and must accept 0 as an id.
  m.tag("INST").u32(20).u8(60).u8(0).u8(0).u8(127).u8(0).u8(127).u16(0).u16(1).u16(0).u16(1).u16(0).u16(0).u16(0);
  m.tag("SSND").u32(2008).u32(0).u32(0);
  for (int i = 0; i < 1000; ++i) m.u16(i);
  FinishForm(m);
  auto sm = ReadAiffBytes(m.b, &status);
  ASSERT_EQ(status, kCorvelOk);
  EXPECT_EQ(sm->loopMode, 1);
  ASSERT_EQ(sm->loopZones->GetCount(), 1);
  EXPECT_EQ(sm->loopZones->Item(0)->start, 100);
  EXPECT_EQ(sm->loopZones->Item(0)->end, 900);
  EXPECT_EQ(sm->GetShortFrame(0, 999), 999);

  // 32-bit and 0-channel files are refused; AIFF-C is not an AIFF.
  Bytes b32 = AiffHeader(1, 1, 32);
  FinishForm(b32);
  // There is no SSND chunk here, but that is not the reason for the refusal: a 16-bit header
  // without sound data reads as kCorvelOk in the length test below.
  ReadAiffBytes(b32.b, &status);
  EXPECT_EQ(status, kCorvelNoObject);
  Bytes b0 = AiffHeader(0, 1, 16);
  FinishForm(b0);
  ReadAiffBytes(b0.b, &status);
  EXPECT_EQ(status, kCorvelNoObject);
  Bytes c;
  c.little = false;
  c.tag("FORM").u32(4).tag("AIFC");
  ReadAiffBytes(c.b, &status);
  EXPECT_EQ(status, kCorvelNotABank);
}

TEST(AiffFile, TruncatedAndHostileFilesGiveAStatus) {
  auto a = MakeSample(300, true, 2);
  a->loopMode = 1;
  a->loopZones->AppendItem(new CCvSampleLoopZone(5, 250));
  const auto good = WriteAiffBytes(*a, 2);
  ExpectCutsGiveAStatus(good, ReadAiffBytes);
  // A frame count far beyond the sound data, a huge marker count, huge sizes.
  Bytes hostile{good};
  hostile.little = false;
  // Byte 22 is the frame count in the COMM chunk. At 4 bytes a frame this count overflows 32 bits,
  // so the reader has to go by the sound data, which holds 300 frames.
  hostile.put32(22, 0x7FFFFFFFu);
  hostile.put32(4, 0xFFFFFFF0u);
  int32_t status;
  auto s = ReadAiffBytes(hostile.b, &status);
  EXPECT_EQ(status, kCorvelOk);
  EXPECT_EQ(s->frameCount, 300);
}

// Audio files as sox writes them: every file of more than 16 bits (or more
// than two channels) carries the extensible format tag, and "wavpcm" the
// plain one.
std::vector<uint8_t> SoxWav(const TempDir& dir, const std::string& name, const std::string& options,
                            bool plain) {
  const auto path = dir / name;
  // 0.05 seconds at 8000 Hz gives 400 frames. The two sines differ, so swapped stereo channels
  // would show.
  RunCommand("sox -n -r 8000 " + options + (plain ? " -t wavpcm '" : " '") + path.string() +
             "' synth 0.05 sine 440 sine 660 2>&1");
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same file with its format chunk made extensible (sox writes float
// files with the plain tag, other tools with the extensible one).
std::vector<uint8_t> Extensible(const std::vector<uint8_t>& plain) {
  // The plain file's format chunk comes first, at byte 12.
  const uint32_t size = Le32(plain, 16);
  const auto at = [&](size_t i) { return static_cast<uint16_t>(plain[i] | plain[i + 1] << 8); };
  Bytes out;
  out.raw({plain.begin(), plain.begin() + 12});
  // Bytes 22 to 35 are channels, rate, byte rate, block align and bits. They stay as they were;
  // only the tag before them changes.
  out.tag("fmt ").u32(40).u16(0xFFFE).raw({plain.begin() + 22, plain.begin() + 36});
  // The extension's length of 22, the valid bits, a speaker mask for two channels or one, and then
  // the old tag as the first two bytes of the sub-format.
  out.u16(22).u16(at(34)).u32(at(22) == 2 ? 3 : 4).u16(at(20));
  for (uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) out.u8(b);
  // Skips the plain format chunk together with its pad byte, if it has one, and takes over the
  // chunks after it unchanged. The file has grown, so the RIFF size is worked out again.
  out.raw({plain.begin() + 20 + size + (size & 1), plain.end()});
  FinishRiff(out);
  return out.b;
}

TEST(WavFile, ExtensibleFilesOfOneOrTwoChannelsReadAsThePlainTag) {
  TempDir dir;
  const struct {
    const char* options;
    bool stereo;
  } read[] = {{"-b 24 -c 2", true}, {"-b 24 -c 1", false}, {"-b 32 -c 2", true},
              {"-e floating-point -b 32 -c 2", true}, {"-e floating-point -b 32 -c 1", false}};
  for (const auto& c : read) {
    const auto plain = SoxWav(dir, "p.wav", c.options, true);
    auto extensible = SoxWav(dir, "x.wav", c.options, false);
    // Tag 3 is the plain float tag, which sox writes even without the wavpcm type, so such a file
    // is converted by hand.
    if (extensible[20] == 3) extensible = Extensible(plain);
    ASSERT_GT(extensible.size(), 22u) << c.options;
    // Without the extensible tag the comparison would set two plain files side by side and show
    // nothing.
    ASSERT_EQ(extensible[20] | extensible[21] << 8, 0xFFFE) << c.options;
    int32_t status = -1, plainStatus = -1;
    auto s = ReadWavBytes(extensible, &status);
    auto p = ReadWavBytes(plain, &plainStatus);
    ASSERT_EQ(plainStatus, kCorvelOk) << c.options;
    ASSERT_EQ(status, kCorvelOk) << c.options;
    EXPECT_EQ(s->rate, 8000u) << c.options;
    EXPECT_EQ(s->IsStereo(), c.stereo) << c.options;
    ASSERT_EQ(s->frameCount, 400) << c.options;
    EXPECT_EQ(s->floatData, p->floatData) << c.options;
    for (int ch = 0; ch < (c.stereo ? 2 : 1); ++ch)
      for (int32_t f = 0; f < s->frameCount; f += 7)
        ASSERT_EQ(s->GetFloatFrame(ch, f), p->GetFloatFrame(ch, f)) << c.options << " " << f;
    CCorvelSample probe;
    ByteStream in(extensible);
    EXPECT_EQ(probe.ProbeAudioFile(&in.stream), CorvelMakeTag("WAVE")) << c.options;
  }
  // What the plain tag refuses stays refused under the extensible one.
  for (const char* options : {"-b 24 -c 3", "-b 16 -c 4", "-e floating-point -b 64 -c 1"}) {
    auto extensible = SoxWav(dir, "x.wav", options, false);
    if (extensible[20] == 3) extensible = Extensible(SoxWav(dir, "p.wav", options, true));
    ASSERT_EQ(extensible[20] | extensible[21] << 8, 0xFFFE) << options;
    int32_t status = -1;
    auto s = ReadWavBytes(extensible, &status);
    EXPECT_EQ(status, kCorvelNoObject) << options;
    EXPECT_FALSE(s->HasFrames()) << options;
  }
  // A sub-format that is not one of the plain ones (its GUID tail differs).
  auto odd = SoxWav(dir, "x.wav", "-b 24 -c 2", false);
  // The sub-format starts at byte 44 and its first two bytes are the tag. Byte 46 is the first one
  // after them, so the tag still looks like a plain one and only the rest can give the file away.
  odd[46] ^= 0xFF;
  int32_t status = -1;
  ReadWavBytes(odd, &status);
  EXPECT_EQ(status, kCorvelNoObject);
}

// The rates a bank's sample chunk stores are the rates an import lets in:
// a file at another rate is refused with the rate kept for the message,
// and the probe still tells its form.
TEST(AudioFileRate, RatesABankCannotStoreAreRefused) {
  // Both ends of the range are included: 1000 and 768000 are read, while 999 and 768001 are
  // refused. The last rate would be negative as a signed 32-bit number.
  const struct {
    uint32_t rate;
    bool read;
  } cases[] = {{0, false},    {500, false},   {999, false},   {1000, true},
               {768000, true}, {768001, false}, {800000, false}, {4278234180u, false}};
  for (bool aiff : {false, true}) {
    for (const auto& c : cases) {
      auto a = MakeSample(50, false, 2, c.rate);
      const auto bytes = aiff ? WriteAiffBytes(*a, 2) : WriteWavBytes(*a, 2);
      int32_t status = -1;
      auto s = aiff ? ReadAiffBytes(bytes, &status) : ReadWavBytes(bytes, &status);
      EXPECT_EQ(status, c.read ? kCorvelOk : kCorvelNoObject) << aiff << " " << c.rate;
      // Used as a flag: it must be nonzero even for the refused rate of 0, where the rate itself
      // could not show the refusal.
      EXPECT_EQ(s->unsupportedRate != 0, !c.read) << aiff << " " << c.rate;
      EXPECT_EQ(s->HasFrames(), c.read) << aiff << " " << c.rate;
      if (!aiff || c.rate < 0x7FFFFFFF) EXPECT_EQ(s->rate, c.rate) << aiff;
      CCorvelSample probe;
      ByteStream in(bytes);
      EXPECT_EQ(probe.ProbeAudioFile(&in.stream), aiff ? CorvelMakeTag("AIFF") : CorvelMakeTag("WAVE")) << c.rate;
      EXPECT_EQ(probe.unsupportedRate != 0, !c.read) << aiff << " " << c.rate;
    }
  }
}

// A file that ends before the data its header states reads what it holds
// and tells how many frames it stated.
TEST(AudioFileLength, EndingEarlyKeepsTheStatedFrames) {
  for (bool aiff : {false, true}) {
    auto a = MakeSample(200, true, 2);
    const auto whole = aiff ? WriteAiffBytes(*a, 2) : WriteWavBytes(*a, 2);
    // 400 bytes are half of the 200 stereo 16-bit frames, so 100 remain while the header still
    // states 200.
    const std::vector<uint8_t> half(whole.begin(), whole.end() - 400);
    for (const auto* bytes : {&whole, &half}) {
      // Reading only the header must find the same shortfall, so the frame count there also comes
      // from the bytes present and not just from the header.
      for (int32_t mode : {0, static_cast<int32_t>(kCvReadHeaderOnly)}) {
        int32_t status = -1;
        auto s = aiff ? ReadAiffBytes(*bytes, &status, mode) : ReadWavBytes(*bytes, &status, mode);
        ASSERT_EQ(status, kCorvelOk) << aiff;
        EXPECT_EQ(s->statedFrames, 200) << aiff;
        EXPECT_EQ(s->frameCount, bytes == &whole ? 200 : 100) << aiff;
        EXPECT_EQ(s->EndedEarly(), bytes == &half) << aiff;
      }
    }
  }
  // A header with no data at all holds no frames.
  Bytes header;
  // The single byte after the form type is too short to be a chunk header, so the reader has to
  // stop there without finding frames.
  header.tag("RIFF").u32(5).tag("WAVE").u8(0);
  int32_t status = -1;
  auto s = ReadWavBytes(header.b, &status);
  EXPECT_EQ(header.b.size(), 13u);
  EXPECT_EQ(s->frameCount, 0);
  // The COMM chunk states 300 frames and no SSND chunk follows. That is a readable file which
  // ended early, not a refused one.
  auto c = AiffHeader(2, 300, 16);
  FinishForm(c);
  s = ReadAiffBytes(c.b, &status);
  EXPECT_EQ(status, kCorvelOk);
  EXPECT_EQ(s->frameCount, 0);
  EXPECT_TRUE(s->EndedEarly());
}

}  // namespace
