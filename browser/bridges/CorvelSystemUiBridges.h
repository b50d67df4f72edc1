#pragma once
// Bridges of the file-system nodes that differ from the plain kind bridge.
#include <string>

#include "browser/bridges/CCorvelUiBridge.h"

// The presets, samples and multisetups folders of a bank file: the nodes
// have no names of their own, the bridge names them by their kind.
class CCorvelSystemBankFolderUiBridge : public CCorvelKindUiBridge {
 public:
  using CCorvelKindUiBridge::CCorvelKindUiBridge;
  std::u16string GetDisplayName() const override;
};

// Whether the kind is one of a bank file's three folders.
bool IsSystemBankFolderKind(int kind);

// A bank file on disk: Load and Merge of its context menu open it in the
// memory through the memory's bridge, which asks its questions.
class CCorvelSystemBankFileUiBridge : public CCorvelKindUiBridge {
 public:
  static constexpr int kCmdLoad = 32926;
  static constexpr int kCmdMerge = 32927;
  CCorvelSystemBankFileUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                const char* className);
};
