// The memory bridge's command table: (state, command) -> enabled, checked,
// caption; undo and redo captions after real edits; the MIDI modes; Go to view.
#include "commands/K7ObjectCommands.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "samples/CorvelSampleList.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/host/HubBank.h"

namespace {

// A bridge of a node of the kind, for the selection.
class KindNode final : public CorvelNode {
 public:
  KindNode(CorvelNode* parent, int kind) : CorvelNode(parent, kTagNone, 0), kind_(kind) {}
  int GetKind() const override { return kind_; }

 private:
  int kind_;
};
}  // namespace

TEST(CommandTable, EnableCheckAndCaptionFollowTheState) {
  BridgeRig r;
  FillMemory(r);
  CorvelMemoryFolderNode* samples = r.Instrument()->FindMemoryFolder(kTagSample);
  CorvelMemoryFolderNode* presets = r.Instrument()->FindMemoryFolder(kTagPreset);
  CCorvelUiBridge* sampleUi = r.map.Find(samples->Children().front());
  CCorvelUiBridge* presetUi = r.map.Find(presets->Children().front());
  ASSERT_TRUE(sampleUi && presetUi);

  using Setup = std::function<void()>;
  auto none = [] {};
  auto selectSample = [&] { r.frame.selection = {sampleUi}; };
  auto selectPreset = [&] { r.frame.selection = {presetUi}; };
  auto selectTwo = [&] { r.frame.selection = {sampleUi, presetUi}; };
  auto romBank = [&] { r.hub->DataManager()->GetBank()->romBank = 1; };
  auto auditioning = [&] {
    selectSample();
    r.hub->Execution()->SetAuditionActive(true);
  };
  auto polyMode = [&] { r.hub->Midi()->inputRing.channelMode = r.hub->Midi()->userRing.channelMode = 1; };
  const struct {
    const char* state;
    Setup setup;
    int id;
    bool enabled;
    std::optional<bool> checked;
    const char* caption;  // null: the item keeps its caption
  } cases[] = {
      {"fresh", none, kCmdSave, true, {}, nullptr},
      {"fresh", none, kCmdSaveAs, true, {}, nullptr},
      {"fresh", none, kCmdExport, true, {}, nullptr},
      {"rom bank", romBank, kCmdSave, false, {}, nullptr},
      {"rom bank", romBank, kCmdExport, false, {}, nullptr},
      {"rom bank", romBank, kCmdSaveAs, true, {}, nullptr},
      {"fresh", none, kCmdUndo, false, {}, "&Undo \tCtrl+Z"},
      {"fresh", none, kCmdRedo, false, {}, "&Redo \tCtrl+Y"},
      {"fresh", none, kCmdImportSamples, true, {}, nullptr},
      {"fresh", none, kCmdAcquireSamples, true, {}, nullptr},
      {"fresh", none, kCmdAcquireSelectedFile, false, {}, nullptr},
      {"one sample", selectSample, kCmdAcquireSelectedFile, true, {}, nullptr},
      {"two", selectTwo, kCmdAcquireSelectedFile, false, {}, nullptr},
      {"fresh", none, kCmdPlayFromStart, false, {}, nullptr},
      {"one preset", selectPreset, kCmdPlayFromStart, false, {}, nullptr},
      {"one sample", selectSample, kCmdPlayFromStart, true, {}, nullptr},
      {"auditioning", auditioning, kCmdPlayFromStart, false, {}, nullptr},
      {"auditioning", auditioning, kCmdStop, true, {}, nullptr},
      {"fresh", none, kCmdStop, false, {}, nullptr},
      {"one sample", selectSample, kCmdAuditionMemorySample, true, {}, "&Audition"},
      {"auditioning", auditioning, kCmdAuditionMemorySample, true, {}, "&Stop Audition"},
      {"two", selectTwo, kCmdAuditionSample, false, {}, "&Audition"},
      {"one sample", selectSample, kCmdAuditionAudioFile, false, {}, "&Audition"},
      {"one preset", selectPreset, kCmdAuditionOnCurrentChannel, true, {}, "&Audition on Current Channel"},
      {"fresh", none, kCmdMultiMode, true, true, nullptr},
      {"fresh", none, kCmdPolyMode, true, false, nullptr},
      {"poly", polyMode, kCmdPolyMode, true, true, nullptr},
      {"poly", polyMode, kCmdMultiMode, true, false, nullptr},
      {"poly", polyMode, kCmdOmniMode, true, false, nullptr},
      {"fresh", none, kCmdChannelPane, true, {}, "Ch. 1"},
      {"fresh", none, kCmdNew, true, {}, nullptr},
      {"fresh", none, kCmdPreferences, true, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.id));
    r.frame.selection.clear();
    r.hub->DataManager()->GetBank()->romBank = 0;
    r.hub->Execution()->SetAuditionActive(false);
    r.hub->Midi()->inputRing.channelMode = r.hub->Midi()->userRing.channelMode = 0;
    c.setup();
    const CorvelCommandUpdate u = r.Update(c.id);
    EXPECT_EQ(u.enabled, c.enabled);
    EXPECT_EQ(u.checked, c.checked);
    if (c.checked) EXPECT_TRUE(u.radio);
    if (c.caption)
      EXPECT_EQ(u.text, QString::fromUtf8(c.caption));
    else
      EXPECT_FALSE(u.text.has_value());
  }
  r.hub->Execution()->SetAuditionActive(false);
  r.hub->DataManager()->GetBank()->romBank = 0;
}

TEST(CommandTable, TheSampleLimitGraysImportsAndAcquires) {
  BridgeRig r;
  FillMemory(r);
  {
    EngineQuiesce change(r.hub, true);
    CCorvelList* list = r.hub->DataManager()->GetBank()->samples;
    // Empty samples are enough to fill the slots.
    for (int i = 2; i < CCorvelInstrumentUiBridge::kSampleLimit; ++i) list->ReplaceAt(new CCorvelSample(), i);
    change.Reattach(true);
  }
  ASSERT_EQ(r.Bridge()->SampleCount(), CCorvelInstrumentUiBridge::kSampleLimit - 1);
  auto* file = new KindNode(r.root.get(), kNodeSystemAudioFile);
  file->Attach();
  CCorvelUiBridge* fileUi = r.map.Find(file);
  ASSERT_NE(fileUi, nullptr);
  r.frame.selection = {fileUi};
  EXPECT_TRUE(r.Update(kCmdImportSamples).enabled);
  EXPECT_TRUE(r.Update(kCmdImportSelectedFiles).enabled);
  r.frame.selection = {fileUi, fileUi};
  EXPECT_FALSE(r.Update(kCmdImportSelectedFiles).enabled);
  {
    EngineQuiesce change(r.hub, true);
    r.hub->DataManager()->GetBank()->samples->ReplaceAt(new CCorvelSample(), 0);
    change.Reattach(true);
  }
  r.frame.selection = {fileUi};
  EXPECT_FALSE(r.Update(kCmdImportSamples).enabled);
  EXPECT_FALSE(r.Update(kCmdAcquireSamples).enabled);
  EXPECT_FALSE(r.Update(kCmdAcquireSelectedFile).enabled);
  EXPECT_FALSE(r.Update(kCmdImportSelectedFiles).enabled);
  r.frame.selection.clear();
  CorvelNode::Delete(file);
}

TEST(CommandTable, UndoAndRedoCaptionsFollowRealEdits) {
  BridgeRig r;
  FillMemory(r);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  ASSERT_TRUE(r.hub->Submit(new K7DeleteObjectCommand(r.hub, kTagPreset, 0), true));
  EXPECT_TRUE(r.Update(kCmdUndo).enabled);
  EXPECT_EQ(r.Update(kCmdUndo).text, QStringLiteral("&Undo Delete\tCtrl+Z"));
  EXPECT_FALSE(r.Update(kCmdRedo).enabled);
  EXPECT_TRUE(b->OnCommand(kCmdUndo));
  EXPECT_NE(r.hub->DataManager()->GetBank()->presets->GetAt(0), nullptr);
  EXPECT_EQ(r.frame.progress.back(), QStringLiteral("Undoing Delete..."));
  EXPECT_EQ(r.frame.progressOn, (std::vector<bool>{true, false}));
  EXPECT_FALSE(r.Update(kCmdUndo).enabled);
  EXPECT_EQ(r.Update(kCmdUndo).text, QStringLiteral("&Undo \tCtrl+Z"));
  EXPECT_TRUE(r.Update(kCmdRedo).enabled);
  EXPECT_EQ(r.Update(kCmdRedo).text, QStringLiteral("&Redo Delete\tCtrl+Y"));
  EXPECT_TRUE(b->OnCommand(kCmdRedo));
  EXPECT_EQ(r.hub->DataManager()->GetBank()->presets->GetAt(0), nullptr);
  EXPECT_FALSE(r.Update(kCmdRedo).enabled);
  // A command that cannot be undone keeps its label in a grayed item.
  ASSERT_TRUE(r.hub->Submit(new K7DeleteObjectCommand(r.hub, kTagSample, 1), true));
  r.hub->PeekUndo()->undoable = false;
  EXPECT_FALSE(r.Update(kCmdUndo).enabled);
  EXPECT_EQ(r.Update(kCmdUndo).text, QStringLiteral("&Undo Delete\tCtrl+Z"));
  b->OnCommand(kCmdUndo);
  EXPECT_EQ(r.hub->DataManager()->GetBank()->samples->GetAt(1), nullptr);
  EXPECT_EQ(r.frame.progressOn.size(), 4u);  // nothing ran for the grayed Undo
}

TEST(CommandTable, MidiModesResetTheChannelsOnlyWhenTheModeChanges) {
  BridgeRig r;
  FillMemory(r);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  r.hints.hints.clear();
  EXPECT_TRUE(b->OnCommand(kCmdMultiMode));
  EXPECT_EQ(r.hub->Midi()->inputRing.channelMode, 0);
  EXPECT_TRUE(r.hints.Saw(kHintSettingsChanged));
  EXPECT_TRUE(b->OnCommand(kCmdOmniMode));
  EXPECT_EQ(r.hub->Midi()->inputRing.channelMode, 2);
  EXPECT_EQ(r.hub->Midi()->userRing.channelMode, 2);
  EXPECT_FALSE(r.hub->Execution()->Paused());
  EXPECT_TRUE(r.Update(kCmdOmniMode).checked.value_or(false));
}

TEST(CommandTable, GoToViewShowsThePresetOfTheCurrentChannel) {
  BridgeRig r;
  FillMemory(r);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  r.hub->Midi()->inputRing.basicChannel = SineBank::kChannel;
  r.hub->SetChannelPreset(0, SineBank::kChannel, false);
  EXPECT_EQ(r.Update(kCmdChannelPane).text, QStringLiteral("Ch. 3"));
  ASSERT_TRUE(r.Update(kCmdGoToVoiceZones).enabled);
  EXPECT_TRUE(b->OnCommand(kCmdGoToVoiceZones));
  ASSERT_NE(r.frame.selected, nullptr);
  EXPECT_EQ(r.frame.selected->Node()->GetKind(), kNodePresetVoiceZones);
  EXPECT_TRUE(b->OnCommand(kCmdGoToPresetGlobals));
  EXPECT_EQ(r.frame.selected->Node()->GetKind(), kNodeMemoryPreset);
  // A channel without a preset: all four gray.
  r.hub->SetChannelPreset(-1, SineBank::kChannel, false);
  for (int id : {kCmdGoToPresetGlobals, kCmdGoToVoiceZones, kCmdGoToLinks, kCmdGoToVoiceProcessing})
    EXPECT_FALSE(r.Update(id).enabled) << id;
  // The multisetup's export needs a channel with a preset.
  EXPECT_FALSE(r.Update(kCmdExportMultisetupBank).enabled);
  r.hub->SetChannelPreset(0, 40, false);
  EXPECT_TRUE(r.Update(kCmdExportMultisetupBank).enabled);
  r.hub->Midi()->inputRing.basicChannel = 63;
  EXPECT_EQ(r.Update(kCmdChannelPane).text, QStringLiteral("Ch. 64"));
}

TEST(CommandTable, NewAsksAboutChangesAndEmptiesTheMemory) {
  BridgeRig r;
  FillMemory(r);
  CCorvelInstrumentUiBridge* b = r.Bridge();
  r.hub->modified = true;
  EXPECT_TRUE(b->OnCommand(kCmdNew));  // Cancel to the question
  EXPECT_EQ(r.boxes.Count(u"have changed"), 1);
  EXPECT_NE(r.hub->DataManager()->GetBank()->samples->GetAt(1), nullptr);
  r.boxes.Answer(u"have changed", kIdsNo);
  EXPECT_TRUE(b->OnCommand(kCmdNew));
  EXPECT_EQ(r.hub->DataManager()->GetBank()->samples->GetAt(1), nullptr);
  EXPECT_TRUE(r.Instrument()->FindMemoryFolder(kTagSample)->Children().empty());
  EXPECT_EQ(r.doc->PathName(), r.hub->fileName);
  EXPECT_FALSE(r.frame.suppress);
  // A listing that cannot be written says so, after its dialog.
  const size_t shown = r.boxes.shown.size();
  r.files.Choose("no-such-folder-here/Listing.txt");
  EXPECT_TRUE(b->OnCommand(kCmdSaveTextListing));
  ASSERT_EQ(r.files.requests.size(), 1u);
  EXPECT_EQ(r.files.requests[0].initial, std::filesystem::path("Untitled.txt"));
  EXPECT_TRUE(r.files.requests[0].confirmOverwrite);
  ASSERT_EQ(r.boxes.shown.size(), shown + 1);
  EXPECT_NE(r.boxes.shown.back().text.find(u"could not be opened"), std::u16string::npos);
}

TEST(CommandTable, ImportSamplesRemembersTheFolderOfWhatWasChosen) {
  BridgeRig r;
  TempDir dir;
  CCorvelInstrumentUiBridge* b = r.Bridge();
  auto folder = [] {
    OsRegistryKey key;
    std::u16string v = u"(missing)";
    if (key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false) == kOsRegOk)
      key.GetString(u"Import Directory", &v);
    return v;
  };
  r.files.Cancel();
  EXPECT_TRUE(b->OnCommand(kCmdImportSamples));
  ASSERT_EQ(r.files.requests.size(), 1u);
  EXPECT_TRUE(r.files.requests[0].multiple);
  EXPECT_EQ(r.files.requests[0].previewHub, r.hub);
  EXPECT_EQ(r.files.requests[0].title, QStringLiteral("Import Samples"));
  EXPECT_EQ(folder(), u"(missing)");
  r.files.answers.push_back({dir.path() / "a" / "one.wav"});
  b->OnCommand(kCmdImportSamples);
  EXPECT_EQ(folder(), (dir.path() / "a").u16string());
  EXPECT_EQ(r.files.requests.back().initial, std::filesystem::path());
  r.files.answers.push_back({dir.path() / "b" / "one.wav", dir.path() / "b" / "two.aif"});
  b->OnCommand(kCmdImportSamples);
  EXPECT_EQ(folder(), (dir.path() / "b").u16string());
  EXPECT_EQ(r.files.requests.back().initial, dir.path() / "a");
}
