// The file-system nodes in a tree widget through their bridges: names by
// kind for a bank file's folders, expand marks where there is something to
// show, and a picture of the tree to look at.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "browser/CorvelSystemNodes.h"
#include "model/CorvelPreset.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"

namespace fs = std::filesystem;

TEST(SystemTree, DesktopBankFileAndFoldersShowWithTheirBridgesNames) {
  TempDir dir;
  // The value is copied because setenv may invalidate the pointer getenv returned; afterwards
  // oldHome is only tested for null, which tells an unset HOME from an empty one.
  const char* oldHome = std::getenv("HOME");
  const std::string saved = oldHome ? oldHome : "";
  // Must precede the BridgeRig below, so that its Desktop node lists this temporary folder.
  setenv("HOME", dir.path().c_str(), 1);
  {
    CCorvelDataManager manager(false, 64, 22050, nullptr);
    SineBank::Fill(*manager.GetBank());
    manager.GetBank()->presets->GetPreset(0)->SetName(u"Warm Strings", 12);
    // The length counts characters without the terminator. Slot 1 holds the bank's only sample, so
    // it appears as child 0 of the Samples folder.
    manager.GetBank()->samples->GetSample(1)->SetName(u"Cello C3", 8);
    ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(dir / "Strings.tqb"), kCorvelWriteOwnSave, nullptr), 0);
  }
  // A folder left here would add a fourth name to the Desktop list expected below; remove_all
  // accepts a missing path.
  fs::remove_all(dir / "SamplePool");
  fs::create_directories(dir / "Samples" / "Drums");
  std::ofstream(dir / "Samples" / "Drums" / "kick.wav") << "x";
  std::ofstream(dir / "Samples" / "hat.aif") << "x";
  std::ofstream(dir / "notes.txt") << "x";
  // The link points back at its own folder. Neither it nor notes.txt may appear in the tree.
  fs::create_directory_symlink(".", dir / "loop");
  {
    BridgeRig rig;
    CorvelNode* desktop = rig.root->FindChildByKind(kNodeDesktop);
    ASSERT_NE(desktop, nullptr);
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.resize(320, 360);
    // The tree shows the Desktop opened down to the bank's sample and the audio files.
    std::function<void(CorvelNode*, QTreeWidgetItem*, int)> add = [&](CorvelNode* n, QTreeWidgetItem* parent,
                                                                      int depth) {
      CCorvelUiBridge* b = rig.map.Find(n);
      ASSERT_NE(b, nullptr);
      QTreeWidgetItem* item = b->InsertTreeItem(&tree, parent);
      // The item is inserted before this check, so a node at depth 6 still shows but stays closed.
      // Computer is never populated, which keeps the test independent of the machine's drives.
      if (depth > 5 || n->GetKind() == kNodeMyComputer) return;
      n->EnsurePopulated();
      for (CorvelNode* c : n->Children()) add(c, item, depth + 1);
      item->setExpanded(true);
    };
    add(desktop, nullptr, 0);
    QTreeWidgetItem* top = tree.topLevelItem(0);
    ASSERT_NE(top, nullptr);
    QStringList names;
    for (int i = 0; i < top->childCount(); ++i) names << top->child(i)->text(0);
    EXPECT_EQ(names, (QStringList{"Computer", "Samples", "Strings.tqb"}));
    QTreeWidgetItem* bank = top->child(2);
    ASSERT_EQ(bank->childCount(), 3);
    EXPECT_EQ(bank->child(0)->text(0), "Presets");
    EXPECT_EQ(bank->child(1)->text(0), "Samples");
    EXPECT_EQ(bank->child(2)->text(0), "Multisetups");
    ASSERT_EQ(bank->child(1)->childCount(), 1);
    EXPECT_EQ(bank->child(0)->child(0)->text(0), "Warm Strings");
    EXPECT_EQ(bank->child(1)->child(0)->text(0), "Cello C3");
    EXPECT_EQ(top->text(0), "Desktop");
    // Computer has no child items here, so its expand mark must come from the indicator policy.
    EXPECT_EQ(top->child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    tree.show();
    QApplication::processEvents();
    const QString shot = QString::fromStdString((fs::path(TARROW_BINARY_DIR) / "bridges_system_tree.png").string());
    EXPECT_TRUE(tree.grab().save(shot));
  }
  oldHome ? setenv("HOME", saved.c_str(), 1) : unsetenv("HOME");
}
