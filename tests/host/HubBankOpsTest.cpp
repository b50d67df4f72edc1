#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <vector>

#include "commands/framework/Command.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelTocEntry.h"
#include "support/TestDirs.h"
#include "tests/host/OfflineHub.h"

namespace {
// Puts the sine bank into the hub's memory as an edit would.
void FillHub(OfflineHub& o, double frequency = SineBank::kFrequency) {
  EngineQuiesce change(&o.hub, true);
  ASSERT_TRUE(change.Held());
  SineBank::Fill(*o.hub.DataManager()->GetBank(), frequency);
  change.Reattach(true);
}

// Pitch of what key 60 on the sine bank's channel plays now.
double PlayedHz(OfflineHub& o) {
  o.Send(kNoteOn, 60, 127);
  std::vector<float> out;
  o.Render(40, &out);
  o.Send(kNoteOn, 60, 0);
  o.Render(20, nullptr);
  return MeasuredHz(out, 16 * 2 * kBlock, out.size(), kRate, 2);
}

// An edit of one number, as the document's commands are.
struct SetNumber : Command {
  SetNumber(int* v, int to, bool modifies) : value(v), next(to) { modifiesDocument = modifies; }
  bool Do() override {
    previous = *value;
    *value = next;
    return true;
  }
  bool Undo() override {
    *value = previous;
    return true;
  }
  int* value;
  int next;
  int previous = 0;
};
}  // namespace

// The older format's floppy variant stores frames big-endian; the extension
// alone tells the hub to read them so, in any case, and the data manager's
// own mode is back afterwards.
TEST(HubBankFiles, AFloppyBankReopensWithEveryFrameIntact) {
  TempDir dir;
  const auto written = dir.path() / "Sine.b7k";
  {
    CCorvelDataManager writer(false, 64, 22050, nullptr);
    SineBank::Fill(*writer.GetBank());
    ASSERT_EQ(writer.SaveLegacyBank(new CCorvelPCFile(written), 7, nullptr), 0);
  }
  std::filesystem::copy_file(written, dir.path() / "SINE.B7K");
  std::filesystem::copy_file(written, dir.path() / "Sine.b7k.k7b");
  const std::vector<int16_t> expected = SineFrames(SineBank::kFrequency);
  struct Case {
    const char* name;
    bool intact;
  } cases[] = {{"Sine.b7k", true}, {"SINE.B7K", true}, {"Sine.b7k.k7b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool streaming : {false, true}) {
      SCOPED_TRACE(streaming);
      OfflineHub o(OfflineHub::Settings(streaming, 64, 500));
      const int32_t mode = o.hub.DataManager()->LoadMode();
      ASSERT_TRUE(CorvelSucceeded(o.hub.LoadFile(dir.path() / c.name)));
      EXPECT_EQ(o.hub.DataManager()->LoadMode(), mode);
      EXPECT_EQ(FirstSampleFrames(o.hub) == expected, c.intact);
      if (c.intact) EXPECT_NEAR(PlayedHz(o), SineBank::kFrequency, 0.5);
    }
  }
}

TEST(HubBankFiles, ANewOwnFormatBankGoesIntoAFolderOfItsNameAndOpensFromIt) {
  TempDir dir;
  OfflineHub o;
  FillHub(o);
  std::filesystem::path path = dir.path() / "Strings";
  ASSERT_TRUE(o.hub.SaveBank(&path, kCorvelWriteOwnSave));
  EXPECT_EQ(path, dir.path() / "Strings" / "Strings");
  EXPECT_EQ(path, BankPathInFolder(dir.path() / "Strings"));
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(o.hub.fileName, path.u16string());
  EXPECT_FALSE(o.hub.modified);
  // Saved again under the same name: the path stands as it is.
  std::filesystem::path again = path;
  ASSERT_TRUE(o.hub.SaveBank(&again, kCorvelWriteOwnSave));
  EXPECT_EQ(again, path);

  // Opened by the folder or by the file: the same bank, frame for frame.
  for (const auto& open : {dir.path() / "Strings", path}) {
    SCOPED_TRACE(open);
    OfflineHub r;
    ASSERT_EQ(r.hub.LoadFile(open), 0);
    EXPECT_EQ(r.hub.fileName, path.u16string());
    EXPECT_EQ(FirstSampleFrames(r.hub), SineFrames(SineBank::kFrequency));
    EXPECT_NEAR(PlayedHz(r), SineBank::kFrequency, 0.5);
  }
  // A folder that cannot be made: refused, the name unchanged.
  std::filesystem::path nowhere = dir.path() / "missing" / "deeper";
  EXPECT_FALSE(o.hub.SaveBank(&nowhere, kCorvelWriteOwnSave));
  EXPECT_EQ(o.hub.fileName, path.u16string());
}

// Which edits mark the document and what the history keeps through saves.
TEST(HubUndo, SubmitUndoRedoMarkTheDocumentAndSavesKeepOrClearTheHistory) {
  TempDir dir;
  OfflineHub o;
  FillHub(o);
  int value = 0;
  struct Step {
    const char* name;
    std::function<bool()> run;
    bool ok;
    bool marks;  // modified and memory-changed afterwards
    int value;
  } steps[] = {
      {"modifying edit", [&] { return o.hub.Submit(new SetNumber(&value, 1, true), true); }, true, true, 1},
      {"edit that keeps the document", [&] { return o.hub.Submit(new SetNumber(&value, 2, false), true); }, true,
       false, 2},
      {"unrecorded modifying edit", [&] { return o.hub.Submit(new SetNumber(&value, 3, true), false); }, true, false,
       3},
      {"undo of the keeping edit", [&] { return o.hub.Undo(); }, true, false, 1},
      {"undo of the modifying edit", [&] { return o.hub.Undo(); }, true, true, 0},
      {"undo with nothing left", [&] { return o.hub.Undo(); }, false, false, 0},
      {"redo of the modifying edit", [&] { return o.hub.Redo(); }, true, true, 1},
      {"redo of the keeping edit", [&] { return o.hub.Redo(); }, true, false, 2},
      {"redo with nothing left", [&] { return o.hub.Redo(); }, false, false, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    o.hub.modified = o.hub.memoryChanged = false;
    EXPECT_EQ(s.run(), s.ok);
    EXPECT_EQ(o.hub.modified, s.marks);
    EXPECT_EQ(o.hub.memoryChanged, s.marks);
    EXPECT_EQ(value, s.value);
  }

  std::filesystem::path first = dir.path() / "First.tqb";
  ASSERT_TRUE(o.hub.SaveBank(&first, kCorvelWriteOwnSave));
  struct Save {
    const char* name;
    std::filesystem::path path;
    int32_t mode;
    bool autoClear;
    bool keepsHistory;
    bool becomesName;
  } saves[] = {
      {"same name", first, kCorvelWriteOwnSave, false, true, true},
      {"older format", dir.path() / "Old.k7b", kCorvelWriteLegacy, false, true, false},
      {"floppy format", dir.path() / "Old.b7k", 7, false, true, false},
      {"same name with auto-clear", first, kCorvelWriteOwnSave, true, false, true},
      {"new name", dir.path() / "Second.tqb", kCorvelWriteOwnSave, false, false, true},
  };
  for (const Save& s : saves) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(o.hub.Submit(new SetNumber(&value, 7, true), true));
    const size_t history = o.hub.HistorySize();
    const std::u16string before = o.hub.fileName;
    o.hub.undoAutoClear = s.autoClear;
    std::filesystem::path p = s.path;
    ASSERT_TRUE(o.hub.SaveBank(&p, s.mode));
    EXPECT_TRUE(std::filesystem::is_regular_file(p));
    EXPECT_EQ(o.hub.HistorySize(), s.keepsHistory ? history : 0u);
    EXPECT_EQ(o.hub.fileName, s.becomesName ? p.u16string() : before);
    EXPECT_EQ(o.hub.modified, !s.becomesName);
  }
}

// Open and merge through the hub, then an edit's undo and redo on the result.
TEST(HubBankFiles, OpenAndMergeSetTheNameAndTheFlagsAndKeepTheEditsUndoable) {
  TempDir dir;
  const auto low = dir.path() / "Low.tqb";
  const auto high = dir.path() / "High.tqb";
  ASSERT_EQ(SineBank::Save(low), 0);
  ASSERT_EQ(SineBank::Save(high, 2 * SineBank::kFrequency), 0);
  std::ofstream(dir.path() / "Note.tqb") << "no bank";
  OfflineHub o;
  struct Case {
    const char* name;
    std::filesystem::path path;
    bool merge;
    int32_t status;
    std::u16string fileName;
    bool modified;
    int presets;
  } cases[] = {
      {"open", low, false, 0, low.u16string(), false, 1},
      {"merge", high, true, 0, low.u16string(), true, 2},
      {"merge of a missing file", dir.path() / "None.tqb", true, kCorvelNoFile, low.u16string(), false, 2},
      // A file the open refuses leaves the bank in memory, and its name, as they were.
      {"open of a missing file", dir.path() / "None.tqb", false, kCorvelNoFile, low.u16string(), false, 2},
      {"open of a file that is no bank", dir.path() / "Note.tqb", false, kCorvelNotABank, low.u16string(), false, 2},
      {"open again", high, false, 0, high.u16string(), false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    o.hub.modified = o.hub.memoryChanged = false;
    EXPECT_EQ(o.hub.LoadFile(c.path, c.merge), c.status);
    EXPECT_EQ(o.hub.fileName, c.fileName);
    EXPECT_EQ(o.hub.modified, c.modified);
    CCorvelData* bank = o.hub.DataManager()->GetBank();
    int presets = 0;
    for (int32_t i = 0; bank && i < bank->presets->GetCount(); ++i) presets += bank->presets->GetPreset(i) != nullptr;
    EXPECT_EQ(presets, c.presets);
  }
  // The bank in memory plays, and an edit submitted on it undoes and redoes.
  EXPECT_NEAR(PlayedHz(o), 2 * SineBank::kFrequency, 1.0);
  int value = 0;
  ASSERT_TRUE(o.hub.Submit(new SetNumber(&value, 5, true), true));
  ASSERT_TRUE(o.hub.Undo());
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(o.hub.Redo());
  EXPECT_EQ(value, 5);
  // A new bank clears the history.
  ASSERT_TRUE(o.hub.NewBank());
  EXPECT_EQ(o.hub.HistorySize(), 0u);
}

// Two preset previews in a row, then the end: the channel plays what it
// played before the first, with the controller values it had then.
TEST(HubPreview, EndingAPreviewGivesTheChannelBackItsProgramAndControllers) {
  TempDir dir;
  const auto other = dir.path() / "Other.tqb";
  ASSERT_EQ(SineBank::Save(other, 2 * SineBank::kFrequency), 0);
  OfflineHub o;
  FillHub(o);
  o.hub.Midi()->inputRing.basicChannel = SineBank::kChannel;
  ASSERT_EQ(o.hub.CurrentMidiChannel(), SineBank::kChannel);
  const int number = o.hub.GetControllerNumber(0);
  ASSERT_GE(number, 0);
  ASSERT_LT(number, 120);
  o.Send(kControl, static_cast<uint8_t>(number), 100);
  o.Render(2, nullptr);
  const float before = o.hub.Midi()->channels[SineBank::kChannel].controllers[0];
  ASSERT_GT(before, 0.5f);
  const int program = o.hub.Engine()->GetChannelProgram(SineBank::kChannel);
  ASSERT_EQ(program, 0);
  ASSERT_NEAR(PlayedHz(o), SineBank::kFrequency, 0.5);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    o.hub.PreviewBankPreset(other, 0);
    EXPECT_TRUE(o.hub.PresetPreviewActive());
    EXPECT_NE(o.hub.Engine()->GetChannelProgram(SineBank::kChannel), program);
    EXPECT_NEAR(PlayedHz(o), 2 * SineBank::kFrequency, 1.0);
    o.Send(kControl, static_cast<uint8_t>(number), static_cast<uint8_t>(10 + round));
    o.Render(2, nullptr);
  }
  o.hub.EndPreview();
  EXPECT_FALSE(o.hub.PresetPreviewActive());
  EXPECT_EQ(o.hub.Engine()->GetChannelProgram(SineBank::kChannel), program);
  EXPECT_FLOAT_EQ(o.hub.Midi()->channels[SineBank::kChannel].controllers[0], before);
  EXPECT_NEAR(PlayedHz(o), SineBank::kFrequency, 0.5);
  int presets = 0;
  CCorvelData* bank = o.hub.DataManager()->GetBank();
  for (int32_t i = 0; i < bank->presets->GetCount(); ++i) presets += bank->presets->GetPreset(i) != nullptr;
  EXPECT_EQ(presets, 1);
  // A preview of a missing file changes nothing.
  o.hub.PreviewBankPreset(dir.path() / "None.tqb", 0);
  EXPECT_EQ(o.hub.Engine()->GetChannelProgram(SineBank::kChannel), program);
  o.hub.EndPreview();
}

// With a block that never ends the pause times out: every bank operation is
// refused and the bank in memory stays the one the engine plays.
TEST(HubBankFiles, ABankChangeIsRefusedWhenTheRenderCannotBePaused) {
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);
  OfflineHub o;
  ASSERT_EQ(o.hub.LoadFile(path), 0);
  CCorvelExecution* x = o.hub.Execution();
  CCorvelData* bank = o.hub.DataManager()->GetBank();
  x->SetPauseWaitSteps(3);
  ASSERT_TRUE(x->BeginBlock());
  std::filesystem::path saveTo = dir.path() / "Other.tqb";
  struct Case {
    const char* name;
    std::function<bool()> refused;
  } cases[] = {
      {"open", [&] { return o.hub.LoadFile(path) == kCorvelCancelled; }},
      {"merge", [&] { return o.hub.LoadFile(path, true) == kCorvelCancelled; }},
      {"new bank", [&] { return !o.hub.NewBank(); }},
      {"save", [&] { return !o.hub.SaveBank(&saveTo, kCorvelWriteOwnSave); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.refused());
    EXPECT_EQ(o.hub.DataManager()->GetBank(), bank);
    EXPECT_NE(x->Bank(), nullptr);
    EXPECT_FALSE(x->Paused());
    EXPECT_EQ(o.hub.fileName, path.u16string());
  }
  EXPECT_FALSE(std::filesystem::exists(saveTo));
  x->EndBlock();
  x->SetPauseWaitSteps(CCorvelExecution::kPauseWaitSteps);
  EXPECT_TRUE(o.hub.NewBank());
}

TEST(HubControllers, NumbersSamplesAndMidiFromTheInterface) {
  OfflineHub o;
  struct Case {
    int index;
    int entry;  // of the rings' controller-number table, -1 none
  } cases[] = {{0, 7}, {15, 22}, {16, 0}, {17, 1}, {22, 6}, {23, -1}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    o.hub.SetControllerNumber(c.index, 42 + c.index);
    if (c.entry < 0) {
      EXPECT_EQ(o.hub.GetControllerNumber(c.index), 1000);
      continue;
    }
    EXPECT_EQ(o.hub.GetControllerNumber(c.index), 42 + c.index);
    EXPECT_EQ(o.hub.Midi()->userRing.controllerNumbers[c.entry], 42 + c.index);
    EXPECT_EQ(o.hub.Midi()->inputRing.controllerNumbers[c.entry], 42 + c.index);
  }

  // A note-on from the interface, port past the last: queued on port 3.
  const uint32_t before = o.hub.Midi()->userRing.FreeBytes();
  o.hub.SendMidi(0x90 | (60 << 8) | (100 << 16), 7);
  EXPECT_EQ(before - o.hub.Midi()->userRing.FreeBytes(), 5u);

  // Samples no zone uses, and the bank's limit.
  FillHub(o);
  CCorvelData* bank = o.hub.DataManager()->GetBank();
  bank->samples->ReplaceAt(SineBank::MakeSine(), 4);
  std::set<int> unused;
  int64_t bytes = 0;
  o.hub.FindUnusedSamples(&unused, &bytes);
  EXPECT_EQ(unused, std::set<int>{4});
  EXPECT_EQ(bytes, 2 * 2 * SineBank::kFrames);
  EXPECT_FALSE(o.hub.WouldExceedSampleLimit(32765));
  EXPECT_TRUE(o.hub.WouldExceedSampleLimit(32766));
}

// The audition is released before every bank operation pauses the render,
// and its preview stopped; the guard alone releases nothing.
TEST(HubBankFiles, EveryBankOperationReleasesTheAuditionBeforeThePause) {
  TempDir dir;
  const auto path = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(path), 0);
  OfflineHub o;
  int released = 0, stopped = 0;
  bool pausedAtRelease = false;
  o.hub.releaseAudition = [&] {
    ++released;
    pausedAtRelease = pausedAtRelease || o.hub.Execution()->Paused();
  };
  o.hub.stopPreviewAudition = [&] { ++stopped; };
  std::filesystem::path saveTo = dir.path() / "Copy.tqb";
  struct Case {
    const char* name;
    std::function<void()> run;
    int releases;
  } cases[] = {
      {"open", [&] { EXPECT_EQ(o.hub.LoadFile(path), 0); }, 1},
      {"merge", [&] { EXPECT_EQ(o.hub.LoadFile(path, true), 0); }, 1},
      {"save", [&] { EXPECT_TRUE(o.hub.SaveBank(&saveTo, kCorvelWriteOwnSave)); }, 1},
      {"new bank", [&] { EXPECT_TRUE(o.hub.NewBank()); }, 1},
      {"guard", [&] { EngineQuiesce q(&o.hub, true); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    released = stopped = 0;
    c.run();
    EXPECT_EQ(released, c.releases);
    EXPECT_EQ(stopped, c.releases);
    EXPECT_FALSE(pausedAtRelease);
  }
}
