#include "browser/bridges/CorvelSystemUiBridges.h"

#include "browser/CorvelNode.h"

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
