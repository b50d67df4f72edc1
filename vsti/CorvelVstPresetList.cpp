/*
 * Looks up the hub's bank afresh on each call and counts its presets by position, passing over
 * empty slots.
 */
#include "vsti/CorvelVstPresetList.h"

#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"

namespace {
const CCorvelPresetList* Presets(const CorvelNexus* hub) {
  CCorvelDataManager* data = hub ? hub->DataManager() : nullptr;
  CCorvelData* bank = data ? data->GetBank() : nullptr;
  return bank ? bank->presets : nullptr;
}
}  // namespace

bool CorvelBankPresetList::Exists() const { return Presets(hub_) != nullptr; }

int CorvelBankPresetList::Count() const {
  const CCorvelPresetList* list = Presets(hub_);
  int n = 0;
  if (list)
    for (int32_t i = 0; i < list->GetCount(); ++i)
      if (list->GetPreset(i)) ++n;
  return n;
}

bool CorvelBankPresetList::At(int pos, std::u16string* name, int* number) const {
  const CCorvelPresetList* list = Presets(hub_);
  if (!list || pos < 0) return false;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const CCorvelPreset* p = list->GetPreset(i);
    // Empty slots use up no position: with slots 0 and 2 filled, pos 1 passes slot 0, drops to 0,
    // skips slot 1 and yields number 2.
    if (!p || pos-- > 0) continue;
    // Either output may be null; neither is written when the result is false.
    if (name) p->GetName(*name);
    if (number) *number = i;
    return true;
  }
  return false;
}
