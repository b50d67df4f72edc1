// Edit commands against a real hub: a streamed sample deleted and given back
// by Undo and Redo, measured at the output and in a saved copy of the bank;
// commands whose pause of the engine is refused while a block does not end;
// and the file command on banks whose path alone says how they are read.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commands/K7ImportCommands.h"
#include "commands/K7LoadMergeCommands.h"
#include "commands/K7MarkerCommands.h"
#include "commands/K7ObjectCommands.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7VoiceCommands.h"
#include "engine/core/CorvelExecution.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelModulator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"
#include "samples/CorvelMarkers.h"
#include "support/TestDirs.h"
#include "tests/host/OfflineHub.h"

namespace {

struct Played {
  double db = -300;
  double hz = 0;
};

// One held note of the bank's preset, from its fourth block on.
Played PlayNote(OfflineHub& o) {
  const std::vector<float> out = o.PlayHeldNote();
  return {RmsDb(out, 0, out.size(), 2), MeasuredHz(out, 0, out.size(), kRate, 2)};
}

// The level of sample 1 of the bank file at path, read by a data manager of
// its own that keeps every sample in memory, and its frame count.
double SavedSampleDb(const std::filesystem::path& path, int32_t* frames) {
  CCorvelDataManager reader(false, 64, 22050, nullptr);
  *frames = -1;
  if (!CorvelSucceeded(reader.OpenBank(new CCorvelPCFile(path), nullptr))) return -300;
  CCorvelSample* s = reader.GetBank()->samples->GetSample(1);
  if (!s || !s->HasFrames()) return -300;
  *frames = s->frameCount;
  double sum = 0;
  for (int c = 0; c < 2; ++c)
    for (int f = 0; f < s->frameCount; ++f) {
      const double v = s->GetShortFrame(c, f) / 32768.0;
      sum += v * v;
    }
  return 10 * std::log10(sum / (2.0 * s->frameCount) + 1e-30);
}

class StreamedBank : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(o.hub.Engine(), nullptr);
    ASSERT_EQ(SineBank::Save(dir.path() / "Sine.tqb"), 0);
    ASSERT_TRUE(CorvelSucceeded(o.hub.LoadFile(dir.path() / "Sine.tqb")));
  }
  CCorvelData& Bank() { return *o.hub.DataManager()->GetBank(); }
  TempDir dir;
  OfflineHub o{OfflineHub::Settings(true, 64, 100)};
};

}  // namespace

TEST_F(StreamedBank, DeletingAStreamedSampleIsUndoneToASampleThatPlaysAndSaves) {
  CCorvelSample* sine = Bank().samples->GetSample(1);
  ASSERT_NE(sine, nullptr);
  ASSERT_TRUE(sine->IsStreamed());
  const double sineDb = 20 * std::log10(SineBank::kPeak / std::sqrt(2.0));
  const Played before = PlayNote(o);
  EXPECT_NEAR(before.hz, SineBank::kFrequency, 2.0);
  EXPECT_GT(before.db, -30.0);

  ASSERT_TRUE(o.hub.Submit(new K7DeleteObjectCommand(&o.hub, kTagSample, 1), true));
  EXPECT_EQ(Bank().samples->GetSample(1), nullptr);
  EXPECT_LT(PlayNote(o).db, -90.0);

  // Undo, then Redo and Undo again: each time the same sample is back and
  // plays as before.
  const char* rounds[] = {"undo", "undo after redo"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(rounds[round]);
    if (round == 1) {
      ASSERT_TRUE(o.hub.Redo());
      EXPECT_EQ(Bank().samples->GetSample(1), nullptr);
      EXPECT_LT(PlayNote(o).db, -90.0);
    }
    ASSERT_TRUE(o.hub.Undo());
    ASSERT_EQ(Bank().samples->GetSample(1), sine);
    EXPECT_TRUE(sine->IsStreamed());
    const Played after = PlayNote(o);
    EXPECT_NEAR(after.hz, SineBank::kFrequency, 2.0);
    EXPECT_NEAR(after.db, before.db, 0.5);
  }
  // Its frames are written whole into a bank saved under another name.
  std::filesystem::path copy = dir.path() / "Copy";
  ASSERT_TRUE(o.hub.SaveBank(&copy, kCorvelWriteOwnSave, nullptr));
  int32_t frames = 0;
  EXPECT_NEAR(SavedSampleDb(copy, &frames), sineDb, 0.05);
  EXPECT_EQ(frames, SineBank::kFrames);
}

// While a block does not end the hub cannot pause the engine: the command
// fails and leaves the bank as it was, and the engine is not left paused.
// Once the block ends, the same command goes through.
TEST_F(StreamedBank, ACommandWhosePauseIsRefusedChangesNothing) {
  CCorvelExecution* x = o.hub.Execution();
  ASSERT_NE(x, nullptr);
  auto presetPresent = [&] { return Bank().presets->GetPreset(0) != nullptr; };
  auto voices = [&] { return Bank().presets->GetPreset(0)->GetVoices()->GetCount(); };
  auto loops = [&] { return Bank().samples->GetSample(1)->loopZones->CountPresent(); };
  auto zoneSample = [&] { return Bank().presets->GetPreset(0)->GetVoices()->GetVoice(0)->GetZone(0)->sampleIndex; };
  ParamRecord noSample{38, CorvelValue(int32_t{0})};
  const CCvSampleLoopZone loop(100, 1100);
  const CCorvelVoice voiceCopy(*Bank().presets->GetPreset(0)->GetVoices()->GetVoice(0));
  const ParamRecord longRelease{630 + 2 * 4, CorvelValue::Float(0.5f)};  // the amp envelope's release time
  auto releaseMs = [&] {
    float seconds = 0;
    Bank().presets->GetPreset(0)->GetVoices()->GetVoice(0)->GetEnvelope(0)->TimeParam(seconds, 4, 0);
    return static_cast<int>(std::lround(seconds * 1000));
  };

  struct Case {
    const char* what;
    std::function<Command*()> make;
    std::function<int()> state;  // changes when the command is done
  } cases[] = {
      {"zone sample", [&] { return new K7SetSampleZoneParametersCommand(&o.hub, 0, 0, 0, 1, &noSample); },
       zoneSample},
      {"add loop", [&] { return new CorvelAddLoopCommand(&o.hub, 1, loop); }, loops},
      {"add voice", [&] { return new K7AddVoiceCommand(&o.hub, 0); }, voices},
      {"delete voice", [&] { return new K7DeleteVoiceCommand(&o.hub, 0, 0); }, voices},
      {"paste voice", [&] { return new K7PasteVoiceCommand(&o.hub, voiceCopy, 0, 0); }, voices},
      {"voice edit", [&] { return new K7SetVoiceParametersCommand(&o.hub, 0, 0, 1, nullptr, &longRelease); },
       releaseMs},
      {"new preset", [&] { return new K7AddObjectCommand(&o.hub, kTagPreset, 5); },
       [&] { return Bank().presets->GetPreset(5) ? 1 : 0; }},
      {"delete preset", [&] { return new K7DeleteObjectCommand(&o.hub, kTagPreset, 0); },
       [&] { return presetPresent() ? 1 : 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t history = o.hub.HistorySize();
    const int before = c.state();
    x->SetPauseWaitSteps(3);
    ASSERT_TRUE(x->BeginBlock());
    EXPECT_FALSE(o.hub.Submit(c.make(), true));
    EXPECT_EQ(c.state(), before);
    EXPECT_EQ(o.hub.HistorySize(), history);
    x->EndBlock();
    x->SetPauseWaitSteps(CCorvelExecution::kPauseWaitSteps);
    EXPECT_FALSE(x->Paused());

    ASSERT_TRUE(o.hub.Submit(c.make(), true));
    const int done = c.state();
    EXPECT_NE(done, before);
    // Its Undo refused the same way leaves the change in place.
    x->SetPauseWaitSteps(3);
    ASSERT_TRUE(x->BeginBlock());
    EXPECT_FALSE(o.hub.Undo());
    EXPECT_EQ(c.state(), done);
    x->EndBlock();
    x->SetPauseWaitSteps(CCorvelExecution::kPauseWaitSteps);
    EXPECT_FALSE(x->Paused());
  }
}

// An import batch whose first step cannot hold the engine away reads no file
// into the bank; once the block ends the same batch imports.
TEST_F(StreamedBank, AnImportWhosePauseIsRefusedLeavesTheBank) {
  const auto wav = dir.path() / "Saw.wav";
  const std::string cmd = "sox -n -r 44100 -c 1 -b 16 '" + wav.string() + "' synth 0.2 sawtooth 220 >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  CCorvelExecution* x = o.hub.Execution();
  auto batch = [&](K7LibLoadAudioCommand** load) {
    CommandList steps;
    auto pre = std::make_unique<K7LibPreLoadAudioCommand>(&o.hub, 1);
    K7LibPreLoadAudioCommand* opener = pre.get();
    steps.push_back(std::move(pre));
    auto step = std::make_unique<K7LibLoadAudioCommand>(&o.hub, wav.u16string(), u"Saw", 5);
    *load = step.get();
    steps.push_back(std::move(step));
    steps.push_back(std::make_unique<K7LibPostLoadAudioCommand>(&o.hub, opener));
    return new NestedCommand(kLabelImport, steps);
  };
  K7LibLoadAudioCommand* load = nullptr;
  x->SetPauseWaitSteps(3);
  ASSERT_TRUE(x->BeginBlock());
  EXPECT_FALSE(o.hub.Submit(batch(&load), true));
  x->EndBlock();
  x->SetPauseWaitSteps(CCorvelExecution::kPauseWaitSteps);
  EXPECT_EQ(Bank().samples->GetSample(5), nullptr);
  EXPECT_EQ(o.hub.HistorySize(), 0u);
  EXPECT_FALSE(x->Paused());

  NestedCommand* again = batch(&load);
  ASSERT_TRUE(o.hub.Submit(again, true));
  EXPECT_EQ(load->LastStatus(), kCorvelOk);
  ASSERT_NE(Bank().samples->GetSample(5), nullptr);
  EXPECT_FALSE(x->Paused());
}

// A merge through the hub adds the other bank's preset beside the streamed
// one: each plays its own pitch, and Undo takes out only what was added.
TEST_F(StreamedBank, AMergeThroughTheHubPlaysBesideTheBankAndUndoTakesItOut) {
  constexpr double kOtherHz = 882.0;  // 88 whole cycles in the sine's frames
  ASSERT_EQ(SineBank::Save(dir.path() / "Other.tqb", kOtherHz), 0);
  auto* merge = new K7LoadFileObjectsCommand(&o.hub, true, false);
  merge->path = (dir.path() / "Other.tqb").u16string();
  ASSERT_TRUE(o.hub.Submit(merge, true));
  ASSERT_NE(Bank().presets->GetPreset(1), nullptr);
  EXPECT_NEAR(PlayNote(o).hz, SineBank::kFrequency, 2.0);
  o.hub.SetChannelPreset(1, SineBank::kChannel, false);
  EXPECT_NEAR(PlayNote(o).hz, kOtherHz, 4.0);
  o.hub.SetChannelPreset(0, SineBank::kChannel, false);

  ASSERT_TRUE(o.hub.Undo());
  EXPECT_EQ(Bank().presets->GetPreset(1), nullptr);
  ASSERT_NE(Bank().samples->GetSample(1), nullptr);
  EXPECT_TRUE(Bank().samples->GetSample(1)->IsStreamed());
  const Played after = PlayNote(o);
  EXPECT_NEAR(after.hz, SineBank::kFrequency, 2.0);
  EXPECT_GT(after.db, -30.0);
}

namespace {
K7LoadFileObjectsCommand* FileCommand(OfflineHub& o, const std::filesystem::path& path, bool merge) {
  auto* c = new K7LoadFileObjectsCommand(&o.hub, merge, false);
  c->path = path.u16string();
  return c;
}
}  // namespace

// The older format's floppy variant keeps its frames big-endian: opened or
// merged by the file command, and merged again by Redo, the bank holds the
// sine as written and plays its pitch; the data manager's own mode is back
// afterwards.
TEST(HubFileCommand, AFloppyBankLoadsAndMergesWithItsFramesIntact) {
  TempDir dir;
  {
    CCorvelDataManager writer(false, 64, 22050, nullptr);
    SineBank::Fill(*writer.GetBank());
    ASSERT_EQ(writer.SaveLegacyBank(new CCorvelPCFile(dir.path() / "Sine.b7k"), 7, nullptr), 0);
  }
  std::filesystem::copy_file(dir.path() / "Sine.b7k", dir.path() / "SINE.B7K");
  const std::vector<int16_t> expected = SineFrames();
  struct Case {
    const char* name;
    bool merge;
  } cases[] = {{"Sine.b7k", false}, {"SINE.B7K", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineHub o;
    const int32_t mode = o.hub.DataManager()->LoadMode();
    ASSERT_TRUE(o.hub.Submit(FileCommand(o, dir.path() / c.name, c.merge), true));
    EXPECT_EQ(o.hub.DataManager()->LoadMode(), mode);
    EXPECT_EQ(FirstSampleFrames(o.hub), expected);
    if (!c.merge) {
      EXPECT_EQ(o.hub.fileName, (dir.path() / c.name).u16string());
      EXPECT_NEAR(PlayNote(o).hz, SineBank::kFrequency, 2.0);
      continue;
    }
    ASSERT_TRUE(o.hub.Undo());
    EXPECT_TRUE(FirstSampleFrames(o.hub).empty());
    ASSERT_TRUE(o.hub.Redo());  // read from the file again
    EXPECT_EQ(FirstSampleFrames(o.hub), expected);
    EXPECT_EQ(o.hub.DataManager()->LoadMode(), mode);
  }
}

// A bank saved into a folder of its own name opens and merges by the
// folder's path, with or without a trailing separator; the bank is named by
// the file inside.
TEST(HubFileCommand, ABankInAFolderOfItsNameOpensAndMergesByTheFolder) {
  TempDir dir;
  const auto folder = dir.path() / "Strings";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(SineBank::Save(folder / "Strings"), 0);
  const std::vector<int16_t> expected = SineFrames();
  struct Case {
    std::filesystem::path given;
    bool merge;
  } cases[] = {{folder, false}, {folder / "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    OfflineHub o;
    ASSERT_TRUE(o.hub.Submit(FileCommand(o, c.given, c.merge), true));
    EXPECT_EQ(FirstSampleFrames(o.hub), expected);
    if (!c.merge) {
      EXPECT_EQ(o.hub.fileName, (folder / "Strings").u16string());
      EXPECT_NEAR(PlayNote(o).hz, SineBank::kFrequency, 2.0);
      continue;
    }
    EXPECT_TRUE(o.hub.modified);
    ASSERT_TRUE(o.hub.Undo());
    EXPECT_TRUE(FirstSampleFrames(o.hub).empty());
  }
}
