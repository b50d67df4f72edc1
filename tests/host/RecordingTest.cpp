#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/CorvelEngine.h"
#include "host/hub/AcquisitionManager.h"
#include "host/hub/CorvelPCAudioFile.h"
#include "host/hub/CorvelPCRecordFile.h"
#include "samples/CorvelSample.h"
#include "support/TestDirs.h"
#include "tests/host/OfflineHub.h"

namespace {
constexpr int kRecordBlock = 160;  // 20 000 frames are 125 whole blocks

// The record input frame n carries n on the left and -n on the right, both
// exact in a float: any frame lost, repeated or out of order shows.
struct RecordHub {
  OfflineHub o{Settings()};
  int64_t next = 0;

  static AudioStartSettings Settings() {
    AudioStartSettings s = OfflineHub::Settings();
    s.bufferSize = kRecordBlock;
    return s;
  }
  RecordHub() {
    CCorvelEngine* e = o.hub.Engine();
    e->recordInputOn = true;
    EXPECT_EQ(e->RecordInput()->frames, kRecordBlock);
  }
  void Block() {
    CCorvelBuffer* in = o.hub.Engine()->RecordInput();
    for (int i = 0; i < in->frames; ++i, ++next) {
      in->data[2 * i] = static_cast<float>(next);
      in->data[2 * i + 1] = -static_cast<float>(next);
    }
    o.hub.Engine()->ProcessBlock();
    // At the pace of real time: flat out the writer would not keep up, and
    // the recording would rightly end as a disk stall.
    std::this_thread::sleep_for(std::chrono::microseconds(kRecordBlock * 1000000 / kRate));
  }
};

// Frames of the temporary file, read as raw little-endian float pairs.
std::vector<float> FileFloats(const std::filesystem::path& path) {
  std::vector<float> v;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    float x[2];
    while (std::fread(x, sizeof x, 1, f) == 1) v.insert(v.end(), x, x + 2);
    std::fclose(f);
  }
  return v;
}

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The sample values sox reads from a file, in [-1, 1), one row per frame.
std::vector<std::vector<double>> SoxFrames(const std::filesystem::path& path) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(Run("sox '" + path.string() + "' -t dat - 2>/dev/null"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';') continue;
    std::istringstream l(line);
    double t, a, b;
    if (l >> t >> a >> b) rows.push_back({a, b});
  }
  return rows;
}
}  // namespace

// Stopped with no further block (the engine stopped rendering) or with the
// audio thread still rendering: either way the file holds every frame of the
// recording, in order, the unfinished last buffer included.
TEST(Recording, EveryFrameReachesTheFileIncludingTheTail) {
  struct Case {
    const char* name;
    int blocks;
    bool rendering;  // an audio thread renders on while the recording stops
  } cases[] = {
      {"20 000 frames", 125, false},
      {"exactly one buffer", 8192 / 32, false},  // 8192 frames are 51.2 blocks: not whole
      {"one block", 1, false},
      {"with the audio thread on", 200, true},
  };
  for (const Case& c : cases) {
    // A disk that falls behind on a loaded machine ends the recording as a
    // stall, rightly: such an attempt is made again.
    for (int attempt = 0; attempt < 4; ++attempt) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(attempt);
      TempDir dir;
      RecordHub r;
      SetSetting(u"Recording Directory", dir.path().u16string());
      AcquisitionManager m(&r.o.hub);
      ASSERT_TRUE(std::filesystem::equivalent(m.RecordingFolder(), dir.path()));
      ASSERT_TRUE(m.StartRecording());
      EXPECT_FALSE(m.StartRecording());  // one at a time
      EXPECT_TRUE(std::filesystem::equivalent(m.TemporaryPath().parent_path(), dir.path()));
      EXPECT_EQ(m.TemporaryPath().filename().string().rfind("PrF", 0), 0u);
      for (int b = 0; b < c.blocks; ++b) r.Block();
      std::atomic<bool> stop{false};
      std::thread audio;
      if (c.rendering) {
        audio = std::thread([&] {
          while (!stop.load()) {
            r.Block();
          }
        });
      } else {
        m.SetEngineWait(50);
      }
      EXPECT_TRUE(m.Stop());
      stop.store(true);
      if (audio.joinable()) audio.join();
      if (m.Overrun() && attempt < 3) continue;
      EXPECT_EQ(m.RecordingStatus(), 0);
      const int64_t frames =
          c.rendering ? static_cast<int64_t>(m.BytesWritten() / 8) : int64_t{c.blocks} * kRecordBlock;
      if (c.rendering) EXPECT_GT(frames, int64_t{c.blocks} * kRecordBlock);
      EXPECT_EQ(m.BytesWritten(), static_cast<uint64_t>(frames) * 8);
      const std::vector<float> file = FileFloats(m.TemporaryPath());
      ASSERT_EQ(file.size(), static_cast<size_t>(2 * frames));
      for (int64_t n = 0; n < frames; ++n) {
        ASSERT_EQ(file[static_cast<size_t>(2 * n)], static_cast<float>(n)) << n;
        ASSERT_EQ(file[static_cast<size_t>(2 * n + 1)], -static_cast<float>(n)) << n;
      }
      const auto temp = m.TemporaryPath();
      m.FinishRecording(true);
      EXPECT_FALSE(std::filesystem::exists(temp));
      ASSERT_NE(m.SourceSample(), nullptr);
      EXPECT_EQ(m.SourceSample()->frameCount, frames);
      EXPECT_EQ(m.SourceSample()->GetFloatFrame(1, static_cast<int32_t>(frames - 1)), -static_cast<float>(frames - 1));
      // A second recording after the first works the same.
      ASSERT_TRUE(m.StartRecording());
      m.SetEngineWait(50);
      r.Block();
      m.Stop();
      EXPECT_EQ(m.BytesWritten(), uint64_t{kRecordBlock} * 8);
      m.FinishRecording(false);
      break;
    }
  }
}

TEST(Recording, BuffersFollowTheRate) {
  struct Case {
    int rate, frames;
  } cases[] = {{44100, 8192}, {88200, 8192}, {96000, 32768}, {192000, 65536}};
  for (const Case& c : cases) EXPECT_EQ(CCorvelPCRecordFile::FramesPerBuffer(c.rate), c.frames) << c.rate;
}

// A writer that never takes a buffer back stands in for a stalled disk: the
// audio side finds the buffer it comes back to still busy, ends the
// recording with status 5 and never waits.
TEST(Recording, ADiskStallEndsTheRecordingWithAnError) {
  struct StalledFile : CCorvelAudioFile {
    int Open() override { return 0; }
    void Close() override {}
    void CloseAndDelete() override {}
    bool Submit(const void*, uint32_t, std::atomic<bool>*) override {
      ++submitted;
      return true;  // and keeps the buffer busy for ever
    }
    int GetStatus() const override { return 0; }
    uint64_t GetBytesWritten() const override { return 0; }
    int submitted = 0;
  } stalled;
  std::atomic<bool> ended{false};
  CCorvelPCRecordFile record(&ended, &stalled, 48000);
  CCorvelBuffer block(256, true);
  bool done = false;
  int blocks = 0;
  while (!done && blocks < 1000) {
    done = record.WriteBlock(block);
    ++blocks;
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(blocks, 8192 * 2 / 256);  // back at the first buffer
  EXPECT_EQ(record.Status(), 5);
  EXPECT_TRUE(record.Overrun());
  EXPECT_EQ(stalled.submitted, 2);
}

// Regions of a recording written as WAV and AIFF and read back by sox; a
// region of an unknown type stops the export.
TEST(Recording, RegionsAreWrittenAsWavAndAiff) {
  TempDir dir;
  RecordHub r;
  AcquisitionManager m(&r.o.hub);
  constexpr int kFrames = 4800;
  auto sample = std::make_unique<CCorvelSample>();
  sample->width = 4;
  sample->channelFlags = kCvChannelStereo;
  sample->rate = kRate;
  sample->frameCount = kFrames;
  sample->bytesPerChannel = 4 * kFrames;
  ASSERT_TRUE(sample->AllocateFrameBlocks(nullptr));
  for (int i = 0; i < kFrames; ++i) {
    sample->SetFloatFrame(0, i, (i % 100) / 200.0f);
    sample->SetFloatFrame(1, i, -(i % 100) / 200.0f);
  }
  m.SetSourceSample(std::move(sample));
  const std::vector<AcquisitionRegion> regions = {
      {dir.path() / "a.wav", 100, 1099, CorvelMakeTag("WAVE"), 2},
      {dir.path() / "b.aif", 2000, 2499, CorvelMakeTag("AIFF"), 3},
  };
  ASSERT_TRUE(m.WriteRegions(regions));
  for (const AcquisitionRegion& g : regions) {
    SCOPED_TRACE(g.path);
    const auto rows = SoxFrames(g.path);
    ASSERT_EQ(rows.size(), static_cast<size_t>(g.last - g.first + 1));
    for (size_t i = 0; i < rows.size(); ++i) {
      const double v = ((g.first + static_cast<int>(i)) % 100) / 200.0;
      ASSERT_NEAR(rows[i][0], v, 1e-4) << i;
      ASSERT_NEAR(rows[i][1], -v, 1e-4) << i;
    }
  }
  const std::vector<AcquisitionRegion> bad = {
      {dir.path() / "c.wav", 0, 99, CorvelMakeTag("WAVE"), 2},
      {dir.path() / "d.mp3", 0, 99, CorvelMakeTag("MP3 "), 2},
      {dir.path() / "e.wav", 0, 99, CorvelMakeTag("WAVE"), 2},
  };
  EXPECT_FALSE(m.WriteRegions(bad));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "c.wav"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "e.wav"));
}

// A recorder's file (interleaved float frames, no header) becomes the
// disk-backed source sample, and its regions are written from it; a file
// shorter than the frames it should hold gives no sample.
TEST(Recording, ARecordedFileBecomesTheSourceAndItsRegionsAreWritten) {
  TempDir dir;
  RecordHub r;
  AcquisitionManager m(&r.o.hub);
  constexpr int kFrames = 3000;
  const auto raw = dir.path() / "recorded.raw";
  {
    std::vector<float> frames(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
      frames[2 * i] = i / 4000.0f;
      frames[2 * i + 1] = -i / 4000.0f;
    }
    std::FILE* f = std::fopen(raw.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(frames.data(), sizeof(float), frames.size(), f), frames.size());
    std::fclose(f);
  }
  EXPECT_EQ(m.Holder().LoadRecordedSample(raw, kFrames + 1, 2, 48000), nullptr);
  EXPECT_EQ(m.SourceSample(), nullptr);
  CCorvelSample* s = m.Holder().LoadRecordedSample(raw, kFrames, 2, 48000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(m.SourceSample(), s);
  EXPECT_EQ(s->frameCount, kFrames);
  EXPECT_EQ(s->rate, 48000u);
  EXPECT_TRUE(s->IsStereo());
  const AcquisitionRegion region{dir.path() / "r.wav", 500, 1499, CorvelMakeTag("WAVE"), 3};
  ASSERT_TRUE(m.WriteRegions({region}));
  const auto rows = SoxFrames(region.path);
  ASSERT_EQ(rows.size(), 1000u);
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_NEAR(rows[i][0], (500 + static_cast<int>(i)) / 4000.0, 1e-5) << i;
    ASSERT_NEAR(rows[i][1], -(500 + static_cast<int>(i)) / 4000.0, 1e-5) << i;
  }
}
