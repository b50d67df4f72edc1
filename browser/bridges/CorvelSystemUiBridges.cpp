#include "browser/bridges/CorvelSystemUiBridges.h"

#include "browser/CorvelNode.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"

bool IsSystemBankFolderKind(int kind) {
  return kind == kNodeSystemBankPresets || kind == kNodeSystemBankSamples || kind == kNodeSystemBankMultisetups;
}

std::u16string CCorvelSystemBankFolderUiBridge::GetDisplayName() const {
  switch (Node() ? Node()->GetKind() : 0) {
    case kNodeSystemBankPresets:
      return u"Presets";
    case kNodeSystemBankSamples:
      return u"Samples";
    case kNodeSystemBankMultisetups:
      return u"Multisetups";
    default:
      return CCorvelKindUiBridge::GetDisplayName();
  }
}

CCorvelSystemBankFileUiBridge::CCorvelSystemBankFileUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                             CCorvelUiBridgeMap* map, const char* className)
    : CCorvelKindUiBridge(node, owner, map, className) {
  auto open = [this](bool merge) {
    CorvelNode* root = Node() ? Node()->GetRoot() : nullptr;
    auto* memory = dynamic_cast<CCorvelInstrumentUiBridge*>(FindBridge(root ? root->FindChildByKind(kNodeInstrument) : nullptr));
    if (memory) memory->OpenNode(Node(), merge);
  };
  Commands().Add({kCmdLoad, [open] { open(false); }, nullptr, nullptr, nullptr});
  Commands().Add({kCmdMerge, [open] { open(true); }, nullptr, nullptr, nullptr});
  // A file holds no folder.
  Commands().Add({kCmdNewFolder, nullptr, [] { return false; }, nullptr, nullptr});
}
