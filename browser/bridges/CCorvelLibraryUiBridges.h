#pragma once
// The bridges of the Library: the Library itself, which holds the library
// filter's search text and category and hides the entries that do not pass
// them, its banks, presets and samples folders with their list columns and
// sorts, and the preset and sample entries found in bank files on disk.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/CorvelListColumns.h"

enum CorvelLibraryHint : int {
  kHintLibraryFiltered = 16,  // a Library folder was filtered again: its lists refill
};


// The bridge of a Library node kind (45 to 50), or null for other kinds.
std::unique_ptr<CCorvelUiBridge> CreateLibraryUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                       CCorvelUiBridgeMap* map, const char* className);

class CCorvelLibraryUiBridge : public CCorvelKindUiBridge {
 public:
  CCorvelLibraryUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map, const char* className);

  // Each stores the text lower-cased and runs the query, unless it equals the
  // current one when letter case is ignored.
  void SetSearchText(const std::u16string& text);
  void SetCategoryFilter(const std::u16string& text);
  // The entry lists again from the nodes now in the Library; no entry's
  // hidden flag changes.
  void RefilterEntries();
  // The first occurrence among the bank entries, else among the object entries.
  void RemoveEntry(CCorvelUiBridge* bridge);
  // Hides every entry whose name lacks the search text and every preset and
  // sample of another category; each folder that has entries refills.
  void RunQuery();

  const std::u16string& SearchText() const { return searchText_; }
  const std::u16string& CategoryFilter() const { return categoryFilter_; }
  const std::vector<CCorvelUiBridge*>& BankEntries() const { return bankEntries_; }
  const std::vector<CCorvelUiBridge*>& ObjectEntries() const { return objectEntries_; }

 private:
  std::u16string searchText_;
  std::u16string categoryFilter_;
  // Not owned: each bridge lives with its node.
  std::vector<CCorvelUiBridge*> bankEntries_;
  std::vector<CCorvelUiBridge*> objectEntries_;
};

// The Library's three folders, named after what they hold; the status bar
// shows how many items each has.
class CCorvelLibraryFolderUiBridge : public CCorvelKindUiBridge {
 public:
  CCorvelLibraryFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                               const char* className);
  std::u16string GetDescription() const override;
};

// The indexed bank files. Their rows are the bank-file nodes' own.
class CCorvelLibraryBanksUiBridge : public CCorvelLibraryFolderUiBridge {
 public:
  using CCorvelLibraryFolderUiBridge::CCorvelLibraryFolderUiBridge;
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;

  // The bank files by size, type (extension) and last change.
  static int CompareBySize(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareByType(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareByModified(const CorvelNode* a, const CorvelNode* b, bool ascending);
};

// The presets and samples folders share their sorts.
class CCorvelLibraryObjectsUiBridge : public CCorvelLibraryFolderUiBridge {
 public:
  using CCorvelLibraryFolderUiBridge::CCorvelLibraryFolderUiBridge;
  CompareFunction GetCompareFunction(int column) const override;

  // Bank-file paths by code value, the shorter first where one begins the other.
  static int CompareBankPaths(const CorvelNode* a, const CorvelNode* b, bool ascending);
  // Categories, letters in any case.
  static int CompareCategories(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareSizes(const CorvelNode* a, const CorvelNode* b, bool ascending);
};

class CCorvelLibraryPresetsUiBridge : public CCorvelLibraryObjectsUiBridge {
 public:
  using CCorvelLibraryObjectsUiBridge::CCorvelLibraryObjectsUiBridge;
  int InsertColumns(QTreeWidget* list) override;
};

class CCorvelLibrarySamplesUiBridge : public CCorvelLibraryObjectsUiBridge {
 public:
  using CCorvelLibraryObjectsUiBridge::CCorvelLibraryObjectsUiBridge;
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
};

// A preset or sample found in a bank file: its rows name the bank and the
// category; auditioning and merging it are the memory's commands.
class CCorvelLibraryObjectUiBridge : public CCorvelKindUiBridge {
 public:
  using CCorvelKindUiBridge::CCorvelKindUiBridge;
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
};

class CCorvelLibraryPresetUiBridge : public CCorvelLibraryObjectUiBridge {
 public:
  using CCorvelLibraryObjectUiBridge::CCorvelLibraryObjectUiBridge;
};

class CCorvelLibrarySampleUiBridge : public CCorvelLibraryObjectUiBridge {
 public:
  CCorvelLibrarySampleUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                               const char* className);
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
  std::u16string GetDescription() const override;
};

// The memory's bridge takes the command (it acts on the selection); false
// when the tree has no memory.
bool CorvelSendToMemoryBridge(const CCorvelUiBridge* from, int command);
