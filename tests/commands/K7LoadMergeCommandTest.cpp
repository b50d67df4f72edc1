#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/K7LoadMergeCommands.h"
#include "commands/framework/CommandProcessor.h"
#include "host/HubBank.h"
#include "librarian/CvDIOImageDevice.h"
#include "librarian/CvFSK6Volume.h"
#include "librarian/LegacyImage.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelPCFile.h"
#include "support/TestDirs.h"
#include "tests/commands/K7Fixture.h"

namespace {
std::vector<std::pair<int, std::u16string>> gMessages;
void Sink(int id, const std::vector<std::u16string>& args) { gMessages.emplace_back(id, args.empty() ? u"" : args[0]); }

// A bank of `presets` presets (from 0) and `samples` sine samples (from 1).
void FillBank(CCorvelData& bank, int presets, int samples) {
  for (int p = 0; p < presets; ++p) bank.presets->ReplaceAt(new CCorvelPreset(), p);
  for (int s = 1; s <= samples; ++s) bank.samples->ReplaceAt(SineBank::MakeSine(), s);
}

std::filesystem::path SaveBank(const std::filesystem::path& path, int presets, int samples) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  FillBank(*manager.GetBank(), presets, samples);
  EXPECT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  return path;
}

int Count(const CCorvelList* list) { return list->CountPresent(); }

class LoadMerge : public K7Fixture {
 protected:
  void SetUp() override {
    K7Fixture::SetUp();
    gMessages.clear();
    K7SetLoadMessageSink(&Sink);
  }
  void TearDown() override {
    K7SetLoadMessageSink(nullptr);
    K7Fixture::TearDown();
  }
  K7LoadFileObjectsCommand* Merge(const std::filesystem::path& path, bool assign = false) {
    auto* c = new K7LoadFileObjectsCommand(nullptr, true, assign);
    c->path = path.u16string();
    return c;
  }
  TempDir dir;
};
}  // namespace

TEST_F(LoadMerge, AMergeRecordsWhatItAddedAndItsUndoRemovesExactlyThat) {
  const auto path = SaveBank(dir.path() / "two.tqb", 2, 1);
  CCorvelData& bank = link.Bank();
  CCorvelPreset* kept = Preset(1);
  CommandProcessor p;
  auto* merge = Merge(path);
  ASSERT_TRUE(p.Submit(merge, true));
  EXPECT_EQ(p.HistorySize(), 1u);
  EXPECT_EQ(merge->AddedPresets().size(), 2u);
  ASSERT_EQ(merge->AddedSamples().size(), 1u);
  EXPECT_EQ(Count(bank.presets), 5);
  EXPECT_EQ(Count(bank.samples), 3);
  for (uint16_t at : merge->AddedPresets()) EXPECT_GE(at, 3);  // into free positions
  EXPECT_EQ(merge->doChange.address.type, kTagNone);
  EXPECT_EQ(merge->SavedProgram(), K7LoadMergeCommand::kNoProgram);
  CCorvelSample* added = bank.samples->GetSample(merge->AddedSamples().front());

  link.calls.clear();
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(link.Calls(), "silence");
  EXPECT_EQ(link.progress.runs, 0);  // one sample: no progress window
  EXPECT_EQ(Count(bank.presets), 3);
  EXPECT_EQ(Count(bank.samples), 2);
  EXPECT_EQ(Preset(1), kept);
  EXPECT_GE(bank.detachedSamples->IndexOf(added), 0);

  ASSERT_TRUE(p.Redo());  // the file is read again
  EXPECT_EQ(Count(bank.presets), 5);
  EXPECT_EQ(Count(bank.samples), 3);
  EXPECT_TRUE(gMessages.empty());
}

TEST_F(LoadMerge, UndoingManySamplesShowsProgressOverEveryAddedObject) {
  const auto path = SaveBank(dir.path() / "three.tqb", 1, 3);
  K7LoadFileObjectsCommand* merge = Merge(path);
  ASSERT_TRUE(merge->Do());
  ASSERT_EQ(merge->AddedSamples().size(), 3u);
  ASSERT_TRUE(merge->Undo());
  EXPECT_EQ(link.progress.runs, 1);
  EXPECT_EQ(link.progress.range, 4);
  EXPECT_EQ(link.progress.steps, 4);
  EXPECT_EQ(link.progress.ends, 1);
  delete merge;
}

TEST_F(LoadMerge, AnAssigningMergeOfOnePresetPutsItOnTheChannelAndUndoPutsTheOldBack) {
  struct Case {
    const char* what;
    int presets;
    bool assign;
    bool assigned;
    int32_t before = 200;
  } cases[] = {
      {"one preset, assigning", 1, true, true},
      {"two presets change no channel", 2, true, false},
      {"one preset, not assigning", 1, false, false},
      // Undo must not leave the channel on the removed preset's number.
      {"a channel that played no preset gets none back", 1, true, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.program = c.before;
    const auto path = SaveBank(dir.path() / (std::to_string(c.presets) + ".tqb"), c.presets, 0);
    std::unique_ptr<K7LoadFileObjectsCommand> merge(Merge(path, c.assign));
    link.calls.clear();
    ASSERT_TRUE(merge->Do());
    const std::string put = "channel 3 preset " + std::to_string(merge->AddedPresets().front());
    EXPECT_EQ(link.Calls(), c.assigned ? "merge; " + put : "merge");
    EXPECT_EQ(merge->SavedProgram(), c.assigned ? static_cast<uint16_t>(c.before) : K7LoadMergeCommand::kNoProgram);
    link.calls.clear();
    ASSERT_TRUE(merge->Undo());
    EXPECT_EQ(link.Calls(), c.assigned ? "silence; channel 3 preset " + std::to_string(c.before) : "silence");
  }
}

TEST_F(LoadMerge, AFailedMergeTakesOutWhatItAddedWhateverTheStatus) {
  const auto path = SaveBank(dir.path() / "two.tqb", 2, 2);
  CCorvelData& bank = link.Bank();
  for (int32_t status : {kCorvelNoMemory, kCorvelCancelled, kCorvelCannotOpen}) {
    SCOPED_TRACE(status);
    link.scriptedStatus = status;  // the objects are read, then the status says it failed
    CommandProcessor p;
    auto* merge = Merge(path);
    EXPECT_FALSE(p.Submit(merge, true));
    EXPECT_EQ(p.HistorySize(), 0u);
    EXPECT_EQ(Count(bank.presets), 3);
    EXPECT_EQ(Count(bank.samples), 2);
  }
  EXPECT_EQ(link.Calls().find("new bank"), std::string::npos);  // a merge never empties the bank
}

TEST_F(LoadMerge, LoadStatusesGiveTheirMessagesAndResults) {
  struct Case {
    const char* what;
    bool merge;
    int32_t status;
    bool result;
    int message;  // 0 none
    bool emptied;
  } cases[] = {
      {"load ok", false, kCorvelOk, true, 0, false},
      {"load with missing sample links", false, kCorvelWarnings, true, kMsgSampleLinksMissing, false},
      {"load out of memory", false, kCorvelNoMemory, false, kMsgNotEnoughMemory, true},
      {"load cancelled", false, kCorvelCancelled, false, 0, true},
      {"load of a bad file", false, kCorvelCannotOpen, false, kMsgCannotOpen, false},
      {"merge out of memory", true, kCorvelNoMemory, false, kMsgNotEnoughMemory, false},
      {"merge with missing sample links", true, kCorvelWarnings, true, kMsgSampleLinksMissing, false},
  };
  const auto path = SaveBank(dir.path() / "one.tqb", 1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gMessages.clear();
    link.calls.clear();
    link.scriptedStatus = c.status;
    K7LoadFileObjectsCommand cmd(nullptr, c.merge, false);
    cmd.path = path.u16string();
    EXPECT_EQ(cmd.Do(), c.result);
    if (c.message) {
      ASSERT_EQ(gMessages.size(), 1u);
      EXPECT_EQ(gMessages[0].first, c.message);
    } else {
      EXPECT_TRUE(gMessages.empty());
    }
    EXPECT_EQ(link.Calls().find("new bank") != std::string::npos, c.emptied);
  }
}

TEST_F(LoadMerge, ALoadReplacesTheBankAndIsNeitherRecordedNorUndone) {
  const auto path = SaveBank(dir.path() / "one.tqb", 1, 1);
  CommandProcessor p;
  auto* load = new K7LoadFileObjectsCommand(nullptr, false, false);
  load->path = path.u16string();
  EXPECT_FALSE(load->undoable);
  EXPECT_FALSE(load->modifiesDocument);
  ASSERT_TRUE(p.Submit(load, true));
  EXPECT_EQ(p.HistorySize(), 0u);
  EXPECT_EQ(Count(link.Bank().presets), 1);
  EXPECT_EQ(Count(link.Bank().samples), 1);
  K7LoadFileObjectsCommand again(nullptr, false, false);
  EXPECT_FALSE(again.Undo());
}

TEST_F(LoadMerge, MessagesEscapeNamesForRichText) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"C:\\Banks\\a.tqb", u"C:\\\\Banks\\\\a.tqb"},
      {u"{\\rtf1 x}", u"\\{\\\\rtf1 x\\}"},
      {u"plain", u"plain"},
      // Rich text is 8-bit: other characters go as signed 16-bit code units.
      {u"\u00e9\u4e2d\uffff", u"\\u233?\\u20013?\\u-1?"},
  };
  for (const Case& c : cases) EXPECT_EQ(K7EscapeRichText(c.in), c.out);
  K7LoadFileObjectsCommand cmd(nullptr, true, false);
  cmd.path = (dir.path() / "no{such}.tqb").u16string();
  EXPECT_FALSE(cmd.Do());
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].first, kMsgCannotOpen);
  EXPECT_NE(gMessages[0].second.find(u"no\\{such\\}.tqb"), std::u16string::npos);
}

namespace {
std::vector<uint8_t> LegacyBankBytes(int presets, int samples) {
  CCorvelData bank;
  FillBank(bank, presets, samples);
  CCorvelMemoryStream out(new CCorvelPtrHandle(uint32_t{0}, uint32_t{256}), true);
  EXPECT_TRUE(bank.Write(&out, kCorvelWriteLegacy, 0, nullptr, false, nullptr));
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}
}  // namespace

TEST_F(LoadMerge, ABankOnALegacyImageMergesAndTheMergeIsUndone) {
  using namespace legacy_test;
  Folder f{"BANKS", {}};
  f.files.push_back({"OTHER", Pattern(5000, 9)});
  f.files.push_back({"PIANO:1", LegacyBankBytes(2, 1), "K7B0", 0x21, {7, 3, 4, 11}});  // fragmented
  Build({f}).Save(dir.path() / "cd.iso");
  auto device = OpenLegacyImage(dir.path() / "cd.iso");
  ASSERT_TRUE(device);

  CCorvelData& bank = link.Bank();
  CommandProcessor p;
  auto* merge = new K7LoadCdObjectsCommand(nullptr, true, false);
  merge->device = device;
  merge->folderName = u"BANKS";
  merge->bankName = u"PIANO:1";
  ASSERT_TRUE(p.Submit(merge, true));
  ASSERT_EQ(link.loadedNames.size(), 1u);
  EXPECT_EQ(link.loadedNames[0], u"PIANO-1");
  EXPECT_EQ(merge->AddedPresets().size(), 2u);
  EXPECT_EQ(merge->AddedSamples().size(), 1u);
  EXPECT_EQ(Count(bank.presets), 5);
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(Count(bank.presets), 3);
  EXPECT_EQ(Count(bank.samples), 2);
  ASSERT_TRUE(p.Redo());  // read from the volume again
  EXPECT_EQ(Count(bank.presets), 5);

  struct Missing {
    const char* what;
    const char16_t* folder;
    const char16_t* name;
  } missing[] = {{"no such bank", u"BANKS", u"ORGAN"}, {"no such folder", u"SOUNDS", u"PIANO:1"}};
  for (const Missing& m : missing) {
    SCOPED_TRACE(m.what);
    gMessages.clear();
    K7LoadCdObjectsCommand cmd(nullptr, true, false);
    cmd.device = device;
    cmd.folderName = m.folder;
    cmd.bankName = m.name;
    EXPECT_FALSE(cmd.Do());
    EXPECT_TRUE(gMessages.empty());  // no message for a bank the volume lacks
  }
  K7LoadCdObjectsCommand noDevice(nullptr, true, false);
  EXPECT_FALSE(noDevice.Do());
  CleanupLegacyVolumes();
}

TEST(LoadMergeNames, DisplayNamesReplaceTheNineCharacters) {
  EXPECT_EQ(K7LoadCdObjectsCommand::DisplayName(u"A\\B:C/D*E?F|G\"H<I>J"), u"A-B-C-D-E-F-G-H-I-J");
  EXPECT_EQ(K7LoadCdObjectsCommand::DisplayName(u"Piano 1"), u"Piano 1");
}
