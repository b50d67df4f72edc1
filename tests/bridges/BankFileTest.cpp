// Opening, merging, saving and exporting banks through the memory's bridge,
// with scripted boxes and file dialogs; every written bank is opened again.
#include <fstream>
#include <iterator>

#include "commands/K7ObjectCommands.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "samples/CorvelSampleList.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/support/FileFaults.h"
#include "tests/host/HubBank.h"

namespace {
using std::filesystem::path;

std::string ReadAll(const path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int Samples(CorvelNexus* hub) {
  CCorvelData* bank = hub->DataManager()->GetBank();
  int n = 0;
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i) n += bank->samples->GetAt(i) != nullptr;
  return n;
}
int Presets(CorvelNexus* hub) {
  CCorvelData* bank = hub->DataManager()->GetBank();
  int n = 0;
  for (int32_t i = 0; i < bank->presets->GetCount(); ++i) n += bank->presets->GetAt(i) != nullptr;
  return n;
}


std::u16string SettingString(const std::u16string& name) {
  OsRegistryKey key;
  std::u16string v = u"(missing)";
  if (key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false) == kOsRegOk)
    key.GetString(name, &v);
  return v;
}

const std::u16string kUnusedHeadline = u"This bank contains unused samples.";
const std::u16string kOverwriteHeadline = u"already exists.";
}  // namespace

TEST(BankOpen, OpenReplacesTheMemoryAndMergeAddsToItAsOneUndoStep) {
  BridgeRig r;
  TempDir dir;
  const path bank = dir.path() / "Sine.tqb";
  ASSERT_EQ(SineBank::Save(bank), 0);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  ASSERT_NE(b, nullptr);

  r.files.Choose(bank);
  ASSERT_TRUE(b->OnCommand(kCmdOpen));
  ASSERT_EQ(r.files.requests.size(), 1u);
  EXPECT_EQ(r.files.requests[0].filter, QString::fromStdU16String(CorvelString(239)));
  EXPECT_TRUE(r.files.requests[0].title.isEmpty());
  EXPECT_EQ(Samples(r.hub), 1);
  EXPECT_EQ(r.hub->fileName, bank.u16string());
  EXPECT_EQ(r.doc->PathName(), bank.u16string());
  EXPECT_FALSE(r.hub->modified);
  EXPECT_EQ(r.hub->HistorySize(), 0u);
  EXPECT_EQ(SettingString(u"Bank Directory"), dir.path().u16string());
  EXPECT_TRUE(r.hints.Saw(kHintBeforeMemoryReplaced));
  EXPECT_FALSE(r.frame.suppress);
  EXPECT_GE(r.frame.historyResets, 1);
  ASSERT_FALSE(r.frame.expanded.empty());
  EXPECT_EQ(r.frame.expanded.back(), r.Instrument()->FindMemoryFolder(kTagPreset));
  ASSERT_FALSE(r.frame.progress.empty());
  EXPECT_EQ(r.frame.progress.back(), QStringLiteral("Loading Sine.tqb..."));
  // The memory's tree follows the bank.
  EXPECT_EQ(r.Instrument()->FindMemoryFolder(kTagSample)->Children().size(), 1u);

  // Merging the open bank under another spelling of its path is refused.
  EXPECT_FALSE(b->OpenPath(dir.path() / "." / "Sine.tqb", true));
  EXPECT_EQ(r.boxes.Count(u"cannot be merged"), 1);
  EXPECT_EQ(Samples(r.hub), 1);

  // Another bank merges in, marks the memory modified and undoes as one step.
  const path other = dir.path() / "Other.tqb";
  ASSERT_EQ(SineBank::Save(other, 882.0), 0);
  r.files.Choose(other);
  ASSERT_TRUE(b->OnCommand(kCmdMerge));
  EXPECT_EQ(r.files.requests.back().title, QStringLiteral("Merge Bank File"));
  EXPECT_EQ(Samples(r.hub), 2);
  EXPECT_EQ(Presets(r.hub), 2);
  EXPECT_TRUE(r.hub->modified);
  EXPECT_EQ(r.doc->PathName(), bank.u16string());
  EXPECT_EQ(r.Update(kCmdUndo).text, QStringLiteral("&Undo Merge\tCtrl+Z"));
  EXPECT_TRUE(b->OnCommand(kCmdUndo));
  EXPECT_EQ(Samples(r.hub), 1);
  EXPECT_EQ(r.Update(kCmdRedo).text, QStringLiteral("&Redo Merge\tCtrl+Y"));

  // A modified memory asks before it is replaced; Cancel keeps everything.
  r.hub->modified = true;
  r.files.Choose(other);
  EXPECT_TRUE(b->OnCommand(kCmdOpen));
  EXPECT_EQ(r.boxes.Count(u"have changed"), 1);
  EXPECT_EQ(r.hub->fileName, bank.u16string());
  // Cancel in the dialog writes no folder.
  const std::u16string folder = SettingString(u"Bank Directory");
  r.files.Cancel();
  b->OnCommand(kCmdOpen);
  EXPECT_EQ(SettingString(u"Bank Directory"), folder);
}

TEST(BankOpen, MissingAndForeignFilesAreRefusedAndTheHistoryStillEmpties) {
  BridgeRig r;
  TempDir dir;
  FillMemory(r);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  r.hub->Submit(new K7DeleteObjectCommand(r.hub, kTagPreset, 0), true);
  ASSERT_EQ(r.hub->HistorySize(), 1u);
  r.hub->modified = false;
  const std::u16string before = r.hub->fileName;

  EXPECT_FALSE(b->OpenPath(dir.path() / "none.tqb", false));
  EXPECT_EQ(r.boxes.Count(u"The file does not exist."), 1);
  EXPECT_EQ(r.hub->HistorySize(), 0u);
  EXPECT_EQ(Samples(r.hub), 1);

  const path text = dir.path() / "notes.txt";
  std::ofstream(text) << "no bank";
  EXPECT_FALSE(b->OpenPath(text, false));
  EXPECT_EQ(r.boxes.Count(u"is not a valid QVX or Tarrow bank file."), 1);
  EXPECT_EQ(Samples(r.hub), 1);
  // The document names the bank the memory holds, as before.
  EXPECT_EQ(r.doc->PathName(), r.hub->fileName);
  EXPECT_EQ(r.hub->fileName, before);

  // A bank kept in a folder of its name opens by the folder's path too.
  std::filesystem::create_directory(dir.path() / "Inner.tqb");
  ASSERT_EQ(SineBank::Save(dir.path() / "Inner.tqb" / "Inner.tqb"), 0);
  EXPECT_TRUE(b->OpenPath(dir.path() / "Inner.tqb", false));
  EXPECT_EQ(Samples(r.hub), 1);
}

TEST(BankSave, EachFormatIsWrittenByItsExtensionAndOpensAgain) {
  const struct {
    const char* typed;
    int type;  // Save As 2, Export 4
    bool documentFollows;
  } cases[] = {
      {"Out.tqb", 2, true}, {"Out.weird", 2, true}, {"OUT.K7B", 4, false}, {"Out.B7K", 4, false}, {"Out.k7b", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    BridgeRig r;
    TempDir dir;
    FillMemory(r);
    CCorvelInstrumentUiBridge* b = r.Bridge();
    const path target = dir.path() / c.typed;
    r.files.Choose(target);
    const std::u16string before = r.doc->PathName();
    ASSERT_TRUE(b->OnCommand(c.type == 4 ? kCmdExport : kCmdSaveAs));
    ASSERT_EQ(r.files.requests.size(), 1u);
    EXPECT_EQ(r.files.requests[0].defaultExt, c.type == 4 ? QStringLiteral("k7b") : QStringLiteral("tqb"));
    EXPECT_EQ(r.files.requests[0].initial.extension(), c.type == 4 ? ".k7b" : ".tqb");
    EXPECT_EQ(SettingString(u"Bank Directory"), dir.path().u16string());
    // An own-format bank saved where nothing stood goes into a folder of its name.
    const int mode = CorvelWriteModeOfPath(target);
    const path written = mode == kSaveModeOwn ? BankPathInFolder(target) : target;
    ASSERT_TRUE(std::filesystem::is_regular_file(written));
    if (c.documentFollows) {
      EXPECT_EQ(r.doc->PathName(), written.u16string());
      EXPECT_FALSE(r.hub->modified);
    } else {
      EXPECT_EQ(r.doc->PathName(), before);
    }
    // The legacy formats start with their form; the own format with its own.
    const std::string bytes = ReadAll(written);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(8, 4), mode == kSaveModeOwn ? "K8B0" : "K7B0");

    BridgeRig again;
    // A name of no bank type is a bank all the same, but only the hub opens it.
    if (mode == kSaveModeOwn && written.extension() != ".tqb")
      EXPECT_EQ(again.hub->LoadFile(written), 0);
    else
      EXPECT_TRUE(again.Bridge()->OpenPath(written, false));
    EXPECT_EQ(Samples(again.hub), 1);
    EXPECT_EQ(Presets(again.hub), 1);
  }
}

TEST(BankSave, SaveGoesToSaveAsUnlessTheBankHasAnOwnFormatFileAndAsksBeforeOverwriting) {
  BridgeRig r;
  TempDir dir;
  FillMemory(r);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  // A new bank: Save proposes Untitled.tqb.
  r.files.Cancel();
  b->OnCommand(kCmdSave);
  ASSERT_EQ(r.files.requests.size(), 1u);
  EXPECT_EQ(r.files.requests[0].initial, path("Untitled.tqb"));
  EXPECT_EQ(SettingString(u"Bank Directory"), u"(missing)");

  // An existing file: "Enter a New Name" asks again, "&Overwrite" writes.
  const path existing = dir.path() / "Taken.k7b";
  std::ofstream(existing) << "old";
  r.boxes.once = true;
  r.boxes.Answer(kOverwriteHeadline, 1206);
  r.boxes.Answer(kOverwriteHeadline, 1205);
  r.files.Choose(existing);
  r.files.Choose(existing);
  ASSERT_TRUE(b->SaveAs(path(r.hub->fileName), 4));
  EXPECT_EQ(r.files.requests.size(), 3u);
  EXPECT_EQ(r.boxes.Count(kOverwriteHeadline), 2);
  EXPECT_NE(ReadAll(existing), "old");

  // A bank with its own-format file saves in place without a dialog.
  const path bank = dir.path() / "Own";
  r.files.Choose(bank);
  ASSERT_TRUE(b->SaveAs(path(r.hub->fileName), 2));
  const size_t dialogs = r.files.requests.size();
  r.hub->modified = true;
  EXPECT_TRUE(b->Save());
  EXPECT_EQ(r.files.requests.size(), dialogs);
  EXPECT_FALSE(r.hub->modified);
  // The open bank from a legacy file goes to Save As with its name made .tqb.
  BridgeRig legacy;
  ASSERT_TRUE(legacy.Bridge()->OpenPath(existing, false));
  legacy.files.Cancel();
  EXPECT_FALSE(legacy.Bridge()->Save());
  ASSERT_EQ(legacy.files.requests.size(), 1u);
  EXPECT_EQ(legacy.files.requests[0].initial, dir.path() / "Taken.tqb");
}

TEST(BankSave, UnusedSamplesAreOfferedForDeletionAsOneUndoStep) {
  BridgeRig r;
  TempDir dir;
  FillMemory(r, true);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  // Cancel writes nothing, yet the chosen folder is remembered.
  r.files.Choose(dir.path() / "A.k7b");
  b->OnCommand(kCmdExport);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "A.k7b"));
  EXPECT_EQ(SettingString(u"Bank Directory"), dir.path().u16string());
  ASSERT_EQ(r.boxes.Count(kUnusedHeadline), 1);
  const CorvelMessageBoxRequest& asked = r.boxes.shown.back();
  EXPECT_NE(asked.text.find(u"contains 1 unused samples"), std::u16string::npos);
  EXPECT_NE(asked.text.find(u"which total  17 KB in size"), std::u16string::npos);  // 2 x 8800 bytes
  EXPECT_EQ(asked.defaultId, kIdsNo);
  EXPECT_EQ(asked.cancelId, kIdsCancel);

  // "&No" keeps the sample in the written bank.
  r.boxes.Answer(kUnusedHeadline, kIdsNo);
  ASSERT_TRUE(b->WriteBank(dir.path() / "Kept.k7b", kSaveModeLegacy));
  EXPECT_EQ(Samples(r.hub), 2);
  // "&Yes" deletes it as one step, then saves.
  r.boxes.rules.clear();
  r.boxes.Answer(kUnusedHeadline, kIdsYes);
  const size_t history = r.hub->HistorySize();
  ASSERT_TRUE(b->WriteBank(dir.path() / "Lean.k7b", kSaveModeLegacy));
  EXPECT_EQ(Samples(r.hub), 1);
  EXPECT_EQ(r.hub->HistorySize(), history + 1);
  EXPECT_EQ(r.Update(kCmdUndo).text, QStringLiteral("&Undo Delete\tCtrl+Z"));
  EXPECT_TRUE(b->OnCommand(kCmdUndo));
  EXPECT_EQ(Samples(r.hub), 2);

  BridgeRig kept, lean;
  ASSERT_TRUE(kept.Bridge()->OpenPath(dir.path() / "Kept.k7b", false));
  ASSERT_TRUE(lean.Bridge()->OpenPath(dir.path() / "Lean.k7b", false));
  EXPECT_EQ(Samples(kept.hub), 2);
  EXPECT_EQ(Samples(lean.hub), 1);
}

// A bank whose pool files' names would pass the file system's limit is
// refused before anything is written, with the longest name it may have.
TEST(BankSave, ANameTooLongForThePoolFilesIsRefusedWithTheLimit) {
  BridgeRig r;
  TempDir dir;
  FillMemory(r, true);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  const path tooLong = dir.path() / (std::string(247, 'n') + ".tqb");
  EXPECT_FALSE(b->WriteBank(tooLong, kSaveModeOwn));
  ASSERT_EQ(r.boxes.shown.size(), 1u);
  EXPECT_NE(r.boxes.shown.back().text.find(u"at most 250 bytes"), std::u16string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  r.boxes.Answer(kUnusedHeadline, kIdsNo);
  EXPECT_TRUE(b->WriteBank(dir.path() / (std::string(246, 'n') + ".tqb"), kSaveModeOwn));
}

TEST(BankSave, AFailedSaveLeavesTheOldBankAndTheDocumentAsTheyWere) {
  BridgeRig r;
  TempDir dir;
  const path bank = dir.path() / "Old.tqb";
  ASSERT_EQ(SineBank::Save(bank), 0);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  ASSERT_TRUE(b->OpenPath(bank, false));
  const std::string before = ReadAll(bank);
  const std::u16string document = r.doc->PathName();
  // A folder that does not exist takes nothing.
  EXPECT_FALSE(b->WriteBank(dir.path() / "none" / "x.k7b", kSaveModeLegacy));
  EXPECT_EQ(r.boxes.Count(u"The file could not be saved."), 1);
  EXPECT_EQ(r.doc->PathName(), document);
  // A folder that takes no new file: the save fails and the old bank stays whole.
  {
    EngineQuiesce change(r.hub, true);
    r.hub->DataManager()->GetBank()->samples->ReplaceAt(SineBank::MakeSine(882.0), 4);
    change.Reattach(true);
  }
  r.hub->modified = true;
  r.boxes.Answer(kUnusedHeadline, kIdsNo);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool locked = !std::ofstream(dir.path() / "probe");
  if (locked) {
    EXPECT_FALSE(b->Save());
    EXPECT_EQ(ReadAll(bank), before);
    EXPECT_EQ(r.doc->PathName(), document);
    EXPECT_TRUE(r.hub->modified);
    EXPECT_EQ(r.boxes.Count(u"The file could not be saved."), 2);
  }
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  // The memory's samples still read after the failure; saving again works.
  EXPECT_TRUE(b->Save());
  BridgeRig again;
  ASSERT_TRUE(again.Bridge()->OpenPath(bank, false));
  EXPECT_EQ(Samples(again.hub), 2);
}

// A save the disk refuses says why in the message and leaves none of the
// folders it made (the bank's folder, its SamplePool folder); once the disk
// takes the files again the same save works.
TEST(BankSave, AFailedSaveSaysWhyAndLeavesNothingItMade) {
  struct Case {
    OsFileOp op;
    const char* onPath;  // empty: the op's first time
    int error;
    std::u16string cause;
  };
  const Case cases[] = {
      {OsFileOp::kWrite, "", ENOSPC, u"There is not enough room on the disk."},
      {OsFileOp::kOpen, ".kbt", EACCES, u"You do not have permission to write to this folder."},
      {OsFileOp::kSync, "", EROFS, u"The disk is read-only."},
      {OsFileOp::kRename, "", EIO, u"The system reported: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    BridgeRig r;
    TempDir dir;
    FillMemory(r, true);
    r.boxes.Answer(kUnusedHeadline, kIdsNo);
    CCorvelInstrumentUiBridge* b = r.Bridge();
    const std::u16string document = r.doc->PathName();
    auto failingSave = [&](const path& target) {
      SeamScope seam;
      Seam::error = c.error;
      if (*c.onPath)
        Seam::FailOn(c.op, c.onPath);
      else
        Seam::FailNthOf(c.op, 1);
      return b->WriteBank(target, kSaveModeOwn);
    };
    EXPECT_FALSE(failingSave(dir.path() / "Fresh.tqb"));
    ASSERT_EQ(r.boxes.Count(u"The file could not be saved."), 1);
    const std::u16string& text = r.boxes.shown.back().text;
    EXPECT_NE(text.find(u"An error occurred while saving"), std::u16string::npos);
    EXPECT_NE(text.find(c.cause), std::u16string::npos) << std::string(text.begin(), text.end());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(r.doc->PathName(), document);
    // Into a folder that holds a bank already: its files stay, no pool folder is left.
    const path existing = dir.path() / "Old";
    std::filesystem::create_directory(existing);
    { std::ofstream(existing / "Old.tqb") << "kept"; }
    EXPECT_FALSE(failingSave(existing / "Other.tqb"));
    EXPECT_EQ(r.boxes.Count(c.cause), 2);
    EXPECT_FALSE(std::filesystem::exists(existing / "SamplePool"));
    EXPECT_FALSE(std::filesystem::exists(existing / "Other.tqb"));
    EXPECT_EQ(ReadAll(existing / "Old.tqb"), "kept");
    EXPECT_TRUE(b->WriteBank(dir.path() / "Fresh.tqb", kSaveModeOwn));
    BridgeRig again;
    EXPECT_TRUE(again.Bridge()->OpenPath(path(r.doc->PathName()), false));
  }
}

TEST(BankSave, TheRomExportNeedsItsRegisteredSetAndLeavesTheDocumentOnFailure) {
  EXPECT_EQ(CorvelWriteModeOfPath("x/{01234567-89AB-CDEF-0123-456789ABCDEF}.reg"), kSaveModeRom);
  EXPECT_EQ(CorvelWriteModeOfPath("x/{01234567-89AB-CDEF-0123-456789ABCDEF}.REG"), kSaveModeRom);
  EXPECT_EQ(CorvelWriteModeOfPath("x/01234567-89AB-CDEF-0123-456789ABCDEF.reg"), kSaveModeOwn);
  EXPECT_EQ(CorvelWriteModeOfPath("x/{nonsense}.reg"), kSaveModeOwn);
  EXPECT_EQ(CorvelWriteModeOfPath("x/a.k7b.tqb"), kSaveModeOwn);
  BridgeRig r;
  TempDir dir;
  FillMemory(r);
  const std::u16string document = r.doc->PathName();
  r.files.Choose(dir.path() / "{01234567-89AB-CDEF-0123-456789ABCDEF}.reg");
  EXPECT_TRUE(r.Bridge()->OnCommand(kCmdSaveAs));
  EXPECT_EQ(r.boxes.Count(u"The file could not be saved."), 1);
  EXPECT_EQ(r.doc->PathName(), document);
}

TEST(BankSave, SamplesStreamingFromTheOldFileReadTheNewOneAfterSaveAs) {
  BridgeRig r;
  TempDir dir;
  const path old = dir.path() / "Old.tqb";
  ASSERT_EQ(SineBank::Save(old), 0);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  ASSERT_TRUE(b->OpenPath(old, false));
  // Saved elsewhere, the old file and its pool go; the memory's samples read
  // the new file, so a second save in place writes whole frames.
  r.files.Choose(dir.path() / "New.tqb");
  ASSERT_TRUE(b->OnCommand(kCmdSaveAs));
  const path saved = path(r.hub->fileName);
  ASSERT_NE(saved, old);
  std::filesystem::remove(old);
  std::filesystem::remove_all(dir.path() / "SamplePool");
  r.hub->modified = true;
  ASSERT_TRUE(b->Save());
  CCorvelDataManager check(false, 64, 22050, nullptr);
  ASSERT_EQ(check.OpenBank(new CCorvelPCFile(saved), nullptr), 0);
  std::unique_ptr<CCorvelSample> sine(SineBank::MakeSine());
  CCorvelSample* back = check.GetBank()->samples->GetSample(1);
  ASSERT_NE(back, nullptr);
  for (int f : {0, 25, 1000, SineBank::kFrames - 1})
    for (int c = 0; c < 2; ++c) EXPECT_EQ(back->GetShortFrame(c, f), sine->GetShortFrame(c, f)) << f;
}
