#pragma once
// The bridge rig with a Library over a real index: banks written into a
// folder of the test's own, indexed once, the Library populated from it.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/CorvelLibraryNodes.h"
#include "browser/bridges/CCorvelLibraryUiBridges.h"
#include "librarian/CorvelWinLibIndex.h"
#include "librarian/LibraryTree.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"

struct LibraryBank {
  std::string file;
  BankContents contents;
};

class LibraryRig {
 public:
  // Without populate the Library node stays as the program starts: unread.
  explicit LibraryRig(const std::vector<LibraryBank>& banks, bool populate = true) {
    root = dir / "banks";
    std::filesystem::create_directories(root);
    for (const LibraryBank& b : banks) WriteOwnBank(root / b.file, b.contents);
    index = std::make_unique<CCorvelWinLibIndex>(dir / "db" / "Library.db");
    EXPECT_TRUE(index->BindDatabaseLibrary(TARROW_VOSTRANESQL));
    EXPECT_EQ(index->Init(), 0);
    EXPECT_EQ(index->StartUpdate(root), 0);
    int state = kLibUpdateRunning;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state == kLibUpdateRunning && std::chrono::steady_clock::now() < deadline) {
      index->GetStatus(&state, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(state, kLibUpdateIdle);
    LibraryServices() = {};
    LibraryServices().index = index.get();
    LibraryServices().isRomPoolBank = [](const std::filesystem::path&) { return false; };
    library = r.root->FindChildByKind(kNodeLibrary);
    EXPECT_NE(library, nullptr);
    if (!library || !populate) return;
    EXPECT_TRUE(library->EnsurePopulated());
    bridge = dynamic_cast<CCorvelLibraryUiBridge*>(r.map.Find(library));
    EXPECT_NE(bridge, nullptr);
    if (bridge) bridge->RefilterEntries();
  }
  ~LibraryRig() { LibraryServices() = {}; }

  CorvelNode* Folder(int kind) const { return library ? library->FindChildByKind(kind) : nullptr; }
  CCorvelUiBridge* FolderBridge(int kind) const { return r.map.Find(Folder(kind)); }
  // The names a folder's list shows, in its rows' order.
  static std::vector<std::u16string> RowNames(const QTreeWidget& list) {
    std::vector<std::u16string> names;
    for (int i = 0; i < list.topLevelItemCount(); ++i) names.push_back(list.topLevelItem(i)->text(0).toStdU16String());
    return names;
  }
  std::vector<std::u16string> Shown(int kind) const {
    QTreeWidget list;
    if (CCorvelUiBridge* b = FolderBridge(kind)) {
      b->InsertColumns(&list);
      b->FillListView(&list, true);
    }
    return RowNames(list);
  }

  BridgeRig r;
  TempDir dir;
  std::filesystem::path root;
  std::unique_ptr<CCorvelWinLibIndex> index;
  CorvelNode* library = nullptr;
  CCorvelLibraryUiBridge* bridge = nullptr;
};
