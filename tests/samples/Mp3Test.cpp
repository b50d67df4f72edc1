/*
 * Decodes audio files and measures the result. Test tones are made by sox and encoded by lame, so
 * both tools have to be installed. The reader is then called directly, through Query and Read, or
 * by way of CCorvelSample::ReadCompressedFile, and the pitch of the decoded frames is compared
 * with the tone that was asked for. WAV input and unreadable files are put through the same calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioMeasure.h"
#include "SampleTestUtil.h"
#include "support/TestDirs.h"
#include "samples/CorvelMp3Reader.h"
#include "samples/CorvelSample.h"

namespace {

// With one channel, right is not used.
struct Tone {
  int32_t rate;
  int32_t channels;
  double left, right;  // Hz
  double seconds;
};

std::string Synth(const Tone& t) {
  // The trailing blank lets the caller append the output path and, after it, the sox effects.
  std::string s = "sox -n -r " + std::to_string(t.rate) + " -c " + std::to_string(t.channels) + " -b 16 ";
  return s;
}

// A sine (one per channel) written by sox, encoded by lame.
std::filesystem::path MakeMp3(const TempDir& dir, const Tone& t) {
  const auto wav = dir / "src.wav", mp3 = dir / "src.mp3";
  std::string synth = Synth(t) + wav.string() + " synth " + std::to_string(t.seconds) + " sine " +
                      std::to_string(t.left) + (t.channels == 2 ? " sine " + std::to_string(t.right) : "") +
                      " vol 0.5";
  // EXPECT, because ASSERT cannot be used in a function that returns a value. If a tool fails, the
  // path is returned all the same and the decoding checks fail too.
  EXPECT_TRUE(RunTool(synth)) << synth;
  EXPECT_TRUE(RunTool("lame --quiet -b 160 " + wav.string() + " " + mp3.string()));
  return mp3;
}

TEST(Mp3Reader, DecodesRateChannelsLengthAndPitch) {
  const Tone tones[] = {
      {44100, 2, 440.0, 660.0, 1.5},
      {48000, 1, 1000.0, 0, 1.0},
      {22050, 2, 300.0, 500.0, 1.0},
  };
  for (const Tone& t : tones) {
    SCOPED_TRACE(std::to_string(t.rate) + " Hz, " + std::to_string(t.channels) + " channels");
    TempDir dir;
    const auto mp3 = MakeMp3(dir, t);
    CCorvelAMSPlugins::CMP3Reader reader;
    int32_t rate = 0, channels = 0;
    const int32_t queried = reader.Query(mp3.c_str(), &rate, &channels);
    EXPECT_EQ(rate, t.rate);
    EXPECT_EQ(channels, t.channels);
    const int32_t source = static_cast<int32_t>(t.rate * t.seconds);
    // MP3 data come in whole frames of up to 1152 samples a channel, so the decoded length may
    // differ from the source by that much.
    EXPECT_NEAR(queried, source, 1152);

    CCorvelSample s;
    const int32_t frames = s.ReadCompressedFile(mp3, &reader, kCvReadAll);
    EXPECT_EQ(frames, queried);
    ASSERT_TRUE(s.HasFrames());
    EXPECT_EQ(s.width, 2);
    EXPECT_EQ(s.rate, static_cast<uint32_t>(t.rate));
    EXPECT_EQ(s.IsStereo(), t.channels == 2);
    const double freqs[2] = {t.left, t.right};
    for (int c = 0; c < t.channels; ++c) {
      const auto* d = static_cast<const int16_t*>(s.GetChannelData(c));
      // Left and right carry different tones, so swapped channels would show here.
      EXPECT_NEAR(MeasureFrequency(d, frames, t.rate), freqs[c], freqs[c] * 0.002) << "channel " << c;
      // A sine at half scale has an RMS of 16384 / sqrt(2) = 11585. Only the middle half is
      // measured, away from the edges of the encoded signal, and 600 leaves about 5 percent for
      // lossy coding.
      EXPECT_NEAR(Rms(d, frames / 4, frames * 3 / 4), 0.5 * 32768 / std::sqrt(2.0), 600.0);
    }
    // The header-only read stores the same format without frames.
    CCorvelSample head;
    EXPECT_EQ(head.ReadCompressedFile(mp3, &reader, kCvReadHeaderOnly), queried);
    EXPECT_EQ(head.frameCount, queried);
    EXPECT_EQ(head.bytesPerChannel, 2 * queried);
    EXPECT_FALSE(head.HasFrames());
  }
}

TEST(Mp3Reader, NeverWritesPastTheDestinations) {
  TempDir dir;
  const auto mp3 = MakeMp3(dir, {44100, 2, 440.0, 660.0, 0.5});
  CCorvelAMSPlugins::CMP3Reader reader;
  int32_t rate = 0, channels = 0;
  // Half a second is about 22050 frames, so a limit of 1000 stops the read midway; the 64 extra
  // elements of each vector reveal a write past it.
  std::vector<int16_t> left(1000 + 64, 0x5A5A), right(1000 + 64, 0x5A5A);
  EXPECT_EQ(reader.Read(mp3.c_str(), &rate, &channels, left.data(), right.data(), 1000), 1000);
  for (size_t i = 1000; i < left.size(); ++i) {
    ASSERT_EQ(left[i], 0x5A5A);
    ASSERT_EQ(right[i], 0x5A5A);
  }
  // A mono read of a stereo file fills the left destination only.
  std::vector<int16_t> only(30000, 0);
  // The limit of 30000 lies above the file's length, so this read goes on to the end of the file.
  const int32_t n = reader.Read(mp3.c_str(), &rate, &channels, only.data(), nullptr, 30000);
  EXPECT_GT(n, 20000);
  EXPECT_NEAR(MeasureFrequency(only.data(), n, rate), 440.0, 1.0);
}

TEST(Mp3Reader, WavFilesGoThroughTheWavReader) {
  struct Case {
    int bits;
    int32_t channels;
  } cases[] = {{16, 1}, {24, 2}};
  for (const Case& c : cases) {
    TempDir dir;
    const auto wav = dir / "tone.wav";
    // wavpcm: the plain PCM format tag, which sox would replace by the
    // extensible one for 24 bits.
    ASSERT_TRUE(RunTool("sox -n -r 32000 -c " + std::to_string(c.channels) + " -b " + std::to_string(c.bits) + " -t wavpcm " +
                        wav.string() + " synth 0.5 sine 800 vol 0.5"));
    CCorvelAMSPlugins::CMP3Reader reader;
    CCorvelSample s;
    // Half a second at 32000 Hz is exactly 16000 frames, as PCM has no encoder padding. The level
    // check below can be tighter than for MP3 because nothing is lost in coding.
    EXPECT_EQ(s.ReadCompressedFile(wav, &reader, kCvReadAll), 16000) << c.bits;
    EXPECT_EQ(s.rate, 32000u);
    EXPECT_EQ(s.width, 2);
    EXPECT_EQ(s.IsStereo(), c.channels == 2);
    for (int ch = 0; ch < c.channels; ++ch) {
      const auto* d = static_cast<const int16_t*>(s.GetChannelData(ch));
      EXPECT_NEAR(MeasureFrequency(d, 16000, 32000), 800.0, 0.5);
      EXPECT_NEAR(Rms(d, 0, 16000), 0.5 * 32768 / std::sqrt(2.0), 50.0);
    }
  }
}

TEST(Mp3Reader, UnreadableFilesGiveNoFrames) {
  TempDir dir;
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(4000, 'a')},
      {"truncated wav", {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't'}},
  };
  for (const Case& c : cases) {
    // The case names serve as file names without an extension, so nothing but the contents tells
    // what a file is.
    const auto path = dir / c.name;
    WriteFile(path, c.bytes);
    CCorvelAMSPlugins::CMP3Reader reader;
    int32_t rate = -1, channels = -1;
    EXPECT_EQ(reader.Query(path.c_str(), &rate, &channels), 0) << c.name;
    CCorvelSample s;
    EXPECT_EQ(s.ReadCompressedFile(path, &reader, kCvReadAll), 0) << c.name;
    EXPECT_FALSE(s.HasFrames()) << c.name;
  }
  CCorvelAMSPlugins::CMP3Reader reader;
  int32_t rate = 0, channels = 0;
  // The temporary path lives to the end of the full expression, long enough for the pointer from
  // c_str().
  EXPECT_EQ(reader.Query((dir / "missing.mp3").c_str(), &rate, &channels), 0);
}

}  // namespace
