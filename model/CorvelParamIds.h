#pragma once
#include <cstdint>

#include "platform/CorvelValue.h"

class CCorvelEffect;
class CCorvelMultiSetup;
class CCorvelPreset;

// Parameter ids are 16 bits: the low 12 the base number, the upper 4 the
// instance of a repeated block.
constexpr int32_t kCorvelParamInstanceStride = 4096;
// Parameter 0 (wet/dry) .. 24 of an effect record, per instance.
constexpr int32_t kCorvelEffectParamBase = 902;
constexpr int32_t kCorvelEffectParamCount = 25;

// The type of the effect in a slot as its catalogue index (an integer) or its
// type code (a float); -1 or -1.0 when the slot is empty, the record has no
// definition or there is no catalogue.
CorvelValue CorvelEffectTypeValue(const CCorvelEffect* slot, bool asTypeCode);

// When the id names a parameter of an effect record (instance `firstInstance`
// .. firstInstance + count - 1), gives the instance offset and the record's
// parameter index.
bool CorvelEffectParamOfId(int32_t id, int32_t firstInstance, int32_t count, int32_t& which, int32_t& index);

// A preset's parameter wherever it lives: ids 902..926 and 4998..5022 in the
// records of effects A and B (an empty slot answers nothing), every other id
// in the preset.
void CorvelPresetParamById(CCorvelPreset& preset, int32_t id, CorvelValue& value, int32_t mode);
// The master effect records' parameters of a multisetup (9094.., 13190..,
// 17286..). False when the id is not one of them.
bool CorvelMasterEffectParam(CCorvelMultiSetup& multi, int32_t id, CorvelValue& value, int32_t mode);
