#include <gtest/gtest.h>

#include <set>

#include "commands/K7ParameterCommands.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "tests/browser/MemoryRig.h"

namespace {
std::vector<int> Kinds(const CorvelNode& n) {
  std::vector<int> out;
  for (const CorvelNode* c : n.Children()) out.push_back(c->GetKind());
  return out;
}
}  // namespace

TEST(MemoryNodes, TheStartUpBuildsTheWholeMemorySubtreeAndSubscribesItToTheHub) {
  MemoryRig rig({{0, u"Piano   "}, {4, u"Strings"}}, {{1, u"Kick"}}, {{0, u"Live"}});
  ASSERT_NE(rig.bank, nullptr);
  CorvelInstrumentNode* instrument = rig.Instrument();
  ASSERT_NE(instrument, nullptr);
  EXPECT_EQ(rig.hub.outerSubscriber, instrument);
  // The memory comes first, the Desktop after it, then the Library.
  const std::vector<int> top = Kinds(*rig.root);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0], kNodeInstrument);
  EXPECT_EQ(top[1], kNodeDesktop);
  EXPECT_EQ(top[2], kNodeLibrary);
  const CorvelNode* desktop = rig.root->Children()[1];
  EXPECT_TRUE(desktop->HasFlag(kNodeFileSystem | kNodeAutoPopulate));
  EXPECT_FALSE(desktop->HasFlag(kNodeRenamable));
  EXPECT_TRUE(desktop->HasFlag(kNodePopulated));
  // The Library waits until it is first expanded.
  EXPECT_EQ(rig.root->Children().back()->Flags(), 0x1014u);
  EXPECT_EQ(Kinds(*instrument), (std::vector<int>{kNodeMemoryPresets, kNodeMemorySamples, kNodeMemoryMultisetups}));
  EXPECT_EQ(instrument->Flags(), 0x70u);
  for (CorvelNode* folder : instrument->Children()) {
    EXPECT_EQ(folder->Flags(), 0x80870u);
    EXPECT_EQ(folder->MaxNameLength(), 260u);
  }
  rig.ExpectMirrors();
  EXPECT_EQ(MemoryRig::Shown(rig.Folder(kTagPreset)), (MemoryRig::Objects{{0, u"Piano"}, {4, u"Strings"}}));

  CorvelMemoryObjectNode* preset = rig.Object(kTagPreset, 4);
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->Flags(), 0x80273u);  // populated with the other auto-populated kinds
  EXPECT_EQ(preset->MaxNameLength(), 31u);
  EXPECT_EQ(Kinds(*preset),
            (std::vector<int>{kNodePresetVoiceZones, kNodePresetLinks, kNodePresetVoiceProcessing}));
  for (CorvelNode* part : preset->Children()) EXPECT_EQ(part->Flags(), 0x80200u);
  EXPECT_EQ(preset->Children()[1]->TypeTag(), kTagLink);
  EXPECT_EQ(rig.Object(kTagSample, 1)->Flags(), 0x80203u);
  EXPECT_EQ(rig.Object(kTagMultisetup, 0)->Name(), u"Live");
  EXPECT_EQ(preset->GetPath(), u"Strings");  // the folders are named by their bridges

  // The tree goes before the hub: the hub no longer names it.
  rig.root.reset();
  EXPECT_EQ(rig.hub.outerSubscriber, nullptr);
  EXPECT_TRUE(rig.Submit(new AddObjectEdit(&rig.hub, kTagPreset, 9, u"After")));
}

// Every edit, its undo and its redo leave the folders showing exactly the
// bank's objects, in number order.
TEST(MemoryNodes, TheFoldersFollowEveryAddRenameRenumberAndDeleteThroughTheCommands) {
  MemoryRig rig({{3, u"Three"}, {9, u"Nine"}, {12, u"Twelve"}}, {{0, u"Kick"}}, {});
  RecordingObserver presetsObserver;
  rig.Folder(kTagPreset)->AddObserver(&presetsObserver);
  const std::u16string longest = u"Контрабас пиццикато с сурдиной1";  // 31 units
  const std::u16string full32 = u"弦楽器のためのアダージョ第二楽章より抜粋した長いサンプル名です。";
  ASSERT_EQ(full32.size(), 32u);

  std::vector<Command*> edits = {
      new AddObjectEdit(&rig.hub, kTagPreset, 7, u"Seven"),
      new RenameObjectEdit(&rig.hub, kTagPreset, 9, u"Nine, renamed  "),
      new RenumberObjectEdit(&rig.hub, kTagPreset, 9, 20),
      new DeleteObjectEdit(&rig.hub, kTagPreset, 3),
      new AddObjectEdit(&rig.hub, kTagSample, 5, longest),
      new RenameObjectEdit(&rig.hub, kTagSample, 0, full32),
      new RenumberObjectEdit(&rig.hub, kTagSample, 0, 2),
      new AddObjectEdit(&rig.hub, kTagMultisetup, 1, u"Setup"),
      new RenameObjectEdit(&rig.hub, kTagMultisetup, 1, u"Setup B"),
      new DeleteObjectEdit(&rig.hub, kTagSample, 5),
      new RenumberObjectEdit(&rig.hub, kTagMultisetup, 1, 0),
  };
  const size_t count = edits.size();
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(rig.Submit(edits[i]));
    rig.ExpectMirrors();
    if (i == 0) {
      // Preset 7 lands between 3 and 9, and the folder's observers hear of it.
      EXPECT_EQ(MemoryRig::Shown(rig.Folder(kTagPreset)),
                (MemoryRig::Objects{{3, u"Three"}, {7, u"Seven"}, {9, u"Nine"}, {12, u"Twelve"}}));
      EXPECT_FALSE(presetsObserver.heard.empty());
    }
    if (i == 1) EXPECT_EQ(rig.Object(kTagPreset, 9)->Name(), u"Nine, renamed");
    if (i == 5) EXPECT_EQ(rig.Object(kTagSample, 0)->Name(), full32);
  }
  EXPECT_EQ(MemoryRig::Shown(rig.Folder(kTagPreset)),
            (MemoryRig::Objects{{7, u"Seven"}, {12, u"Twelve"}, {20, u"Nine, renamed"}}));
  EXPECT_EQ(MemoryRig::Shown(rig.Folder(kTagMultisetup)), (MemoryRig::Objects{{0, u"Setup B"}}));

  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(100 + i);
    ASSERT_TRUE(rig.hub.Undo());
    rig.ExpectMirrors();
  }
  EXPECT_EQ(MemoryRig::Shown(rig.Folder(kTagPreset)),
            (MemoryRig::Objects{{3, u"Three"}, {9, u"Nine"}, {12, u"Twelve"}}));
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(200 + i);
    ASSERT_TRUE(rig.hub.Redo());
    rig.ExpectMirrors();
  }
  // The clients heard of every node, and the renames were reported.
  int added = 0, removed = 0, changed = 0;
  for (const Heard& h : rig.client.heard) {
    added += h.what == "added";
    removed += h.what == "removed";
    changed += h.what == "changed";
  }
  EXPECT_EQ(changed, 9);  // three renames, each done, undone and redone
  size_t nodes = 0;
  std::vector<CorvelNode*> stack{rig.root.get()};
  while (!stack.empty()) {
    CorvelNode* n = stack.back();
    stack.pop_back();
    if (n != rig.root.get()) ++nodes;
    stack.insert(stack.end(), n->Children().begin(), n->Children().end());
  }
  EXPECT_EQ(static_cast<size_t>(added - removed), nodes);
  rig.Folder(kTagPreset)->RemoveObserver(&presetsObserver);
}

TEST(MemoryNodes, SynchronisingKeepsWhatStaysAndMakesAndDeletesTheRest) {
  MemoryRig rig({{1, u"One"}, {2, u"Two"}, {5, u"Five"}});
  CorvelMemoryFolderNode* presets = rig.Folder(kTagPreset);
  CorvelNode* two = rig.Object(kTagPreset, 2);
  {
    EngineQuiesce hold(&rig.hub, false);
    delete rig.bank->presets->DetachAt(1);
    delete rig.bank->presets->DetachAt(5);
    rig.bank->presets->ReplaceAt(MakeObject(kTagPreset, u"Zero"), 0);
    rig.bank->presets->ReplaceAt(MakeObject(kTagPreset, u"Six"), 6);
  }
  rig.client.heard.clear();
  presets->Refresh();
  EXPECT_EQ(MemoryRig::Shown(presets), (MemoryRig::Objects{{0, u"Zero"}, {2, u"Two"}, {6, u"Six"}}));
  EXPECT_EQ(rig.Object(kTagPreset, 2), two);
  std::vector<std::u16string> gone;
  for (const Heard& h : rig.client.heard)
    if (h.what == "removed" && h.kind == kNodeMemoryPreset) gone.push_back(h.path);
  EXPECT_EQ(gone, (std::vector<std::u16string>{u"Five", u"One"}));

  // Without the bank's list every child goes and the folder is no longer populated.
  CCorvelPresetList* list = rig.bank->presets;
  rig.bank->presets = nullptr;
  presets->Refresh();
  rig.bank->presets = list;
  EXPECT_TRUE(presets->Children().empty());
  EXPECT_FALSE(presets->HasFlag(kNodePopulated));

  // A whole refresh (a change record of no type) brings everything back.
  ChangeRecord all;
  all.kind = kChangeAdded;
  all.address.type = kTagNone;
  rig.Instrument()->OnCommandUpdate(all);
  rig.ExpectMirrors();
}

TEST(MemoryNodes, ANameReReadUnchangedLeavesTheFolderUntold) {
  MemoryRig rig({{0, u"Pad"}, {1, u"Bass"}});
  RecordingObserver observer;
  CorvelMemoryFolderNode* presets = rig.Folder(kTagPreset);
  presets->AddObserver(&observer);
  rig.Object(kTagPreset, 0)->RefreshPopulated(false);
  EXPECT_TRUE(observer.heard.empty());
  RenameObject(rig.bank->presets->GetAt(0), kTagPreset, u"Pad 2   ");
  rig.Object(kTagPreset, 0)->RefreshPopulated(false);
  EXPECT_EQ(observer.heard.size(), 1u);
  EXPECT_EQ(rig.Object(kTagPreset, 0)->Name(), u"Pad 2");
  presets->RemoveObserver(&observer);
}

// A parameter change made by a view that shows it already (the notify flag
// of the first Do) is not reported; its redo is, and on the node of its object.
TEST(MemoryNodes, ParameterChangesAreReportedOnTheirNodeUnlessTheViewKnows) {
  MemoryRig rig({{2, u"Lead"}}, {{0, u"Kick"}}, {{0, u"Live"}});
  const struct {
    CorvelTag tag;
    int32_t index;
    int kind;
    std::u16string path;
  } cases[] = {
      {kTagPreset, 2, kNodeMemoryPreset, u"Lead"},
      {kTagVoice, 2, kNodeMemoryPreset, u"Lead"},
      {kTagZone, 2, kNodeMemoryPreset, u"Lead"},
      {kTagLink, 2, kNodePresetLinks, u"Lead\\"},  // the links node is named by its bridge
      {kTagSample, 0, kNodeMemorySample, u"Kick"},
      {kTagMultisetup, 0, kNodeInstrument, u""},  // the live multisetup: the memory itself
      {kTagSystem, 0, kNodeInstrument, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    rig.client.heard.clear();
    ASSERT_TRUE(rig.Submit(new ReportEdit(&rig.hub, kChangeParameters, c.tag, c.index)));
    EXPECT_TRUE(rig.client.heard.empty());
    ASSERT_TRUE(rig.hub.Undo());
    ASSERT_TRUE(rig.hub.Redo());
    EXPECT_EQ(rig.client.heard, (std::vector<Heard>{{"changed", c.kind, c.path}, {"changed", c.kind, c.path}}));
  }
  // Nothing found, nothing told: a preset that is not there, a tag of no node.
  rig.client.heard.clear();
  ASSERT_TRUE(rig.Submit(new ReportEdit(&rig.hub, kChangeReloaded, kTagPreset, 40)));
  ASSERT_TRUE(rig.Submit(new ReportEdit(&rig.hub, kChangeReloaded, kTagMultisetupParams, 0)));
  EXPECT_TRUE(rig.client.heard.empty());

  // A new order of voices or zones rebuilds and reports the Voice Zones node.
  ASSERT_TRUE(rig.Submit(new ReportEdit(&rig.hub, kChangeOrder, kTagVoice, 2)));
  EXPECT_EQ(rig.client.heard, (std::vector<Heard>{{"changed", kNodePresetVoiceZones, u"Lead\\"}}));
}

TEST(MemoryNodes, ASampleOfARomSetIsReadOnlyUntilItsIdIsCleared) {
  MemoryRig rig({}, {{0, u"Rom piano"}});
  CCorvelSample* sample = static_cast<CCorvelSample*>(rig.bank->samples->GetAt(0));
  sample->romSetId.bytes[7] = 1;
  ASSERT_TRUE(rig.Submit(new ReportEdit(&rig.hub, kChangeName, kTagSample, 0)));
  CorvelMemoryObjectNode* node = rig.Object(kTagSample, 0);
  EXPECT_TRUE(node->HasFlag(kNodeReadOnly));
  EXPECT_FALSE(node->HasFlag(kNodeRenamable));
  EXPECT_EQ(node->GetSample(), sample);
  sample->romSetId = CorvelGuid{};
  ASSERT_TRUE(rig.Submit(new ReportEdit(&rig.hub, kChangeName, kTagSample, 0)));
  EXPECT_FALSE(node->HasFlag(kNodeReadOnly));
  EXPECT_TRUE(node->HasFlag(kNodeRenamable));
}

TEST(MemoryNodes, PresetQueriesCountVoicesZonesAndTheSamplesTheyPlay) {
  MemoryRig rig({{0, u"A"}, {1, u"B"}, {3, u"C"}}, {{4, u"Hit"}});
  {
    EngineQuiesce hold(&rig.hub, false);
    CCorvelPreset* a = rig.bank->presets->GetPreset(0);
    a->GetVoices()->GetVoice(0)->GetZone(0)->sampleIndex = 4;
    a->GetVoices()->GetVoice(0)->group = 2;
    auto* second = new CCorvelVoice();
    second->GetZone(0)->sampleIndex = 1;
    a->GetVoices()->Append(second);
    CCorvelPreset* c = rig.bank->presets->GetPreset(3);
    auto* voice = new CCorvelVoice();
    voice->GetZone(0)->sampleIndex = 4;
    c->GetVoices()->Append(voice);
  }
  CorvelMemoryObjectNode* a = rig.Object(kTagPreset, 0);
  EXPECT_EQ(a->GetVoiceCount(), 2);
  EXPECT_EQ(a->GetLinkCount(), 0);
  EXPECT_EQ(a->GetZoneCount(0), rig.bank->presets->GetPreset(0)->GetVoices()->GetVoice(0)->GetZoneCount());
  EXPECT_EQ(a->GetZoneCount(CorvelMemoryObjectNode::kNoVoice), 0);
  EXPECT_EQ(a->GetZoneCount(9), 0);
  EXPECT_EQ(a->GetVoiceGroup(0), 3);
  EXPECT_EQ(a->GetVoiceGroup(CorvelMemoryObjectNode::kNoVoice), 0);
  EXPECT_EQ(rig.Object(kTagSample, 4)->GetVoiceCount(), 0);  // not a preset

  std::set<uint16_t> users = {99};
  static_cast<CorvelMemorySampleNode*>(rig.Object(kTagSample, 4))->FindPresetsUsingSample(&users);
  EXPECT_EQ(users, (std::set<uint16_t>{0, 3}));
}

// Key ranges come through the parameter commands: a voice of one zone answers
// with its own range, a zone of a voice of two with the zone's; anything
// missing reads 255.
TEST(MemoryNodes, KeyRangesOfVoicesAndZonesAndTheCategoryThroughCommands) {
  MemoryRig rig({{0, u"A"}}, {{1, u"Hit"}});
  {
    EngineQuiesce hold(&rig.hub, false);
    CCorvelPreset* a = rig.bank->presets->GetPreset(0);
    auto* second = new CCorvelVoice();
    second->GetZones()->Append(new CCorvelSampleZone());
    a->GetVoices()->Append(second);
  }
  auto set = [&](K7ObjCommand&& c) { ASSERT_TRUE(c.Do()); };
  const ParamRecord voice0[] = {{45, CorvelValue::Int(36)}, {47, CorvelValue::Int(59)}};
  set(K7SetVoiceParametersCommand(&rig.hub, 0, 0, 2, nullptr, voice0));
  const ParamRecord voice1[] = {{45, CorvelValue::Int(10)}, {47, CorvelValue::Int(100)}};
  set(K7SetVoiceParametersCommand(&rig.hub, 0, 1, 2, nullptr, voice1));
  const ParamRecord zone1[] = {{309, CorvelValue::Int(60)}, {311, CorvelValue::Int(72)}};
  set(K7SetSampleZoneParametersCommand(&rig.hub, 0, 1, 1, 2, zone1));

  CorvelMemoryObjectNode* a = rig.Object(kTagPreset, 0);
  ASSERT_EQ(a->GetZoneCount(0), 1);
  ASSERT_EQ(a->GetZoneCount(1), 2);
  const struct {
    uint16_t voice, zone, low, high;
  } cases[] = {
      {0, 0, 36, 59},  // one zone: the voice's range
      {1, 1, 60, 72},  // two zones: the zone's own
      {1, 2, 255, 255},
      {CorvelMemoryObjectNode::kNoVoice, 0, 255, 255},
      {7, 0, 255, 255},
  };
  for (const auto& c : cases) {
    uint16_t low = 0, high = 0;
    a->GetZoneKeyRange(c.voice, c.zone, &low, &high);
    EXPECT_EQ(low, c.low) << c.voice << "/" << c.zone;
    EXPECT_EQ(high, c.high) << c.voice << "/" << c.zone;
  }
  uint16_t low = 0, high = 0;
  a->GetVoiceKeyRange(1, &low, &high);
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 100);

  // The same category runs no command; a new one is one undoable step.
  EXPECT_FALSE(a->SetCategory(a->Category()));
  EXPECT_EQ(rig.hub.DoneCount(), 0u);
  ASSERT_TRUE(a->SetCategory(u"Drums"));
  EXPECT_EQ(a->Category(), u"Drums");
  EXPECT_EQ(std::u16string(rig.bank->presets->GetPreset(0)->category).substr(0, 5), u"Drums");
  ASSERT_EQ(rig.hub.DoneCount(), 1u);
  ASSERT_TRUE(rig.hub.Undo());
  EXPECT_EQ(a->Category(), u"");
}

// Without a hub there is no bank: the folders stay empty and unpopulated, and
// change records of every kind, numbers out of range included, change nothing.
TEST(MemoryNodes, WithoutABankChangeRecordsFindNothingAndChangeNothing) {
  RecordingClient client;
  CorvelRootNode root;
  root.AddClient(&client);
  root.ConnectHub(nullptr);
  auto* instrument = static_cast<CorvelInstrumentNode*>(root.FindChildByKind(kNodeInstrument));
  ASSERT_NE(instrument, nullptr);
  EXPECT_EQ(instrument->Bank(), nullptr);
  for (CorvelNode* folder : instrument->Children()) {
    EXPECT_TRUE(folder->Children().empty());
    EXPECT_FALSE(folder->HasFlag(kNodePopulated));
  }
  client.heard.clear();
  for (int kind = kChangeNone; kind <= kChangeLoops + 1; ++kind)
    for (CorvelTag tag : {kTagPreset, kTagSample, kTagMultisetup, kTagVoice, kTagZone, kTagLink, kTagSystem, kTagNone,
                          CorvelMakeTag("KVS0")})
      for (int32_t index : {-1, 0, 5, 70000}) {
        ChangeRecord r;
        r.kind = kind;
        r.address.type = tag;
        r.address.index = index;
        r.address.subIndex = index + 1;
        r.notify = false;
        instrument->OnCommandUpdate(r);
      }
  // Adds and renumberings make their node as the record says, with no object
  // behind it; numbers out of range make none.
  for (CorvelNode* folder : instrument->Children())
    for (CorvelNode* child : folder->Children()) {
      EXPECT_EQ(child->Name(), u"");
      EXPECT_TRUE(child->ObjectNumber() >= 0 && child->ObjectNumber() <= 0xFFFF);
    }
  // A whole refresh finds no list and leaves the folders empty.
  ChangeRecord all;
  all.kind = kChangeDeleted;
  all.address.type = kTagNone;
  instrument->OnCommandUpdate(all);
  for (CorvelNode* folder : instrument->Children()) {
    EXPECT_TRUE(folder->Children().empty());
    EXPECT_FALSE(folder->HasFlag(kNodePopulated));
  }
  EXPECT_EQ(instrument->Children().size(), 3u);
}
