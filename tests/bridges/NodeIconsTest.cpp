// The icons the bridges show: each node's own, at both sizes, in the tree's
// items and the list's rows, the open form of an expanded folder, a change of
// state shown on the next update; and a picture of a tree with every sort of
// node to look at.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "app/CorvelIcons.h"
#include "browser/CorvelLibraryNodes.h"
#include "browser/CorvelNodeIcons.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"

namespace fs = std::filesystem;

namespace {
struct Home {
  TempDir dir;
  std::string old;
  bool had = false;
  Home() {
    if (const char* h = std::getenv("HOME")) old = h, had = true;
    setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(SineBank::Save(dir / "Strings.tqb", 440.0), 0);
    fs::create_directories(dir / "Samples" / "Drums");
    std::ofstream(dir / "Samples" / "Drums" / "kick.wav") << "x";
    std::ofstream(dir / "Samples" / "hat.aif") << "x";
    std::ofstream(dir / "Samples" / "old.k7b") << "x";
    fs::create_directory_symlink("Samples/Drums", dir / "Drums Link");
  }
  ~Home() { had ? setenv("HOME", old.c_str(), 1) : unsetenv("HOME"); }
};

// The tree opened down to depth, each item through its node's bridge; the
// drives are listed but not opened.
void Fill(BridgeRig& rig, QTreeWidget& tree, CorvelNode* node, QTreeWidgetItem* parent, int depth) {
  CCorvelUiBridge* b = rig.map.Find(node);
  if (!b || b->hidden) return;  // the memory and the Library too, which the browser's trees leave out
  QTreeWidgetItem* item = b->InsertTreeItem(&tree, parent);
  if (depth == 0 || node->GetKind() == kNodeSystemDrive) return;
  node->EnsurePopulated();
  for (CorvelNode* c : node->Children()) Fill(rig, tree, c, item, depth - 1);
  b->UpdateTreeItemChildren(item);
  if (item->childCount() > 0) item->setExpanded(true);
}

void Walk(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& visit) {
  visit(item);
  for (int i = 0; i < item->childCount(); ++i) Walk(item->child(i), visit);
}
}  // namespace

TEST(NodeIcons, EveryNodeOfTheTreeShowsItsOwnIconAtBothSizes) {
  Home home;
  BridgeRig rig;
  LibraryServices() = {};
  FillMemory(rig);
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  CCorvelUiBridge::FollowExpansion(&tree, &rig.map);
  for (CorvelNode* top : rig.root->Children()) Fill(rig, tree, top, nullptr, 5);
  std::set<int> kinds, icons;
  int links = 0;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    Walk(tree.topLevelItem(i), [&](QTreeWidgetItem* item) {
      CorvelNode* node = CCorvelUiBridge::NodeOfItem(item);
      ASSERT_NE(node, nullptr);
      CCorvelUiBridge* b = rig.map.Find(node);
      const bool open = item->isExpanded();
      EXPECT_EQ(b->IconId(), CorvelNodeIconId(*node)) << "kind " << node->GetKind();
      kinds.insert(node->GetKind());
      icons.insert(CorvelNodeIconId(*node, open));
      if (b->IconId() == kIconNone) return;
      EXPECT_EQ(b->Icon().pixmap(16, 16).size(), QSize(16, 16)) << "kind " << node->GetKind();
      EXPECT_EQ(b->Icon().pixmap(32, 32).size(), QSize(32, 32)) << "kind " << node->GetKind();
      // An expanded folder of the disk shows itself open, every other item its one icon.
      EXPECT_EQ(item->icon(0).cacheKey(), CorvelLoadIcon(CorvelNodeIconId(*node, open), CorvelNodeIsLink(*node)).cacheKey())
          << "kind " << node->GetKind();
      if (item->text(0) == "Drums Link") {
        ++links;
        EXPECT_TRUE(CorvelNodeIsLink(*node));
        EXPECT_NE(item->icon(0).cacheKey(), CorvelLoadIcon(kIconFolderOpen).cacheKey()) << "a link shows its mark";
      }
    });
  for (const int kind : {kNodeInstrument, kNodeMemorySamples, kNodeMemoryPresets, kNodeMemorySample,
                         kNodeMemoryPreset, kNodePresetVoiceZones, kNodeLibrary, kNodeLibraryBanksFolder, kNodeDesktop,
                         kNodeMyComputer, kNodeSystemDrive, kNodeSystemFolder, kNodeSystemTqFile, kNodeSystemBankPreset,
                         kNodeSystemBankSample, kNodeSystemAudioFile})
    EXPECT_TRUE(kinds.count(kind)) << "the tree shows no node of kind " << kind;
  EXPECT_TRUE(icons.count(kIconFolderOpen));
  EXPECT_TRUE(icons.count(kIconFolderClosed));
  EXPECT_TRUE(icons.count(kIconQvxBank)) << "old.k7b";
  EXPECT_EQ(links, 1);

  // Collapsing a folder closes its icon again.
  QTreeWidgetItem* desktop = nullptr;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    if (CCorvelUiBridge::NodeOfItem(tree.topLevelItem(i))->GetKind() == kNodeDesktop) desktop = tree.topLevelItem(i);
  ASSERT_NE(desktop, nullptr);
  QTreeWidgetItem* samples = nullptr;
  for (int i = 0; i < desktop->childCount(); ++i)
    if (desktop->child(i)->text(0) == "Samples") samples = desktop->child(i);
  ASSERT_NE(samples, nullptr);
  ASSERT_TRUE(samples->isExpanded());
  samples->setExpanded(false);
  EXPECT_EQ(samples->icon(0).cacheKey(), CorvelLoadIcon(kIconFolderClosed).cacheKey());
  samples->setExpanded(true);
  EXPECT_EQ(samples->icon(0).cacheKey(), CorvelLoadIcon(kIconFolderOpen).cacheKey());

  tree.resize(300, 760);
  tree.show();
  QApplication::processEvents();
  const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(tree.grab().save(QString::fromStdString((out / "browser-tree-icons.png").string())));
  // The same tree at twice the density.
  QPixmap dense(tree.size() * 2);
  dense.setDevicePixelRatio(2.0);
  tree.render(&dense);
  EXPECT_TRUE(dense.save(QString::fromStdString((out / "browser-tree-icons-2x.png").string())));
}

TEST(NodeIcons, ASampleThatBecomesReadOnlyShowsTheRomIconOnItsNextUpdate) {
  BridgeRig rig;
  FillMemory(rig);
  CorvelNode* samples = rig.Instrument()->FindChildByKind(kNodeMemorySamples);
  ASSERT_NE(samples, nullptr);
  ASSERT_FALSE(samples->Children().empty());
  CorvelNode* sample = samples->Children().front();
  CCorvelUiBridge* b = rig.map.Find(sample);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->IconId(), kIconSample);
  sample->SetFlags(kNodeReadOnly);
  // The list's row asks for the icon as it is now.
  QTreeWidget list;
  ASSERT_TRUE(rig.map.Find(samples)->InsertListItem(sample, &list, 0, false));
  EXPECT_EQ(b->IconId(), kIconRomSample);
  EXPECT_EQ(list.topLevelItem(0)->icon(0).cacheKey(), CorvelLoadIcon(kIconRomSample).cacheKey());
  sample->SetFlags(0, kNodeReadOnly);
  b->UpdateIcons();
  EXPECT_EQ(b->IconId(), kIconSample);
}

TEST(NodeIcons, TheFrameWithItsToolbarsAndTheBrowsersTreeToLookAt) {
  Home home;
  BridgeRig rig;
  LibraryServices() = {};
  FillMemory(rig);
  setenv("JACK_DEFAULT_SERVER", "tarrow-bridges-test-no-server", 1);
  {
    CMainFrame frame(std::make_unique<CCorvelDoc>(nullptr));
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    CCorvelUiBridge::FollowExpansion(tree, &rig.map);
    for (CorvelNode* top : rig.root->Children()) Fill(rig, *tree, top, nullptr, 3);
    frame.Splitter()->SetLeftPane(tree);
    ASSERT_EQ(frame.Splitter()->LeftPane(), tree);
    frame.resize(1000, 720);
    frame.show();
    QApplication::processEvents();
    EXPECT_GT(tree->topLevelItemCount(), 2);
    const fs::path out = fs::path(TARROW_BINARY_DIR) / "screenshots";
    fs::create_directories(out);
    EXPECT_TRUE(frame.grab().save(QString::fromStdString((out / "main-frame-browser-icons.png").string())));
  }
}
