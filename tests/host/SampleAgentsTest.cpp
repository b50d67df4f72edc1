// The sample agents on a hub whose blocks the test renders: an edit copied
// out, changed, stored back and undone, measured at the output; stores that
// are refused; auditions of bank and previewed samples, and the audition
// agent's end while a thread renders; a range of the acquisition's source
// sample played through the audition.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelRTAudition.h"
#include "host/hub/AcquisitionManager.h"
#include "host/hub/CorvelSampleAgents.h"
#include "host/hub/EngineQuiesce.h"
#include "platform/CorvelFileStream.h"
#include "samples/CorvelAuditionSample.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelSampleList.h"
#include "tests/host/OfflineHub.h"

namespace {

// A hub holding the sine bank, with the preset on its channel.
struct AgentHub : OfflineHub {
  AgentHub() {
    EngineQuiesce change(&hub, false);
    SineBank::Fill(*hub.DataManager()->GetBank());
    change.Reattach(true);
  }
  CCorvelSample* BankSample(int n) const { return hub.DataManager()->GetBank()->samples->GetSample(n); }
  // Left-side level of a held note on key 60, after the attack.
  double NoteDb() {
    Send(kNoteOn, 60, 127);
    std::vector<float> out;
    Render(40, &out);
    Send(kNoteOn, 60, 0);
    Render(20, nullptr);
    return RmsDb(out, 16 * 2 * kBlock, out.size(), 2);
  }
  bool Auditioning() const { return hub.Execution()->AuditionActive(); }
};

void Scale(CCorvelSample& s, float gain) {
  for (int c = 0; c < (s.IsStereo() ? 2 : 1); ++c)
    for (int f = 0; f < s.frameCount; ++f) s.SetFloatFrame(c, f, s.GetFloatFrame(c, f) * gain);
}

// Renders on a thread of its own, as an audio device would.
struct RenderThread {
  explicit RenderThread(CorvelNexus& hub) : hub_(hub) {
    thread_ = std::thread([this] {
      while (run_.load()) {
        hub_.Engine()->ProcessBlock();
        blocks_.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~RenderThread() {
    run_ = false;
    thread_.join();
  }
  void WaitBlocks(int n) {
    const int until = blocks_.load() + n;
    while (blocks_.load() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CorvelNexus& hub_;
  std::atomic<bool> run_{true};
  std::atomic<int> blocks_{0};
  std::thread thread_;
};

}  // namespace

TEST(SampleAgents, AnEditCopiedOutChangedAndStoredBackIsHeardAndItsUndoRestoresTheLevel) {
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);
  // Built in memory, and opened from a file into memory and streamed (the
  // store then goes through the bank's sample pool).
  enum Source { kBuilt, kOpened, kStreamed };
  for (Source source : {kBuilt, kOpened, kStreamed}) {
    SCOPED_TRACE(source);
    AgentHub o;
    if (source == kOpened) o.hub.DataManager()->SetLoadMode(kCvLoadInMemory);
    if (source != kBuilt) ASSERT_EQ(o.hub.LoadFile(path), 0);
    ASSERT_EQ(o.BankSample(1)->IsStreamed(), source == kStreamed);
    o.BankSample(1)->SetCategory(u"Strings", 7);
    const double original = o.NoteDb();

    SampleTransferAgent transfer(&o.hub);
    std::unique_ptr<CCorvelEditSample> undo(transfer.EditSampleCopy(1));
    std::unique_ptr<CCorvelEditSample> edit(transfer.EditSampleCopy(1));
    ASSERT_TRUE(undo && edit);
    EXPECT_EQ(edit->width, 4);
    EXPECT_EQ(edit->viewValue, 1);
    Scale(*edit, 0.5f);
    edit->selectionStart = 100;
    edit->selectionEnd = 199;
    edit->SetChannelFlags(1, 0);
    o.hub.memoryChanged = false;

    ASSERT_TRUE(o.hub.EditAgent().CommitEdit(edit.get()));
    EXPECT_EQ(CorvelLastStoreStatus(), 0);
    EXPECT_TRUE(o.hub.memoryChanged);
    CCorvelSample* now = o.BankSample(1);
    ASSERT_NE(now, nullptr);
    // The bank sample's category stays; the selection and flags are the
    // edit's; the frames go back to the bank sample's 16 bits.
    EXPECT_EQ(now->GetCategory(), u"Strings");
    EXPECT_EQ(now->selectionStart, 100);
    EXPECT_EQ(now->selectionEnd, 199);
    EXPECT_EQ(now->GetFirstChannelFlag(), 1);
    EXPECT_EQ(now->GetSecondChannelFlag(), 0);
    EXPECT_TRUE(now->storageFlags & kCvStorageChanged);
    EXPECT_EQ(now->width, 2);
    EXPECT_NEAR(o.NoteDb(), original - 20 * std::log10(2.0), 0.2);

    ASSERT_TRUE(o.hub.EditAgent().CommitEdit(undo.get()));
    EXPECT_NEAR(o.NoteDb(), original, 0.1);
  }
}

TEST(SampleAgents, StoresThatCannotBeMadeLeaveTheBankSampleAndSayWhy) {
  AgentHub o;
  CCorvelSample* kept = o.BankSample(1);
  const double level = o.NoteDb();
  SampleTransferAgent transfer(&o.hub);
  EXPECT_FALSE(transfer.StoreSample(nullptr, 1));
  // Number 0 is never a bank sample; the given sample is taken over all the same.
  EXPECT_FALSE(transfer.StoreSample(SineBank::MakeSine(), 0));
  EXPECT_EQ(CorvelLastStoreStatus(), kCorvelNoObject);

  // A block that does not end: the guard refuses, and nothing is changed.
  CCorvelExecution* x = o.hub.Execution();
  x->SetPauseWaitSteps(3);
  ASSERT_TRUE(x->BeginBlock());
  EXPECT_FALSE(transfer.StoreSample(SineBank::MakeSine(), 1));
  EXPECT_EQ(CorvelLastStoreStatus(), kCorvelCancelled);
  EXPECT_EQ(transfer.EditSampleCopy(1), nullptr);
  EXPECT_EQ(o.hub.EditAgent().EditSample(1), nullptr);
  x->EndBlock();
  x->SetPauseWaitSteps(CCorvelExecution::kPauseWaitSteps);
  EXPECT_EQ(o.BankSample(1), kept);
  EXPECT_NEAR(o.NoteDb(), level, 0.1);
}

TEST(SampleAgents, TheEditorsWorkingCopyAuditionsAndGoesWithItsDisplays) {
  AgentHub o;
  SampleEditAgent& editor = o.hub.EditAgent();
  CorvelWaveDisplayCache a, b;
  CCorvelSample* copy = editor.EditSample(1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->viewValue, 1);
  EXPECT_EQ(copy->frameCount, SineBank::kFrames);
  a.data[0] = b.data[0] = copy->GetChannelData(0);
  a.frames = b.frames = copy->frameCount;
  editor.SetDisplays(&a, &b);

  // The range is for a playing audition only.
  editor.SetSelection(10, 20, true, true);
  editor.SetAuditionRange(0, 99);
  EXPECT_EQ(copy->selectionStart, 10);
  EXPECT_EQ(copy->selectionEnd, 20);
  editor.SetSelection(0, SineBank::kFrames - 1, true, true);

  editor.Audition(72);
  EXPECT_EQ(CorvelCurrentAuditionSample(), copy);
  std::vector<float> out;
  o.Render(10, nullptr);
  o.Render(60, &out);
  EXPECT_NEAR(MeasuredHz(out, 0, out.size(), kRate, 2), 2 * SineBank::kFrequency, 1.0);

  // A store of another sample stops the audition before the bank changes;
  // a commit lets the copy and the displays go first.
  std::unique_ptr<CCorvelEditSample> edit(SampleTransferAgent(&o.hub).EditSampleCopy(1));
  ASSERT_TRUE(editor.CommitEdit(edit.get()));
  EXPECT_EQ(editor.Sample(), nullptr);
  EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr);
  EXPECT_FALSE(o.Auditioning());
  for (const CorvelWaveDisplayCache* d : {&a, &b}) {
    EXPECT_EQ(d->data[0], nullptr);
    EXPECT_EQ(d->frames, 0);
  }
}

namespace {
// The sine bank saved with its sample in 16-bit or 32-bit float frames.
int32_t SaveSineBank(const std::filesystem::path& path, int16_t width) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  SineBank::Fill(*manager.GetBank());
  if (width == 4) {
    CCorvelSample* shorts = manager.GetBank()->samples->GetSample(1);
    auto* floats = new CCorvelSample();
    floats->width = 4;
    floats->frameCount = SineBank::kFrames;
    floats->bytesPerChannel = 4 * SineBank::kFrames;
    floats->channelFlags = kCvChannelStereo;
    floats->rate = SineBank::kSampleRate;
    if (!floats->AllocateFrameBlocks(nullptr)) return -1;
    for (int c = 0; c < 2; ++c)
      for (int f = -4; f < SineBank::kFrames + 4; ++f) floats->SetFloatFrame(c, f, shorts->GetShortFrame(c, f) / 32768.0f);
    floats->SetLoop(0, SineBank::kFrames - 1);
    floats->loopMode = 1;
    manager.GetBank()->samples->ReplaceAt(floats, 1);  // deletes the 16-bit one
  }
  return manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr);
}

std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

// The working copy of a streamed sample reads the frames in place from the
// bank file's read-only mapping; its guard frames, which the audition writes
// at the loop's ends, are the copy's own. Both frame widths sound alike: the
// same pitch and level, and no step between two output frames larger than
// the sine itself makes.
TEST(SampleAgents, AStreamedSamplesWorkingCopyReadsTheBankFileAndAuditionsAtTheKey) {
  double levels[2] = {};
  for (int16_t width : {int16_t{2}, int16_t{4}}) {
    SCOPED_TRACE(width);
    TempDir dir;
    const auto path = dir.path() / "Sine.tqb";
    ASSERT_EQ(SaveSineBank(path, width), 0);
    const std::vector<char> saved = FileBytes(path);
    AgentHub o;
    ASSERT_EQ(o.hub.LoadFile(path), 0);
    ASSERT_TRUE(o.BankSample(1)->IsStreamed());
    ASSERT_EQ(o.BankSample(1)->width, width);
    SampleEditAgent& editor = o.hub.EditAgent();
    CCorvelSample* copy = editor.EditSample(1);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetChannelData(1), nullptr);
    editor.Audition(48);
    std::vector<float> out;
    o.Render(10, nullptr);
    o.Render(80, &out);
    const double hz = MeasuredHz(out, 0, out.size(), kRate, 2);
    EXPECT_NEAR(hz, SineBank::kFrequency / 2, 0.5);
    levels[width / 4] = RmsDb(out, 0, out.size(), 2);
    const double peak = std::pow(10.0, levels[width / 4] / 20) * std::sqrt(2.0);
    const double steepest = peak * 2 * std::numbers::pi * hz / kRate;
    double largest = 0;
    for (size_t i = 2; i < out.size(); ++i) largest = std::max(largest, std::fabs(double(out[i]) - out[i - 2]));
    EXPECT_LT(largest, 1.2 * steepest) << "a step at a seam: guard frames read from elsewhere";
    editor.ReleaseEditSample();
    EXPECT_FALSE(o.Auditioning());
    EXPECT_EQ(FileBytes(path), saved) << "the bank file is only read";
  }
  EXPECT_NEAR(levels[1], levels[0], 0.05) << "float and 16-bit frames play at one level";
}

TEST(SampleAgents, TheAuditionAgentPlaysAtKey60AndItsEndStopsTheAuditionWhileBlocksRun) {
  AgentHub o;
  {
    SampleAuditionAgent agent(&o.hub);
    agent.StartAudition(1, 84);
    std::vector<float> out;
    o.Render(10, nullptr);
    o.Render(60, &out);
    EXPECT_NEAR(MeasuredHz(out, 0, out.size(), kRate, 2), SineBank::kFrequency, 0.5);
    agent.StopAudition();
    EXPECT_FALSE(o.Auditioning());
  }
  auto agent = std::make_unique<SampleAuditionAgent>(&o.hub);
  CCorvelSample* sample = o.BankSample(1);
  {
    RenderThread audio(o.hub);
    agent->StartAudition(1, 60);
    audio.WaitBlocks(5);
    EXPECT_TRUE(o.Auditioning());
    EXPECT_TRUE(o.hub.AuditionPlayer()->Holds(sample));
    agent.reset();
    EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr);
    EXPECT_FALSE(o.Auditioning());
    EXPECT_FALSE(o.hub.AuditionPlayer()->Holds(sample));
    // The sample may go now, with blocks still running.
    ASSERT_TRUE(SampleTransferAgent(&o.hub).StoreSample(SineBank::MakeSine(), 1));
    audio.WaitBlocks(5);
  }
  EXPECT_NE(o.BankSample(1), sample);
}

TEST(SampleAgents, StoppingThePreviewAuditionTakesThePreviewedSampleOutOfTheBank) {
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);
  OfflineHub o;
  CCorvelDataManager* manager = o.hub.DataManager();
  o.hub.PreviewBankSample(path, 1);
  ASSERT_NE(manager->GetPreviewBank(), nullptr);
  ASSERT_NE(CorvelCurrentAuditionSample(), nullptr);
  EXPECT_EQ(o.hub.AuditionAgent().Sample(), CorvelCurrentAuditionSample());
  std::vector<float> out;
  o.Render(10, nullptr);
  o.Render(40, &out);
  EXPECT_NEAR(MeasuredHz(out, 0, out.size(), kRate, 2), SineBank::kFrequency, 0.5);

  o.hub.AuditionAgent().StopAudition();
  EXPECT_EQ(manager->GetPreviewBank(), nullptr);
  EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr);
  EXPECT_EQ(o.hub.AuditionAgent().Index(), -1);
  int32_t held = 0;
  for (int32_t i = 0; i < manager->GetBank()->samples->GetCount(); ++i) held += manager->GetBank()->samples->GetSample(i) != nullptr;
  EXPECT_EQ(held, 0);
  o.Render(10, nullptr);
}

TEST(SampleAgents, AudioFilesLoadAsFloatAuditionSamplesByTheirExtension) {
  TempDir dir;
  std::unique_ptr<CCorvelSample> sine(SineBank::MakeSine());
  const auto wav = dir.path() / "Sine.WAV";
  {
    CCorvelFileStream stream(new CCorvelPCFile(wav), true, kCorvelOpenWrite);
    sine->WriteWav(&stream, 2);
    ASSERT_EQ(stream.GetStatus(), kCorvelOk);
  }
  std::filesystem::copy_file(wav, dir.path() / "Sine.txt");
  {
    std::FILE* f = std::fopen((dir.path() / "Broken.wav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF\x10\0\0\0WAVEjunk", f);
    std::fclose(f);
  }
  OfflineHub o;
  EditSampleHolder holder(&o.hub);
  CCorvelSample* loaded = LoadAuditionSampleFromFile(&holder, wav);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(holder.Sample(), loaded);
  EXPECT_EQ(loaded->width, 4);
  ASSERT_EQ(loaded->frameCount, SineBank::kFrames);
  for (int f : {0, 25, 1234, SineBank::kFrames - 1})
    EXPECT_NEAR(loaded->GetFloatFrame(1, f), sine->GetShortFrame(1, f) / 32768.0, 1e-4) << f;

  struct Case {
    const char* name;
  } refused[] = {{"Sine.txt"}, {"Broken.wav"}, {"Missing.aif"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadAuditionSampleFromFile(&holder, dir.path() / c.name), nullptr);
    EXPECT_EQ(holder.Sample(), nullptr);
  }
}

// The acquisition's source: three stretches of a steady level, the middle
// one twice as loud, at the engine's rate so that frames play one for one.
namespace {
constexpr int kStretch = 9600;
std::unique_ptr<CCorvelSample> ThreeStretches() {
  auto s = std::make_unique<CCorvelAuditionSample>(3 * kStretch, false);
  s->rate = kRate;
  for (int f = 0; f < 3 * kStretch; ++f) s->SetFloatFrame(0, f, f >= kStretch && f < 2 * kStretch ? 0.5f : 0.25f);
  return s;
}
// Frames of the left side near the middle stretch's level and near the others'.
void CountLevels(const std::vector<float>& out, float loud, int* high, int* low) {
  *high = *low = 0;
  for (size_t i = 0; i < out.size(); i += 2) {
    const float v = std::fabs(out[i]);
    if (std::fabs(v - loud) < 0.05f * loud) ++*high;
    if (std::fabs(v - loud / 2) < 0.05f * loud) ++*low;
  }
}
}  // namespace

TEST(AcquisitionPlayback, PlayRangePlaysTheRangeOnceAndAWrongWayRoundRangeTheWholeSample) {
  OfflineHub o;
  AcquisitionManager m(&o.hub);
  m.SetSourceSample(ThreeStretches());
  EXPECT_EQ(m.GetPosition(), 0);

  // The loud level as the audition gives it: the middle stretch on its own.
  ASSERT_TRUE(m.PlayRange(kStretch, 2 * kStretch - 1));
  std::vector<float> out;
  o.Render(20, &out);
  const float loud = std::fabs(out[2 * 1000]);
  ASSERT_GT(loud, 0.01f);
  EXPECT_NEAR(m.GetPosition(), kStretch + 20 * kBlock, kBlock);
  o.Render(3 * kStretch / kBlock, &out);
  int high = 0, low = 0;
  CountLevels(out, loud, &high, &low);
  EXPECT_NEAR(high, kStretch, 64);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(m.GetPosition(), 0);

  struct Case {
    int32_t start, end;
    int high, low;
  } cases[] = {{100, 50, kStretch, 2 * kStretch}, {2 * kStretch, 9 * kStretch, 0, kStretch}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    ASSERT_TRUE(m.PlayRange(c.start, c.end));
    out.clear();
    o.Render(4 * kStretch / kBlock, &out);
    CountLevels(out, loud, &high, &low);
    EXPECT_NEAR(high, c.high, 64);
    EXPECT_NEAR(low, c.low, 64);
  }

  // A stop while it plays ends it at once.
  ASSERT_TRUE(m.PlayRange(0, 3 * kStretch - 1));
  o.Render(10, nullptr);
  EXPECT_TRUE(m.Stop());
  EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr);
  out.clear();
  o.Render(4, &out);
  EXPECT_LT(RmsDb(out, 2 * kBlock, out.size()), -100);
}

TEST(AcquisitionPlayback, TheManagersEndStopsThePlaybackOfItsSourceWhileBlocksRun) {
  OfflineHub o;
  RenderThread audio(o.hub);
  {
    AcquisitionManager m(&o.hub);
    m.SetSourceSample(ThreeStretches());
    ASSERT_TRUE(m.PlayRange(0, 3 * kStretch - 1));
    audio.WaitBlocks(5);
    EXPECT_TRUE(o.hub.Execution()->AuditionActive());
  }
  EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr);
  EXPECT_FALSE(o.hub.Execution()->AuditionActive());
  audio.WaitBlocks(5);
}
