// One processing operation run on every selected sample of the samples
// folder: the batch is one undo step labelled with the operation, measured
// on the samples' frames, with the progress of its preparation.
#include <cmath>

#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "dsp/CorvelDspHubAgent.h"
#include "host/hub/CorvelSampleAgents.h"
#include "platform/CorvelProgressClient.h"
#include "samples/CorvelEditSample.h"
#include "tests/bridges/MemoryRig.h"

namespace {
using namespace memtest;

CMemorySamplesUiBridge* Samples(BridgeRig& r) { return static_cast<CMemorySamplesUiBridge*>(FolderBridge(r, kTagSample)); }

// The largest magnitude of a bank sample's first channel, read as floats.
double Peak(BridgeRig& r, int number) {
  SampleIpcAgentBase agent(r.hub);
  std::unique_ptr<CCorvelEditSample> copy(agent.EditSampleCopy(number));
  if (!copy) return -1;
  double peak = 0;
  for (int32_t f = 0; f < copy->GetFrameCount(); ++f) peak = std::max(peak, std::fabs(double(copy->GetFloatFrame(0, f))));
  return peak;
}
int Frames(BridgeRig& r, int number) {
  CCorvelSample* s = r.hub->DataManager()->GetBank()->samples->GetSample(number);
  return s ? s->GetFrameCount() : -1;
}

// Replaces a bank sample by the sine at another rate or as mono.
void Alter(BridgeRig& r, int number, uint32_t rate, bool mono) {
  EngineQuiesce change(r.hub, true);
  ASSERT_TRUE(change.Held());
  CCorvelSample* s = r.hub->DataManager()->GetBank()->samples->GetSample(number);
  s->rate = rate;
  if (mono) s->channelFlags = 0;
  change.Reattach(true);
}

// The processing commands commit through the rig's hub, as the program's do.
struct BatchRig : BridgeRig {
  BatchRig() { CorvelDspUseHub(hub); }
  ~BatchRig() { CorvelDspUseHub(nullptr); }
};

struct RecordingProgress : CorvelProgressClient {
  void SetText(const std::u16string&) override {}
  void SetKeepOpen(bool k) override { keepOpen.push_back(k); }
  bool GetKeepOpen() override { return !keepOpen.empty() && keepOpen.back(); }
  void Begin(int32_t range, bool) override { ranges.push_back(range); }
  bool SetPosition(int32_t) override { return false; }
  bool Step() override { return ++steps >= cancelAt && cancelAt > 0; }
  void End() override { ++ends; }
  std::vector<bool> keepOpen;
  std::vector<int32_t> ranges;
  int steps = 0, ends = 0, cancelAt = 0;
};
}  // namespace

TEST(MemoryBatch, NormalizeOfThreeSamplesIsOneStepWithAProgressThatStaysOpen) {
  BatchRig r;
  Fill(r, {}, {{1, u"a"}, {2, u"b"}, {3, u"c"}});
  RecordingProgress progress;
  r.hub->progress = &progress;
  Select(r, kTagSample, {1, 2, 3});
  ASSERT_TRUE(Enabled(Samples(r), kCmdBatchNormalize));
  r.hints.hints.clear();
  ASSERT_TRUE(ObjectBridge(r, kTagSample, 2)->OnCommand(kCmdBatchNormalize));
  for (int n : {1, 2, 3}) EXPECT_NEAR(Peak(r, n), 1.0, 0.03) << n;  // full scale less a little headroom
  // The preparation counts the three; the window stays open while they run.
  ASSERT_FALSE(progress.ranges.empty());
  EXPECT_EQ(progress.ranges.front(), 3);
  EXPECT_GE(progress.steps, 3);
  EXPECT_EQ(progress.keepOpen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(r.hints.Saw(kHintBatchProcessed));
  EXPECT_EQ(UndoLabel(r), 16501u);
  EXPECT_EQ(r.hub->HistorySize(), 1u);
  ASSERT_TRUE(r.hub->Undo());
  for (int n : {1, 2, 3}) EXPECT_NEAR(Peak(r, n), SineBank::kPeak, 0.01) << n;
  ASSERT_TRUE(r.hub->Redo());
  EXPECT_NEAR(Peak(r, 3), 1.0, 0.03);

  // One sample: no progress range; Cancel during a longer preparation submits nothing.
  progress = RecordingProgress();
  Select(r, kTagSample, {1});
  ASSERT_TRUE(Samples(r)->RunSampleCommand(kCmdBatchReverse));
  EXPECT_TRUE(progress.keepOpen.empty());
  EXPECT_TRUE(progress.ranges.empty() || progress.ranges.front() != 1) << "no range of the preparation";
  EXPECT_EQ(UndoLabel(r), 16500u);
  const size_t steps = r.hub->HistorySize();
  progress.cancelAt = 2;
  Select(r, kTagSample, {1, 2, 3});
  EXPECT_FALSE(Samples(r)->RunSampleCommand(kCmdBatchReverse));
  EXPECT_EQ(r.hub->HistorySize(), steps);
  r.hub->progress = nullptr;
}

TEST(MemoryBatch, SampleRateConversionLeavesOutSamplesAtTheTargetRate) {
  BatchRig r;
  Fill(r, {}, {{1, u"a"}, {2, u"b"}});
  Alter(r, 2, 48000, false);
  {
    OsRegistryKey key;
    ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser,
                       CorvelAppRegistryPath() + kCorvelSettingsKey + u"\\" + SampleCommandSection(kCmdBatchSampleRate),
                       true),
              kOsRegOk);
    ASSERT_EQ(key.SetDword(u"Sample Rate", 44100), kOsRegOk);
  }
  int asked = 0;
  CorvelSetSampleOperationDialog([&](QWidget*, int id, CorvelDspVoxPreview* preview) {
    ++asked;
    EXPECT_EQ(id, kCmdBatchSampleRate);
    EXPECT_EQ(preview, nullptr);
    return true;
  });
  Select(r, kTagSample, {1, 2});
  ASSERT_TRUE(Samples(r)->RunSampleCommand(kCmdBatchSampleRate));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Frames(r, 1), SineBank::kFrames);
  EXPECT_NEAR(Frames(r, 2), SineBank::kFrames * 44100.0 / 48000.0, 2);
  EXPECT_EQ(UndoLabel(r), 16506u);
  // Cancel in the dialog does nothing.
  CorvelSetSampleOperationDialog([](QWidget*, int, CorvelDspVoxPreview*) { return false; });
  const size_t steps = r.hub->HistorySize();
  EXPECT_FALSE(Samples(r)->RunSampleCommand(kCmdBatchSampleRate));
  EXPECT_EQ(r.hub->HistorySize(), steps);
  CorvelSetSampleOperationDialog(nullptr);
}

TEST(MemoryBatch, ChannelConversionsAndSpectrameshAreOfferedOnlyWhereTheyApply) {
  BatchRig r;
  Fill(r, {{0, u"P"}}, {{1, u"a"}, {2, u"b"}});
  CMemorySamplesUiBridge* folder = Samples(r);
  Select(r, kTagSample, {1, 2});
  EXPECT_FALSE(Enabled(folder, kCmdBatchToStereo)) << "every sample is stereo";
  EXPECT_TRUE(Enabled(folder, kCmdBatchToMono));
  Alter(r, 2, 44100, true);
  EXPECT_TRUE(Enabled(folder, kCmdBatchToStereo));
  r.frame.selection = {ObjectBridge(r, kTagPreset, 0), ObjectBridge(r, kTagSample, 2)};
  EXPECT_FALSE(Enabled(folder, kCmdBatchToStereo)) << "the first item is no sample";
  Select(r, kTagSample, {2});
  Clipboard().Clear();
  EXPECT_FALSE(Enabled(folder, kCmdBatchSpectramesh));
  Select(r, kTagSample, {1});
  folder->OnCommand(kCmdCopy);
  EXPECT_TRUE(Enabled(folder, kCmdBatchSpectramesh));
  Clipboard().Clear();
  // Mono to stereo on the mono one.
  Select(r, kTagSample, {2});
  ASSERT_TRUE(folder->OnCommand(kCmdBatchToStereo));
  EXPECT_TRUE(r.hub->DataManager()->GetBank()->samples->GetSample(2)->IsStereo());
  EXPECT_EQ(UndoLabel(r), 16507u);
}

TEST(MemoryBatch, BeatAnalysisCountsThePreparationWithoutKeepingItOpenAndShowsTheBeats) {
  BatchRig r;
  Fill(r, {}, {{1, u"a"}, {2, u"b"}});
  RecordingProgress progress;
  r.hub->progress = &progress;
  Select(r, kTagSample, {1, 2});
  r.hints.hints.clear();
  const bool done = Samples(r)->RunSampleCommand(kCmdBatchBeatAnalysis);
  r.hub->progress = nullptr;
  ASSERT_FALSE(progress.ranges.empty());
  EXPECT_EQ(progress.ranges.front(), 2);
  EXPECT_TRUE(progress.keepOpen.empty()) << "the analysis shows its own progress";
  ASSERT_TRUE(done);
  EXPECT_EQ(UndoLabel(r), 16418u);
  EXPECT_TRUE(r.hints.Saw(kHintBatchProcessed));
  for (int n : {1, 2}) {
    const auto& state = static_cast<CMemorySampleUiBridge*>(ObjectBridge(r, kTagSample, n))->panelState;
    EXPECT_EQ(state.markerMode, 2);
    EXPECT_TRUE(state.flags[2] && state.flags[4] && state.beats);
  }
}

TEST(MemoryBatch, CentrisolsDialogPreviewsASingleSampleOnly) {
  BatchRig r;
  Fill(r, {}, {{1, u"a"}, {2, u"b"}});
  std::vector<bool> previewed;
  CorvelSetSampleOperationDialog([&](QWidget*, int id, CorvelDspVoxPreview* preview) {
    EXPECT_EQ(id, kCmdBatchCentrisol);
    previewed.push_back(preview != nullptr);
    return false;
  });
  Select(r, kTagSample, {1});
  EXPECT_FALSE(Samples(r)->RunSampleCommand(kCmdBatchCentrisol));
  Select(r, kTagSample, {1, 2});
  EXPECT_FALSE(Samples(r)->RunSampleCommand(kCmdBatchCentrisol));
  CorvelSetSampleOperationDialog(nullptr);
  EXPECT_EQ(previewed, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.hub->HistorySize(), 0u);
  EXPECT_EQ(SampleCommandSection(kCmdBatchCentrisol), u"Centrisol");
  EXPECT_EQ(SampleCommandSection(kCmdBatchNormalize), u"");
  EXPECT_EQ(CMemorySamplesUiBridge::GetSampleCommandLabel(12345), 0);
}
