// A multisetup's part and master settings read by parameter id.
#include "model/CorvelMultiSetup.h"
#include "model/CorvelParamIds.h"

void CCorvelMultiSetup::PartParam(int32_t partIndex, int32_t id, CorvelValue& value) const {
  const bool inRange = partIndex >= 0 && partIndex < kParts;
  const CorvelMultiPart* part = inRange ? &parts[partIndex] : nullptr;
  // What a part setting reads as when the index names no part.
  auto partValue = [&](int32_t outside, auto read) { value = CorvelValue::Int(part ? read(*part) : outside); };

  for (int32_t m = 0; m < kMasterEffects; ++m) {
    const int32_t typeId = 9092 + m * kCorvelParamInstanceStride;
    if (id == typeId || id == typeId + 1) {
      value = CorvelEffectTypeValue(masterEffects_[m], id == typeId + 1);
      return;
    }
  }
  if (id >= 327 && id <= 338)
    return partValue(-1, [id](const CorvelMultiPart& p) { return int32_t{p.controllers[id - 327]}; });
  if (id >= 677 && id <= 680)
    return partValue(-1, [id](const CorvelMultiPart& p) { return int32_t{p.controllers[id - 677 + 12]}; });
  if (id >= 864 && id <= 866) {
    value = CorvelValue::Int(masterEnables[id - 864]);
    return;
  }
  switch (id) {
    case 319: value = CorvelValue::Float(tempo); return;
    case 321: return partValue(-1, [](const CorvelMultiPart& p) { return int32_t{p.presetNumber}; });
    case 322: return partValue(-1, [](const CorvelMultiPart& p) { return int32_t{p.channelSetting}; });
    case 323: return partValue(-1, [](const CorvelMultiPart& p) { return int32_t{p.volume}; });
    case 324: return partValue(-1, [](const CorvelMultiPart& p) { return int32_t{p.pan}; });
    case 551: return partValue(255, [](const CorvelMultiPart& p) { return int32_t{p.filterSetting}; });
    case 628: return partValue(0, [](const CorvelMultiPart& p) { return int32_t{p.outputBus}; });
    case 629:
      value = CorvelValue::Int(partIndex >= 0 && partIndex < 4 ? masterOutputs[partIndex] : 0);
      return;
    case 800:
    case 801:
      value = CorvelValue::Int(inRange ? insertEnables[partIndex][id - 800] : 0);
      return;
    case 820: value = CorvelValue::Int(inRange ? tempoLocks[partIndex] : 0); return;
    default: value = CorvelValue::Int(0); return;
  }
}
