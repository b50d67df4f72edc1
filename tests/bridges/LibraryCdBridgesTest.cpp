// The bridges of the Library's folders and of the CD-ROM nodes: names, list
// rows, a CD bank loaded and merged into memory, and banks and objects
// copied out of the disc.
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>

#include "app/CorvelIcons.h"
#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelLibraryNodes.h"
#include "browser/bridges/CorvelLibraryCdBridges.h"
#include "librarian/LibraryTree.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/bridges/CdRig.h"

namespace {

std::vector<uint8_t> LegacyBank(const BankContents& contents) {
  CCorvelData bank;
  FillLibraryBank(bank, contents);
  return LegacyBankBytes(bank);
}

int Count(CCorvelList* list) { return CountOccupied(list); }

class CdBridges : public CdImageTest {
 protected:
  void SetUp() override {
    using namespace legacy_test;
    bankBytes = LegacyBank({{{0, u"Grand", u""}, {128, u"Honky", u""}}, {{1, u"Low C", u"", 30000, false}}});
    Mount({{"OTHER", Pattern(5000, 9), "TEXT"}, {"PIANO:1", bankBytes, "K7B0", 0x21, {7, 3, 4, 11}}});  // fragmented
  }
  std::vector<uint8_t> bankBytes;
};

TEST_F(CdBridges, TheDiscsNodesShowTheirIconsInTheTree) {
  const CorvelNode* presets = bank->Children()[0];
  const CorvelNode* samples = bank->Children()[1];
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  struct Case {
    const CorvelNode* node;
    int icon;
  } cases[] = {{folder, kIconObjectFolder},        {bank, kIconQvxBank},
               {presets, kIconObjectFolder},       {presets->Children()[0], kIconPreset},
               {samples, kIconObjectFolder},       {samples->Children()[0], kIconSample}};
  std::map<const CorvelNode*, QTreeWidgetItem*> items;
  for (const Case& c : cases) {
    CCorvelUiBridge* b = r.map.Find(c.node);
    ASSERT_NE(b, nullptr);
    items[c.node] = b->InsertTreeItem(&tree, c.node == folder ? nullptr : items[c.node->Parent()]);
    EXPECT_EQ(b->IconId(), c.icon) << b->ClassName();
    EXPECT_EQ(items[c.node]->icon(0).cacheKey(), CorvelLoadIcon(c.icon).cacheKey()) << b->ClassName();
  }
  tree.expandAll();
  tree.resize(240, 160);
  tree.show();
  QApplication::processEvents();
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(tree.grab().save(QString::fromStdString((out / "browser-cd-icons.png").string())));
}

TEST_F(CdBridges, ACdBankMergesAsOneUndoStepAndLoadsInPlaceOfTheMemory) {
  const int presetsBefore = Count(Memory()->presets);
  const int samplesBefore = Count(Memory()->samples);
  CCorvelUiBridge* b = r.map.Find(bank);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->ClassName(), "CCorvelK7CdBankUiBridge");

  ASSERT_TRUE(b->OnCommand(CCorvelK7CdBankUiBridge::kCmdCdMerge));
  EXPECT_EQ(Count(Memory()->presets), presetsBefore + 2);
  EXPECT_EQ(Count(Memory()->samples), samplesBefore + 1);
  EXPECT_EQ(r.hub->HistorySize(), 1u);
  EXPECT_TRUE(r.hub->modified);
  ASSERT_FALSE(r.frame.progress.empty());
  EXPECT_EQ(r.frame.progress.back(), QStringLiteral("Merging PIANO:1..."));
  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdUndo));
  EXPECT_EQ(Count(Memory()->presets), presetsBefore);
  EXPECT_EQ(Count(Memory()->samples), samplesBefore);
  // The memory's tree follows.
  EXPECT_EQ(r.Instrument()->FindMemoryFolder(kTagPreset)->Children().size(), static_cast<size_t>(presetsBefore));

  // Load replaces the memory (the question about unsaved changes answered No).
  r.hub->modified = true;
  r.boxes.Answer(u"", kIdsNo);
  ASSERT_TRUE(b->OnCommand(CCorvelK7CdBankUiBridge::kCmdCdLoad));
  EXPECT_EQ(Count(Memory()->presets), 2);
  EXPECT_EQ(Count(Memory()->samples), 1);
  EXPECT_EQ(r.hub->HistorySize(), 0u);
  EXPECT_FALSE(r.hub->modified);
}

TEST_F(CdBridges, RowsNamesAndDescriptionsOfTheCdNodes) {
  const CorvelNode* presets = bank->Children()[0];
  const CorvelNode* samples = bank->Children()[1];
  EXPECT_EQ(presets->Name(), u"Presets");
  EXPECT_EQ(samples->Name(), u"Samples");
  EXPECT_EQ(r.map.Find(folder)->GetDescription(), u"BANKS (1 items)");

  QTreeWidget list;
  struct Case {
    const CorvelNode* node;
    int columns;
    std::vector<QString> cells;
  } cases[] = {
      {bank, 3, {QStringLiteral("0")}},
      {presets->Children()[1], 4, {QStringLiteral("P128"), QStringLiteral("001:000")}},
      {samples->Children()[0], 3, {QStringLiteral("S001")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node->Name().begin(), c.node->Name().end()));
    CCorvelUiBridge* parent = r.map.Find(c.node->Parent());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->InsertColumns(&list), c.columns);
    auto* item = new QTreeWidgetItem(&list);
    r.map.Find(c.node)->FillSubItems(&list, item);
    for (size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(item->text(static_cast<int>(i) + 1), c.cells[i]);
    EXPECT_FALSE(item->text(c.columns - 1).isEmpty()) << "the size column";
  }
  // Bank:Prog sorts as the ID does.
  CCorvelUiBridge* presetsBridge = r.map.Find(presets);
  EXPECT_EQ(presetsBridge->GetCompareFunction(1), presetsBridge->GetCompareFunction(2));
  EXPECT_LT(presetsBridge->GetCompareFunction(1)(presets->Children()[0], presets->Children()[1], true), 0);
  EXPECT_GT(presetsBridge->GetCompareFunction(1)(presets->Children()[0], presets->Children()[1], false), 0);
}

TEST_F(CdBridges, ABankAndAPresetAreCopiedOutOfTheDisc) {
  QByteArray whole;
  ASSERT_TRUE(r.map.Find(bank)->RenderFileContents(&whole));
  EXPECT_EQ(std::vector<uint8_t>(whole.begin(), whole.end()), bankBytes);

  // One preset becomes a bank of the older format that holds it.
  const CorvelNode* honky = bank->Children()[0]->Children()[1];
  QByteArray one;
  ASSERT_TRUE(r.map.Find(honky)->RenderFileContents(&one));
  CCorvelMemoryStream in(new CCorvelPtrHandle(static_cast<void*>(one.data()),
                                              static_cast<uint32_t>(one.size())),
                         true);
  CCorvelData read(&in, 0, nullptr, nullptr, nullptr);
  ASSERT_EQ(in.GetStatus(), kCorvelOk);
  EXPECT_EQ(Count(read.presets), 1);
  EXPECT_NE(read.presets->GetAt(128), nullptr);
  EXPECT_NE(read.currentMultiSetup, nullptr);
}

TEST(LibraryBridges, TheLibraryFoldersAreNamedAfterWhatTheyHold) {
  BridgeRig r;
  LibraryServices() = {};
  CorvelNode* library = r.root->FindChildByKind(kNodeLibrary);
  ASSERT_NE(library, nullptr);
  ASSERT_TRUE(library->EnsurePopulated());
  ASSERT_EQ(library->Children().size(), 3u);
  EXPECT_EQ(library->Children()[0]->Name(), u"Banks");
  EXPECT_EQ(library->Children()[1]->Name(), u"Presets");
  EXPECT_EQ(library->Children()[2]->Name(), u"Samples");
}

}  // namespace
