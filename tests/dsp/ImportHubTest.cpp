// An import through the hub itself while a thread renders, into a bank whose
// new samples stream from its pool: what it plays, and the stream buffers its
// Undo and Redo leave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dsp/ImportBatch.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "samples/CvSampleStreamManager.h"
#include "tests/host/OfflineHub.h"

namespace {

std::filesystem::path Sawtooth(const std::filesystem::path& path, double hz) {
  const std::string cmd = "sox -n -r 44100 -c 1 -b 16 '" + path.string() + "' synth 0.6 sawtooth " +
                          std::to_string(hz) + " vol 0.5 >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return path;
}

// Blocks about as often as a device asks for them.
class RenderThread {
 public:
  explicit RenderThread(CorvelNexus& hub) : hub_(hub) {
    thread_ = std::thread([this] {
      while (run_.load()) {
        hub_.Engine()->ProcessBlock();
        ++blocks;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~RenderThread() {
    run_ = false;
    thread_.join();
  }
  std::atomic<int> blocks{0};

 private:
  CorvelNexus& hub_;
  std::atomic<bool> run_{true};
  std::thread thread_;
};

}  // namespace

// A hub whose bank was opened from a file, so that new samples stream from
// the bank's pool.
class ImportHub : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(h.hub.Engine(), nullptr);
    const auto bank = dir / "bank.tqb";
    ASSERT_EQ(SineBank::Save(bank), 0);
    ASSERT_TRUE(CorvelSucceeded(h.hub.LoadFile(bank)));
  }
  TempDir dir;
  OfflineHub h{OfflineHub::Settings(true, 64, 100)};
};

TEST_F(ImportHub, AStreamedImportPlaysItsPitchAndItsUndoFreesTheBuffersItSized) {
  CCvSampleStreamManager* streams = h.hub.StreamManager();
  ASSERT_NE(streams, nullptr);
  const int64_t before = streams->GetBufferCount();
  CCorvelData* data = h.hub.DataManager()->GetBank();

  ImportRows rows;
  const double tones[] = {220.0, 329.63, 523.25};
  for (size_t i = 0; i < 3; ++i)
    rows.push_back(std::make_unique<SampleListItem>(
        Sawtooth(dir / ("t" + std::to_string(i) + ".wav"), tones[i]).u16string()));
  OriginalKeyAssigner byPitch(kKeyFromPitch);
  for (auto& row : rows) byPitch(*row);
  ImportSettings s;
  s.document = &h.hub;
  s.createPreset = true;
  s.keyStretchMode = 1;
  bool imported = false;
  s.imported = [&] { imported = true; };
  SampleImportLoader loader;
  {
    RenderThread audio(h.hub);
    ASSERT_TRUE(BuildImportCommands(s, rows, loader));
    const int seen = audio.blocks.load();
    while (audio.blocks.load() < seen + 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(imported);
  EXPECT_EQ(h.hub.HistorySize(), 1u);
  ASSERT_EQ(s.createdPresets, std::vector<int32_t>{1});
  ASSERT_EQ(s.usedSamples.size(), 3u);
  for (uint16_t n : s.usedSamples) {
    CCorvelSample* sample = data->samples->GetSample(n);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->IsStreamed());
  }
  const int64_t sized = streams->GetBufferCount();
  EXPECT_GT(sized, before);

  // The lowest voice plays the 220 Hz file at its own pitch on its key.
  h.hub.SetChannelPreset(1, SineBank::kChannel, false);
  h.Send(kNoteOn, 57, 127);
  std::vector<float> out;
  h.Render(4, nullptr);
  h.Render(24, &out);
  EXPECT_NEAR(MeasuredHz(out, 0, out.size(), kRate, 2), 220.0, 3.0);
  h.Send(0x80 | SineBank::kChannel, 57, 0);
  h.Render(20, nullptr);

  {
    RenderThread audio(h.hub);
    ASSERT_TRUE(h.hub.Undo());
  }
  for (uint16_t n : s.usedSamples) EXPECT_EQ(data->samples->GetSample(n), nullptr);
  EXPECT_EQ(data->presets->GetPreset(1), nullptr);
  EXPECT_EQ(streams->GetBufferCount(), before);

  {
    RenderThread audio(h.hub);
    ASSERT_TRUE(h.hub.Redo());
  }
  for (uint16_t n : s.usedSamples) EXPECT_NE(data->samples->GetSample(n), nullptr);
  EXPECT_EQ(streams->GetBufferCount(), sized);
  ASSERT_NE(data->presets->GetPreset(1), nullptr);
  EXPECT_EQ(data->presets->GetPreset(1)->GetVoices()->GetCount(), 3);
}

TEST_F(ImportHub, UndoingAnImportOverAStreamedSamplePlaysTheOldSampleAgain) {
  CCorvelData* data = h.hub.DataManager()->GetBank();
  CCorvelSample* sine = data->samples->GetSample(1);
  ASSERT_NE(sine, nullptr);
  const auto path = Sawtooth(dir / "over.wav", 220.0);

  auto play = [&](double* hz) {
    const std::vector<float> out = h.PlayHeldNote();
    *hz = MeasuredHz(out, 0, out.size(), kRate, 2);
  };
  double hz = 0;
  play(&hz);
  EXPECT_NEAR(hz, SineBank::kFrequency, 2.0);

  CommandList steps;
  auto pre = std::make_unique<K7LibPreLoadAudioCommand>(&h.hub, 1);
  K7LibPreLoadAudioCommand* opener = pre.get();
  steps.push_back(std::move(pre));
  steps.push_back(std::make_unique<K7LibLoadAudioCommand>(&h.hub, path.u16string(), u"Over", 1));
  steps.push_back(std::make_unique<K7LibPostLoadAudioCommand>(&h.hub, opener));
  {
    RenderThread audio(h.hub);
    ASSERT_TRUE(h.hub.Submit(new NestedCommand(kLabelImport, steps), true));
  }
  EXPECT_NE(data->samples->GetSample(1), sine);
  play(&hz);
  EXPECT_NEAR(hz, 220.0, 3.0);  // the zone plays its new sample at its own pitch
  {
    RenderThread audio(h.hub);
    ASSERT_TRUE(h.hub.Undo());
  }
  EXPECT_EQ(data->samples->GetSample(1), sine);
  play(&hz);
  EXPECT_NEAR(hz, SineBank::kFrequency, 2.0);
}
