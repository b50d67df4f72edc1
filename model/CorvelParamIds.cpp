/*
 * Routes parameter ids to effects. An id is an instance number times the stride plus a base
 * number; instances from 0 up address a preset's effect slots, those from 2 up the master effects.
 * The ranges can overlap, so the function called decides which is meant.
 */
#include "model/CorvelParamIds.h"

#include "model/CorvelEffect.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/UCvEffectCreator.h"

CorvelValue CorvelEffectTypeValue(const CCorvelEffect* slot, bool asTypeCode) {
  CorvelGuid guid;
  // An empty slot, a missing creator or a record without a GUID all read as -1.
  if (!slot || !gCvEffectCreator || !slot->GetGuid(guid))
    return asTypeCode ? CorvelValue::Float(-1.0f) : CorvelValue::Int(-1);
  return asTypeCode ? CorvelValue::Float(gCvEffectCreator->TypeCodeOfGuid(guid))
                    : CorvelValue::Int(gCvEffectCreator->IndexOfGuid(guid));
}

bool CorvelEffectParamOfId(int32_t id, int32_t firstInstance, int32_t count, int32_t& which, int32_t& index) {
  if (id < 0 || id > 0xFFFF) return false;
  const int32_t instance = id / kCorvelParamInstanceStride;
  const int32_t base = id % kCorvelParamInstanceStride;
  if (instance < firstInstance || instance >= firstInstance + count) return false;
  if (base < kCorvelEffectParamBase || base >= kCorvelEffectParamBase + kCorvelEffectParamCount) return false;
  // With firstInstance 2 and count 3, instances 2..4 give 0..2. On false neither output is
  // touched.
  which = instance - firstInstance;
  index = base - kCorvelEffectParamBase;
  return true;
}

void CorvelPresetParamById(CCorvelPreset& preset, int32_t id, CorvelValue& value, int32_t mode) {
  int32_t slot = 0, index = 0;
  if (!CorvelEffectParamOfId(id, 0, CCorvelPreset::kEffectSlots, slot, index)) return preset.Param(id, value, mode);
  if (CCorvelEffect* effect = preset.GetEffect(slot)) effect->Param(index, value, mode);
}

bool CorvelMasterEffectParam(CCorvelMultiSetup& multi, int32_t id, CorvelValue& value, int32_t mode) {
  int32_t which = 0, index = 0;
  if (!CorvelEffectParamOfId(id, 2, CCorvelMultiSetup::kMasterEffects, which, index)) return false;
  if (CCorvelEffect* effect = multi.GetMasterEffect(which)) effect->Param(index, value, mode);
  // True means the id was a master one, even if the slot is empty and value stays unchanged.
  return true;
}
