#pragma once
// The bridges of the Library's folders and of the nodes of the older
// samplers' CD-ROMs: their names, list rows, descriptions, the Load and Merge
// of a CD bank, and what a CD bank or object turns into when it is dragged out.
#include "browser/bridges/CCorvelLibraryUiBridges.h"
#include "browser/bridges/CCorvelUiBridge.h"

class CorvelK7CdBankNode;

// The bridge of a Library or CD-ROM node kind, or null for other kinds.
std::unique_ptr<CCorvelUiBridge> CreateLibraryCdBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                       CCorvelUiBridgeMap* map, const char* className);

class CCorvelK7CdFolderUiBridge : public CCorvelKindUiBridge {
 public:
  CCorvelK7CdFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                            const char* className);
  std::u16string GetDescription() const override;
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
};

class CCorvelK7CdBankUiBridge : public CCorvelKindUiBridge {
 public:
  static constexpr int kCmdCdLoad = 32926;
  static constexpr int kCmdCdMerge = 32927;
  CCorvelK7CdBankUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map, const char* className);
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
  std::u16string GetDescription() const override;
  // Other programs get the bank as a file, copied when they take the drop.
  void OfferDragData(QMimeData* data) override;
  // The whole bank file, copied from the disc.
  bool RenderFileContents(QByteArray* out) override;
  // Load (merge off) or Merge through the memory's bridge.
  bool OpenInMemory(bool merge);
};

// The bank's Presets and Samples folders.
class CK7CdBankFolderUiBridge : public CCorvelKindUiBridge {
 public:
  CK7CdBankFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map, const char* className);
  std::u16string GetDescription() const override;
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;
};

class CK7CdBankObjectUiBridge : public CCorvelKindUiBridge {
 public:
  CK7CdBankObjectUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map, const char* className);
  // FormatByteSize's unit: samples in kilobytes (3), presets in bytes (2).
  int GetSizeUnit() const;
  void FillSubItems(QTreeWidget* list, QTreeWidgetItem* item) override;
  std::u16string GetDescription() const override;
  void OfferDragData(QMimeData* data) override;
  // A bank in the older format that holds this object only; only objects of
  // banks of that format can be written so.
  bool RenderFileContents(QByteArray* out) override;
};
