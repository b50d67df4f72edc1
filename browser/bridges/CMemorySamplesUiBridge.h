#pragma once
// The memory's samples folder: its columns and comparators, and what is
// particular to samples on top of the folder base: imports dropped on it, a
// Delete and a Cut that warn about samples presets still play, Delete Unused
// Samples and the export of the selected samples into a folder.
#include <vector>

#include "browser/bridges/CMemoryFolderUiBridges.h"

enum CorvelMemorySamplesCommand : int {
  kCmdDeleteUnusedSamples = 32845,
  kCmdExportSamples = 32907,
  kCmdExternalEdit = 32972,
};

class CMemorySamplesUiBridge : public CMemoryFolderUiBridge {
 public:
  CMemorySamplesUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  const char* ClassName() const override { return "CMemorySamplesUiBridge"; }
  int InsertColumns(QTreeWidget* list) override;
  CompareFunction GetCompareFunction(int column) const override;

  static int CompareSizes(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareChannels(const CorvelNode* a, const CorvelNode* b, bool ascending);
  static int CompareRates(const CorvelNode* a, const CorvelNode* b, bool ascending);
};
