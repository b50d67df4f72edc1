// The memory's folder and object bridges on small banks built in code: each
// command end to end, its enable rule, its one undo step, the texts the
// browser shows, the in-place edits and the exports.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "browser/bridges/CMemoryFolderUiBridges.h"
#include "browser/bridges/CMemoryObjectUiBridges.h"
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "commands/K7ObjectCommands.h"
#include "model/CorvelClipboard.h"
#include "engine/core/CorvelEngine.h"
#include "model/CorvelMultiSetup.h"
#include "resources/CorvelMenus.h"
#include "platform/CorvelPCFile.h"
#include "samples/SampleTestUtil.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/bridges/MemoryRig.h"

namespace {
using std::filesystem::path;
using namespace memtest;

const std::vector<Obj> kSixPresets{{0, u"A"}, {1, u"B"}, {2, u"C"}, {3, u"D"}, {4, u"E"}, {5, u"F"}};
}  // namespace

TEST(MemoryBridges, EachMemoryKindGetsItsBridgeMenusAndSortByNumber) {
  BridgeRig r;
  Fill(r, {{0, u"A"}}, {{1, u"S"}}, {{0, u"M"}});
  const struct {
    CorvelNode* node;
    const char* name;
    int context, object, drop, sort;
  } cases[] = {
      {FolderOf(r, kTagPreset), "CMemoryPresetsUiBridge", 323, 111, -1, 1},
      {FolderOf(r, kTagSample), "CMemorySamplesUiBridge", 113, 112, 1263, 1},
      {FolderOf(r, kTagMultisetup), "CMemoryMultisetupsUiBridge", 258, -1, -1, 1},
      {NodeOf(r, kTagPreset, 0), "CMemoryPresetUiBridge", 361, 260, -1, 0},
      {NodeOf(r, kTagSample, 1), "CMemorySampleUiBridge", 360, 265, -1, 0},
      {NodeOf(r, kTagMultisetup, 0), "CMemoryMultisetupUiBridge", 191, -1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.node, nullptr);
    CCorvelUiBridge* b = r.map.Find(c.node);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->ClassName(), c.name);
    EXPECT_EQ(b->contextMenuId, c.context);
    EXPECT_EQ(b->objectMenuId, c.object);
    EXPECT_EQ(b->dropMenuId, c.drop);
    EXPECT_EQ(b->sortColumn, c.sort);
    EXPECT_NE(CorvelFindMenuResource(c.context), nullptr);
    std::unique_ptr<QMenu> menu(b->GetContextMenu(false));
    EXPECT_TRUE(menu);
  }
  EXPECT_STREQ(r.map.Find(NodeOf(r, kTagMultisetup, 0))->ViewClass()->name, "CNullView");
  // An object passes the folder's commands up: Delete works from a preset's menu.
  r.frame.selection = {ObjectBridge(r, kTagPreset, 0)};
  EXPECT_TRUE(ObjectBridge(r, kTagPreset, 0)->OnCommand(kCmdDelete));
  EXPECT_TRUE(Names(r, kTagPreset).empty());
}

TEST(MemoryBridges, NewTakesTheFirstFreeNumberShowsTheNodeAndIsOneUndoStep) {
  const struct {
    CorvelTag tag;
    int expected;
    std::u16string name;
  } cases[] = {{kTagPreset, 2, u"New Preset"}, {kTagMultisetup, 1, u"New Multisetup"}};
  for (const auto& c : cases) {
    BridgeRig r;
    Fill(r, {{0, u"A"}, {1, u"B"}, {3, u"D"}}, {}, {{0, u"M"}, {2, u"N"}});
    CMemoryFolderUiBridge* folder = FolderBridge(r, c.tag);
    EXPECT_TRUE(Enabled(folder, kCmdNewObject));
    const auto before = Names(r, c.tag);
    r.hints.hints.clear();
    ASSERT_TRUE(folder->OnCommand(kCmdNewObject));
    auto after = before;
    after[c.expected] = c.name;
    EXPECT_EQ(Names(r, c.tag), after);
    CorvelNode* made = FolderOf(r, c.tag)->FindChildByNumber(static_cast<uint16_t>(c.expected));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(r.frame.selected, r.map.Find(made));
    ASSERT_FALSE(r.frame.expanded.empty());
    EXPECT_EQ(r.frame.expanded.back(), made);
    EXPECT_TRUE(r.hints.Saw(kHintFolderObjectsChanged));
    EXPECT_EQ(UndoLabel(r), 16401u);
    ASSERT_TRUE(r.hub->Undo());
    EXPECT_EQ(Names(r, c.tag), before);
    ASSERT_TRUE(r.hub->Redo());
    EXPECT_EQ(Names(r, c.tag), after);
  }
}

TEST(MemoryBridges, CategoryStartsFromTheCommonCategoryAndSetsAllInOneStep) {
  const struct {
    std::vector<std::u16string> categories;
    std::u16string start;
  } cases[] = {
      {{u"Bass", u"Bass", u"Lead"}, u""},
      {{u"Bass", u"Bass", u"Bass"}, u"Bass"},
      {{u"", u"", u"Lead"}, u"Lead"},
      {{u"Lead", u"", u"Lead"}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(QString::fromStdU16String(c.start).toStdString()));
    BridgeRig r;
    Fill(r, {{0, u"A", c.categories[0]}, {1, u"B", c.categories[1]}, {2, u"C", c.categories[2]}, {3, u"D", u"Pad"}});
    CMemoryFolderUiBridge* folder = FolderBridge(r, kTagPreset);
    std::u16string shown;
    std::set<std::u16string> offered;
    CorvelSetCategoryDialog([&](QWidget*, const std::set<std::u16string>& in, const std::u16string& start,
                                std::u16string* text) {
      offered = in;
      shown = start;
      *text = u"Strings";
      return true;
    });
    Select(r, kTagPreset, {0, 1, 2});
    ASSERT_TRUE(Enabled(folder, kCmdCategory));
    const auto before = Categories(r);
    ASSERT_TRUE(ObjectBridge(r, kTagPreset, 1)->OnCommand(kCmdCategory));
    CorvelSetCategoryDialog(nullptr);
    EXPECT_EQ(shown, c.start);
    std::set<std::u16string> expected{u"Pad"};
    for (const auto& t : c.categories)
      if (!t.empty()) expected.insert(t);
    EXPECT_EQ(offered, expected);
    const std::map<int, std::u16string> set{{0, u"Strings"}, {1, u"Strings"}, {2, u"Strings"}, {3, u"Pad"}};
    EXPECT_EQ(Categories(r), set);
    EXPECT_EQ(UndoLabel(r), 16405u);
    EXPECT_EQ(r.hub->HistorySize(), 1u);
    ASSERT_TRUE(r.hub->Undo());
    EXPECT_EQ(Categories(r), before);
    ASSERT_TRUE(r.hub->Redo());
    EXPECT_EQ(Categories(r), set);
  }
}

TEST(MemoryBridges, SelectingTheFolderItselfDisablesTheObjectCommands) {
  BridgeRig r;
  Fill(r, kSixPresets);
  CMemoryFolderUiBridge* folder = FolderBridge(r, kTagPreset);
  for (const auto& selection : {std::vector<CCorvelUiBridge*>{folder}, std::vector<CCorvelUiBridge*>{}}) {
    r.frame.selection = selection;
    for (int id : {kCmdCategory, kCmdDuplicate, kCmdCut, kCmdCopy, kCmdDelete}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(Enabled(folder, id));
    }
  }
  Select(r, kTagPreset, {1});
  for (int id : {kCmdCategory, kCmdDuplicate, kCmdCut, kCmdCopy, kCmdDelete}) EXPECT_TRUE(Enabled(folder, id)) << id;
  // Paste waits for something of the folder's kind on the clipboard.
  Clipboard().Clear();
  EXPECT_FALSE(Enabled(folder, kCmdPaste));
  folder->OnCommand(kCmdCopy);
  EXPECT_TRUE(Enabled(folder, kCmdPaste));
  EXPECT_FALSE(Enabled(FolderBridge(r, kTagMultisetup), kCmdPaste));
}

TEST(MemoryBridges, DuplicateAddsCopiesAsOneStepAndStopsAtTheFolderLimit) {
  BridgeRig r;
  Fill(r, {{0, u"A"}, {3, u"D"}});
  CMemoryFolderUiBridge* folder = FolderBridge(r, kTagPreset);
  Select(r, kTagPreset, {0, 3});
  r.hints.hints.clear();
  ASSERT_TRUE(folder->OnCommand(kCmdDuplicate));
  const std::map<int, std::u16string> duplicated{{0, u"A"}, {1, u"Copy of A"}, {2, u"Copy of D"}, {3, u"D"}};
  EXPECT_EQ(Names(r, kTagPreset), duplicated);
  EXPECT_EQ(FolderOf(r, kTagPreset)->Children().size(), 4u);
  EXPECT_TRUE(r.hints.Saw(kHintFolderObjectsChanged));
  EXPECT_EQ(UndoLabel(r), 16407u);
  EXPECT_EQ(r.hub->HistorySize(), 1u);
  ASSERT_TRUE(r.hub->Undo());
  EXPECT_EQ(Names(r, kTagPreset), (std::map<int, std::u16string>{{0, u"A"}, {3, u"D"}}));
  ASSERT_TRUE(r.hub->Redo());
  EXPECT_EQ(Names(r, kTagPreset), duplicated);
}

TEST(MemoryBridges, TheObjectLimitsHoldAtTheirBoundaries) {
  // 32760 sample slots (without sound data, the nodes are what counts).
  BridgeRig r;
  {
    EngineQuiesce change(r.hub, true);
    ASSERT_TRUE(change.Held());
    CCorvelData& bank = *r.hub->DataManager()->GetBank();
    bank.samples->DeleteAll();
    for (int i = 1; i <= 32760; ++i) bank.samples->ReplaceAt(new CCorvelSample(), i);
    change.Reattach(true);
  }
  r.Bridge()->OnRefresh();
  CMemoryFolderUiBridge* folder = FolderBridge(r, kTagSample);
  ASSERT_EQ(folder->ObjectCount(), 32760);
  Select(r, kTagSample, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_FALSE(Enabled(folder, kCmdDuplicate)) << "32768 is not below 32768";
  Select(r, kTagSample, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_TRUE(Enabled(folder, kCmdDuplicate));
  EXPECT_TRUE(Enabled(folder, kCmdNewObject));
  // Seven samples on the clipboard still fit, eight do not.
  Clipboard().Clear();
  Clipboard().samples = new CCorvelSampleList;
  for (int i = 0; i < 7; ++i) Clipboard().samples->ReplaceAt(new CCorvelSample(), i);
  EXPECT_TRUE(Enabled(folder, kCmdPaste));
  Clipboard().samples->ReplaceAt(new CCorvelSample(), 7);
  EXPECT_FALSE(Enabled(folder, kCmdPaste));
  Clipboard().Clear();
}

TEST(MemoryBridges, CopyReplacesTheClipboardAndCutDeletesAsOneStep) {
  BridgeRig r;
  Fill(r, kSixPresets);
  CMemoryFolderUiBridge* folder = FolderBridge(r, kTagPreset);
  Clipboard().Clear();
  CCorvelVoice voice;
  Clipboard().CopyVoice(&voice);
  ASSERT_NE(Clipboard().voices, nullptr);
  Select(r, kTagPreset, {1, 3});
  ASSERT_TRUE(folder->OnCommand(kCmdCopy));
  EXPECT_EQ(Clipboard().voices, nullptr);
  ASSERT_NE(Clipboard().presets, nullptr);
  EXPECT_EQ(CorvelCountEntries(Clipboard().presets), 2);
  EXPECT_NE(Clipboard().presets->GetAt(1), nullptr);
  EXPECT_NE(Clipboard().presets->GetAt(3), nullptr);
  EXPECT_EQ(r.hub->HistorySize(), 0u) << "copying is no step";

  Select(r, kTagPreset, {4});
  ASSERT_TRUE(folder->OnCommand(kCmdCut));
  EXPECT_EQ(CorvelCountEntries(Clipboard().presets), 1);
  EXPECT_NE(Clipboard().presets->GetAt(4), nullptr);
  EXPECT_EQ(Names(r, kTagPreset).count(4), 0u);
  EXPECT_EQ(UndoLabel(r), 16385u);
  ASSERT_TRUE(r.hub->Undo());
  EXPECT_EQ(Names(r, kTagPreset).at(4), u"E");
  Clipboard().Clear();
}

TEST(MemoryBridges, PasteTargetsKeepTheClipboardSpacingOrCloseItsGaps) {
  CCorvelPresetList clip;
  clip.ReplaceAt(new CCorvelPreset(), 4);
  clip.ReplaceAt(new CCorvelPreset(), 6);
  EXPECT_EQ(CorvelPasteTargets(&clip, 10, false), (std::set<int32_t>{10, 12}));
  EXPECT_EQ(CorvelPasteTargets(&clip, 10, true), (std::set<int32_t>{10, 11}));
  EXPECT_TRUE(CorvelPasteTargets(nullptr, 10, false).empty());
}

TEST(MemoryBridges, PasteMovesWhatIsInTheWayUpAndOneUndoRestoresIt) {
  BridgeRig r;
  Fill(r, kSixPresets);
  CMemoryFolderUiBridge* folder = FolderBridge(r, kTagPreset);
  Clipboard().Clear();
  Select(r, kTagPreset, {0, 1});
  ASSERT_TRUE(folder->OnCommand(kCmdCopy));
  // Without a dialog the paste goes to the start of the selection.
  Select(r, kTagPreset, {2});
  ASSERT_TRUE(folder->OnCommand(kCmdPaste));
  const std::map<int, std::u16string> pasted{{0, u"A"}, {1, u"B"}, {2, u"A"}, {3, u"B"},
                                             {4, u"C"}, {5, u"D"}, {6, u"E"}, {7, u"F"}};
  EXPECT_EQ(Names(r, kTagPreset), pasted);
  EXPECT_EQ(FolderOf(r, kTagPreset)->Children().size(), 8u);
  EXPECT_EQ(UndoLabel(r), 16409u);
  EXPECT_EQ(r.hub->HistorySize(), 1u);
  ASSERT_TRUE(r.hub->Undo());
  std::map<int, std::u16string> six;
  for (const Obj& o : kSixPresets) six[o.number] = o.name;
  EXPECT_EQ(Names(r, kTagPreset), six);
  EXPECT_EQ(FolderOf(r, kTagPreset)->Children().size(), 6u);
  ASSERT_TRUE(r.hub->Redo());
  EXPECT_EQ(Names(r, kTagPreset), pasted);

  // The dialog's targets are taken as they come; a free gap between them is
  // still made room in.
  CorvelPasteRequest seen;
  CorvelSetPasteDialog([&](QWidget*, const CorvelPasteRequest& request, std::set<int32_t>* targets) {
    seen = request;
    *targets = {6, 9};
    return true;
  });
  Select(r, kTagPreset, {4, 5});
  ASSERT_TRUE(folder->OnCommand(kCmdPaste));
  CorvelSetPasteDialog(nullptr);
  EXPECT_EQ(seen.tag, kTagPreset);
  EXPECT_EQ(seen.selection, (std::set<uint16_t>{4, 5}));
  EXPECT_EQ(seen.preset, -1);
  auto expected = pasted;
  expected[6] = u"A";
  expected[9] = u"B";
  // 6 and 7 slide up past the last target, into the nearest free numbers.
  expected.erase(7);
  expected[11] = u"E";
  expected[12] = u"F";
  EXPECT_EQ(Names(r, kTagPreset), expected);
  ASSERT_TRUE(r.hub->Undo());
  EXPECT_EQ(Names(r, kTagPreset), pasted);

  // Targets, or the objects they push up, past the highest ID are refused whole.
  for (const std::set<int32_t>& beyond : {std::set<int32_t>{32766, 32768}, std::set<int32_t>{32767}}) {
    CorvelSetPasteDialog([&](QWidget*, const CorvelPasteRequest&, std::set<int32_t>* targets) {
      *targets = beyond;
      return true;
    });
    const size_t steps = r.hub->HistorySize();
    EXPECT_FALSE(folder->PasteObjects({}));
    EXPECT_EQ(r.hub->HistorySize(), steps);
    EXPECT_EQ(Names(r, kTagPreset), pasted);
  }
  CorvelSetPasteDialog(nullptr);
  Clipboard().Clear();
}

TEST(MemoryBridges, PasteIntoAFullRunSelectsASinglePastedObject) {
  BridgeRig r;
  Fill(r, {{1, u"X"}}, {{1, u"S1"}, {2, u"S2"}});
  CMemoryFolderUiBridge* samples = FolderBridge(r, kTagSample);
  Clipboard().Clear();
  Select(r, kTagSample, {2});
  ASSERT_TRUE(samples->OnCommand(kCmdCopy));
  r.frame.selection.clear();
  r.frame.selected = nullptr;
  // No selection: past the end of the list.
  ASSERT_TRUE(samples->OnCommand(kCmdPaste));
  EXPECT_EQ(Names(r, kTagSample), (std::map<int, std::u16string>{{1, u"S1"}, {2, u"S2"}, {3, u"S2"}}));
  ASSERT_NE(r.frame.selected, nullptr);
  EXPECT_EQ(r.frame.selected->Node(), NodeOf(r, kTagSample, 3));
  Clipboard().Clear();
}

TEST(MemoryBridges, DeleteNeedsDeletableItemsAndIsOneStep) {
  BridgeRig r;
  Fill(r, kSixPresets);
  CMemoryFolderUiBridge* folder = FolderBridge(r, kTagPreset);
  r.frame.selection.clear();
  EXPECT_FALSE(Enabled(folder, kCmdDelete));
  Select(r, kTagPreset, {0, 2, 5});
  ASSERT_TRUE(Enabled(folder, kCmdDelete));
  ASSERT_TRUE(folder->OnCommand(kCmdDelete));
  EXPECT_EQ(Names(r, kTagPreset), (std::map<int, std::u16string>{{1, u"B"}, {3, u"D"}, {4, u"E"}}));
  EXPECT_EQ(FolderOf(r, kTagPreset)->Children().size(), 3u);
  EXPECT_EQ(UndoLabel(r), 16385u);
  EXPECT_EQ(r.hub->HistorySize(), 1u);
  ASSERT_TRUE(r.hub->Undo());
  EXPECT_EQ(Names(r, kTagPreset).size(), 6u);
  EXPECT_EQ(FolderOf(r, kTagPreset)->Children().size(), 6u);
}

TEST(MemoryBridges, FolderAndRowTextsFollowTheObjectsAndTheNumberMode) {
  BridgeRig r;
  Fill(r, {{7, u"Piano", u"Keys"}, {300, u"Organ"}}, {{1, u"Sine"}}, {{0, u"Mix"}});
  EXPECT_EQ(FolderBridge(r, kTagPreset)->GetDescription(), u"Presets (2 items)");
  QTreeWidget list;
  CMemoryFolderUiBridge* presets = FolderBridge(r, kTagPreset);
  ASSERT_EQ(presets->InsertColumns(&list), 4);
  EXPECT_EQ(list.headerItem()->text(3), "Category");
  presets->FillObjectList(&list);
  ASSERT_EQ(list.topLevelItemCount(), 2);
  QTreeWidgetItem* row = list.topLevelItem(0);
  EXPECT_EQ(row->text(0), "Piano");
  EXPECT_EQ(row->text(1), "P007");
  EXPECT_EQ(row->text(2), "000:007");
  EXPECT_EQ(row->text(3), "Keys");
  EXPECT_EQ(list.topLevelItem(1)->text(2), "002:044");

  QTreeWidget sampleList;
  CMemoryFolderUiBridge* samples = FolderBridge(r, kTagSample);
  ASSERT_EQ(samples->InsertColumns(&sampleList), 6);
  samples->FillObjectList(&sampleList);
  ASSERT_EQ(sampleList.topLevelItemCount(), 1);
  EXPECT_EQ(sampleList.topLevelItem(0)->text(1), "S001");
  EXPECT_EQ(sampleList.topLevelItem(0)->text(3), "17 KB");  // 2 x 8800 bytes
  EXPECT_EQ(sampleList.topLevelItem(0)->text(4), "2");
  EXPECT_EQ(sampleList.topLevelItem(0)->text(5), "44.1 kHz");

  const struct {
    int mode;
    std::u16string preset, sample, multi;
  } modes[] = {
      {0, u"Organ", u"Sine", u"Mix"},
      {1, u"P300 Organ", u"S001 Sine", u"M000 Mix"},
      {2, u"002:044 Organ", u"S001 Sine", u"M000 Mix"},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    SetNumberMode(m.mode);
    EXPECT_EQ(ObjectBridge(r, kTagPreset, 300)->GetDisplayName(), m.preset);
    EXPECT_EQ(ObjectBridge(r, kTagSample, 1)->GetDisplayName(), m.sample);
    EXPECT_EQ(ObjectBridge(r, kTagMultisetup, 0)->GetDisplayName(), m.multi);
  }
  SetNumberMode(0);
  EXPECT_EQ(ObjectBridge(r, kTagSample, 1)->GetDescription(), u"Sine (17 KB, 44.1 kHz, 16 bits)");
}

TEST(MemoryBridges, ALongSampleNameIsCutInTheStatusText) {
  BridgeRig r;
  SetNumberMode(0);
  Fill(r, {}, {{1, u"abcdefghijklmnopqrstuvwxyz0123"}, {2, u"abcdefghijklmnopqrstuvwx"}});
  EXPECT_EQ(ObjectBridge(r, kTagSample, 1)->GetDescription(), u"abcdefghijklmnopqrstuv... (17 KB, 44.1 kHz, 16 bits)");
  EXPECT_EQ(ObjectBridge(r, kTagSample, 2)->GetDescription(), u"abcdefghijklmnopqrstuvwx (17 KB, 44.1 kHz, 16 bits)");
}

TEST(MemoryBridges, IdsWidenWithTheFolderAndRenumberAsksForTakenOrInvalidNumbers) {
  BridgeRig r;
  Fill(r, {{0, u"A"}, {1, u"B"}, {999, u"Z"}}, {{1, u"S1"}, {2, u"S2"}});
  EXPECT_EQ(ObjectBridge(r, kTagPreset, 0)->FormatObjectId(0), u"P000");
  // The ID edit starts with the plain number.
  QLineEdit edit;
  ObjectBridge(r, kTagPreset, 999)->InitColumnEdit(1, &edit);
  EXPECT_EQ(edit.text(), "999");
  r.hints.hints.clear();
  ASSERT_TRUE(ObjectBridge(r, kTagPreset, 999)->CommitColumnEdit(1, u"1000"));
  EXPECT_TRUE(r.hints.Saw(kHintFolderObjectsChanged));
  EXPECT_EQ(ObjectBridge(r, kTagPreset, 0)->FormatObjectId(7), u"P0007");
  EXPECT_EQ(UndoLabel(r), 16408u);
  EXPECT_TRUE(r.boxes.shown.empty());
  ASSERT_TRUE(r.hub->Undo());
  EXPECT_EQ(Names(r, kTagPreset).at(999), u"Z");

  const struct {
    CorvelTag tag;
    int from;
    std::u16string text;
    int answer;             // -1: no question expected
    std::u16string offered;  // the ID the question names
    int to;                  // where the object ends; from when unchanged
  } cases[] = {
      {kTagPreset, 0, u"0", -1, u"", 0},
      {kTagPreset, 0, u"1", 341, u"P002", 2},
      {kTagPreset, 0, u"1", 340, u"P002", 0},
      {kTagPreset, 1, u"40000", 341, u"P002", 2},
      {kTagSample, 2, u"0", 341, u"S003", 3},
      {kTagSample, 1, u"7", -1, u"", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(QString::fromStdU16String(c.text).toStdString()));
    BridgeRig q;
    Fill(q, {{0, u"A"}, {1, u"B"}}, {{1, u"S1"}, {2, u"S2"}});
    if (c.answer >= 0) q.boxes.Answer(u"The object ID could not be changed.", c.answer);
    const std::u16string name = Names(q, c.tag).at(c.from);
    const bool moved = ObjectBridge(q, c.tag, c.from)->CommitColumnEdit(1, c.text);
    EXPECT_EQ(moved, c.to != c.from);
    EXPECT_EQ(q.boxes.Count(u"The object ID could not be changed."), c.answer >= 0 ? 1 : 0);
    if (c.answer >= 0) EXPECT_NE(q.boxes.shown.back().text.find(c.offered), std::u16string::npos);
    EXPECT_EQ(Names(q, c.tag).at(c.to), name);
    EXPECT_NE(NodeOf(q, c.tag, c.to), nullptr);
  }
}

TEST(MemoryBridges, BankAndProgramEditsRenumberOrExplainWhatIsWrong) {
  int32_t n = -1;
  EXPECT_TRUE(CorvelParseBankProgram(u"5:17", &n));
  EXPECT_EQ(n, 5 * 128 + 17);
  for (const char16_t* bad : {u"256:0", u"5:128", u"517", u"-1:3", u"", u":5"}) {
    SCOPED_TRACE(testing::PrintToString(QString::fromUtf16(bad).toStdString()));
    EXPECT_FALSE(CorvelParseBankProgram(bad, &n));
  }
  EXPECT_TRUE(CorvelParseBankProgram(u"1x2", &n)) << "any one character separates";

  BridgeRig r;
  Fill(r, {{0, u"A"}, {1, u"B"}});
  EXPECT_FALSE(ObjectBridge(r, kTagPreset, 1)->CommitColumnEdit(2, u"256:0"));
  EXPECT_EQ(r.boxes.Count(u"The bank and program number could not be read."), 1);
  EXPECT_EQ(r.hub->HistorySize(), 0u);
  ASSERT_TRUE(ObjectBridge(r, kTagPreset, 1)->CommitColumnEdit(2, u"2:44"));
  EXPECT_EQ(Names(r, kTagPreset).at(300), u"B");
  // 255:127 is 32767, no valid ID: the first free number from 0 is offered.
  r.boxes.Answer(u"The object ID could not be changed.", 341);
  ASSERT_TRUE(ObjectBridge(r, kTagPreset, 300)->CommitColumnEdit(2, u"255:127"));
  EXPECT_NE(r.boxes.shown.back().text.find(u"P001"), std::u16string::npos);
  EXPECT_EQ(Names(r, kTagPreset).at(1), u"B");
}

TEST(MemoryBridges, RenameAndCategoryEditsAreUndoableCommands) {
  BridgeRig r;
  Fill(r, {{0, u"Piano", u"Keys"}}, {{1, u"Sine"}});
  CMemoryObjectUiBridge* preset = ObjectBridge(r, kTagPreset, 0);
  r.hints.hints.clear();
  ASSERT_TRUE(preset->Rename(u"Grand Piano  "));
  EXPECT_EQ(Names(r, kTagPreset).at(0), u"Grand Piano");
  EXPECT_EQ(NodeOf(r, kTagPreset, 0)->Name(), u"Grand Piano");
  EXPECT_TRUE(r.hints.Saw(kHintNodeRenamed));
  EXPECT_EQ(UndoLabel(r), 16384u);
  ASSERT_TRUE(r.hub->Undo());
  EXPECT_EQ(NodeOf(r, kTagPreset, 0)->Name(), u"Piano");

  ASSERT_TRUE(preset->CommitColumnEdit(3, u"Pianos"));
  EXPECT_EQ(NodeOf(r, kTagPreset, 0)->Category(), u"Pianos");
  EXPECT_FALSE(preset->CommitColumnEdit(3, u"Pianos")) << "unchanged";
  CMemoryObjectUiBridge* sample = ObjectBridge(r, kTagSample, 1);
  ASSERT_TRUE(sample->CommitColumnEdit(2, u"Waves"));
  EXPECT_EQ(NodeOf(r, kTagSample, 1)->Category(), u"Waves");
  ASSERT_TRUE(r.hub->Undo());
  EXPECT_EQ(NodeOf(r, kTagSample, 1)->Category(), u"");
  EXPECT_EQ(sample->GetAllowedCharacters(2).size(), 94u);
  EXPECT_EQ(sample->GetAllowedCharacters(2).find(u'|'), std::u16string::npos);
  EXPECT_EQ(preset->GetMaxTextLength(2), 7);
  EXPECT_FALSE(sample->CanEditColumn(0));
  EXPECT_TRUE(preset->CanEditColumn(3));
}

TEST(MemoryBridges, APresetExportsAsABankTheReaderOpens) {
  BridgeRig r;
  TempDir dir;
  FillMemory(r);  // preset 0 plays sample 1
  ASSERT_TRUE(r.hub->Submit(new K7SetObjectNameCommand(r.hub, kTagPreset, 0, u"", u"Lead: A/B"), true));
  r.hub->modified = false;
  const std::u16string bankPath = r.hub->fileName;
  const size_t history = r.hub->HistorySize();
  CCorvelUiBridge* preset = ObjectBridge(r, kTagPreset, 0);
  const path target = dir / "Out.tqb";
  r.files.Choose(target);
  ASSERT_TRUE(preset->OnCommand(kCmdExportPreset));
  ASSERT_EQ(r.files.requests.size(), 1u);
  EXPECT_EQ(r.files.requests[0].initial.filename().u16string(), u"Lead- A-B.tqb");
  EXPECT_EQ(r.files.requests[0].filter, QString::fromStdU16String(CorvelString(242)));
  // A new name becomes a folder holding the bank under its name.
  const path written = std::filesystem::is_directory(target) ? target / "Out.tqb" : target;
  ASSERT_TRUE(std::filesystem::is_regular_file(written));
  // The browser's node of the folder shows the new bank.
  EXPECT_NE(std::find(r.frame.refreshed.begin(), r.frame.refreshed.end(), dir.path()), r.frame.refreshed.end());
  CCorvelDataManager reader(false, 64, 2048, nullptr);
  ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(written), nullptr), 0);
  const CCorvelPreset* back = reader.GetBank()->presets->GetPreset(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::u16string(back->name), u"Lead: A/B");
  EXPECT_NE(reader.GetBank()->samples->GetSample(1), nullptr) << "the sample the preset plays comes along";
  // The memory's own bank stays as it was.
  EXPECT_EQ(r.hub->fileName, bankPath);
  EXPECT_FALSE(r.hub->modified);
  EXPECT_EQ(r.hub->HistorySize(), history);
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false), kOsRegOk);
  std::u16string stored;
  ASSERT_EQ(key.GetString(u"Bank Directory", &stored), kOsRegOk);
  EXPECT_EQ(path(stored), dir.path());
  // Cancelled, nothing is written.
  r.files.Cancel();
  EXPECT_FALSE(static_cast<CMemoryPresetUiBridge*>(preset)->OnExport());
}

TEST(MemoryBridges, ASampleExportsAsWaveOrAiffByTheExtension) {
  BridgeRig r;
  TempDir dir;
  FillMemory(r);
  CMemorySampleUiBridge* sample = static_cast<CMemorySampleUiBridge*>(ObjectBridge(r, kTagSample, 1));
  ASSERT_TRUE(Enabled(sample, kCmdExportSample));
  const struct {
    const char* file;
    const char* module;
  } cases[] = {{"one.WAV", "wave"}, {"two.aif", "aifc"}, {"three.snd", "aifc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const path target = dir / c.file;
    r.files.Choose(target);
    ASSERT_TRUE(sample->OnExport());
    ASSERT_TRUE(std::filesystem::is_regular_file(target));
    EXPECT_FALSE(std::filesystem::exists(path(target) += ".part"));
    const std::string script = std::string("import ") + c.module + ",sys,struct,math\n" + "f=" + c.module +
                               ".open(sys.argv[1],'rb')\n"
                               "n=f.getnframes();w=f.getsampwidth();ch=f.getnchannels()\n"
                               "print('channels=%d'%ch);print('rate=%d'%f.getframerate());print('frames=%d'%n);"
                               "print('width=%d'%w)\n"
                               "d=f.readframes(n);o='<' if '" + c.module + "'=='wave' else '>'\n"
                               "v=struct.unpack(o+'%dh'%(n*ch),d)\n"
                               "print('rms=%.4f'%math.sqrt(sum(x*x for x in v[0::2])/n/32767.0/32767.0))\n";
    const path py = dir / "read.py";
    std::ofstream(py) << script;
    const auto fields = KeyValueLines(RunCommand("python3 -W ignore '" + py.string() + "' '" + target.string() + "' 2>&1"));
    EXPECT_EQ(fields.count("error"), 0u) << fields.at("error");
    EXPECT_EQ(fields.count("channels") ? fields.at("channels") : "", "2");
    EXPECT_EQ(fields.count("rate") ? fields.at("rate") : "", "44100");
    EXPECT_EQ(fields.count("frames") ? fields.at("frames") : "", std::to_string(SineBank::kFrames));
    EXPECT_EQ(fields.count("width") ? fields.at("width") : "", "2");
    // A sine of peak 0.5 has an RMS of 0.3536.
    EXPECT_NEAR(fields.count("rms") ? std::stod(fields.at("rms")) : 0.0, SineBank::kPeak / std::sqrt(2.0), 0.002);
  }
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, false), kOsRegOk);
  std::u16string stored;
  ASSERT_EQ(key.GetString(u"Export Directory", &stored), kOsRegOk);
  EXPECT_EQ(path(stored), dir.path());
  // A file that cannot be made is reported; an old file in its place stays.
  r.files.Choose(dir / "missing" / "x.wav");
  EXPECT_FALSE(sample->OnExport());
  EXPECT_EQ(r.boxes.Count(u"The file could not be saved."), 1);
  // A ROM sample offers no export.
  NodeOf(r, kTagSample, 1)->SetFlags(kNodeReadOnly);
  EXPECT_FALSE(Enabled(sample, kCmdExportSample));
}

// The export's own dialog: picking another type under "Files of type:"
// gives the name that type's extension, and Save writes under that name.
TEST(MemoryBridges, ASampleExportDialogsTypeChangeRenamesTheFileItWrites) {
  BridgeRig r;
  TempDir dir;
  Fill(r, {{0, u"Flute"}}, {{1, u"flute72"}});
  CMemorySampleUiBridge* sample = static_cast<CMemorySampleUiBridge*>(ObjectBridge(r, kTagSample, 1));
  ASSERT_NE(sample, nullptr);
  CCorvelInstrumentUiBridge::WriteSettingsFolderValue(u"Export Directory", dir.path());
  CorvelSetFileDialogScript(nullptr);  // the real window
  QString proposed, shown;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(types && name);
    proposed = name->text();
    ASSERT_EQ(types->count(), 2);
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);  // the user picks the AIFF type
    EXPECT_EQ(types->currentIndex(), 1);
    shown = name->text();
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  });
  ASSERT_TRUE(sample->OnExport());
  ASSERT_EQ(proposed, QStringLiteral("flute72.wav"));
  const QString expected = QStringLiteral("flute72.aif");
  EXPECT_EQ(shown, expected);
  const path written = dir.path() / expected.toStdU16String();
  ASSERT_TRUE(std::filesystem::is_regular_file(written)) << written;
  std::ifstream in(written, std::ios::binary);
  char head[12] = {};
  in.read(head, sizeof head);
  EXPECT_EQ(std::string(head, 4), "FORM");
  EXPECT_EQ(std::string(head + 8, 3), "AIF");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "one file, under the name shown";
}

TEST(MemoryBridges, TheMemoryDroppedOnMultisetupsStoresTheLiveMix) {
  BridgeRig r;
  Fill(r, {{0, u"A"}}, {}, {{0, u"Old"}});
  CCorvelUiBridge* folder = FolderBridge(r, kTagMultisetup);
  {
    Drag two(r, {r.Instrument(), r.Instrument()});
    EXPECT_EQ(folder->OnDragOver(two.data.get(), true, false, false), 0);
  }
  Drag one(r, {r.Instrument()});
  // A right-button drag asks with the menu; Store is its default.
  QString offered;
  CorvelSetMenuTracker([&](QMenu* popup, const QPoint&) {
    offered = popup->title();
    return popup->defaultAction();
  });
  EXPECT_EQ(folder->OnDragOver(one.data.get(), false, true, false), kDropCopy);
  EXPECT_EQ(folder->dropMenuId, 359);
  EXPECT_EQ(folder->OnDrop(one.data.get(), kDropCopy, kDropCopy), 1);
  CorvelSetMenuTracker(nullptr);
  EXPECT_EQ(offered, "Instrument Drop");
  EXPECT_EQ(Names(r, kTagMultisetup), (std::map<int, std::u16string>{{0, u"Old"}, {1, u"New Multisetup"}}));
  // On a multisetup the mix replaces it.
  CCorvelUiBridge* slot = ObjectBridge(r, kTagMultisetup, 0);
  EXPECT_EQ(slot->OnDragOver(one.data.get(), true, false, false), kDropCopy);
  EXPECT_EQ(slot->OnDrop(one.data.get(), kDropCopy, kDropCopy), 1);
  EXPECT_EQ(Names(r, kTagMultisetup).at(0), u"New Multisetup");
  // Load puts a stored one in place of the live mix, as a step of its own.
  ASSERT_TRUE(slot->OnCommand(kCmdLoadMultisetup));
  EXPECT_EQ(UndoLabel(r), 16403u);
}

TEST(MemoryBridges, SelectOnCurrentChannelPutsThePresetOnTheChannel) {
  BridgeRig r;
  Fill(r, {{0, u"A"}, {5, u"F"}});
  r.hints.hints.clear();
  ASSERT_TRUE(ObjectBridge(r, kTagPreset, 5)->OnCommand(kCmdSelectOnCurrentChannel));
  ASSERT_NE(r.hub->Engine(), nullptr);
  EXPECT_EQ(r.hub->Engine()->GetChannelProgram(r.hub->CurrentMidiChannel()), 5);
  EXPECT_TRUE(r.hub->modified);
  EXPECT_TRUE(r.hints.Saw(32));
}
