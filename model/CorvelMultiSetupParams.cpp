// A multisetup's part and master settings read by parameter id.
#include "model/CorvelMultiSetup.h"
#include "model/CorvelParamIds.h"

// Sets value on every path, even for an unknown id or a bad index, so the result alone does not
// reveal a failed lookup: a pan of -1 can be a stored setting or the answer for a missing part.
// The tempo, master effect and master enable ids ignore partIndex.
void CCorvelMultiSetup::PartParam(int32_t partIndex, int32_t id, CorvelValue& value) const {
  const bool inRange = partIndex >= 0 && partIndex < kParts;
  const CorvelMultiPart* part = inRange ? &parts[partIndex] : nullptr;
  // What a part setting reads as when the index names no part.
  auto partValue = [&](int32_t outside, auto read) { value = CorvelValue::Int(part ? read(*part) : outside); };

  namespace Pid = CorvelParamId;
  // masterEnables is indexed by an id's offset in this range, so the range must hold exactly one
  // id per master effect.
  static_assert(Pid::kMasterEnables.last - Pid::kMasterEnables.first + 1 == kMasterEffects);
  for (const int32_t base : {Pid::kMasterEffectIndex, Pid::kMasterEffectType}) {
    if (const int32_t m = Pid::MasterInstanceOf(id, base); m >= 0) {
      value = CorvelEffectTypeValue(masterEffects_[m], base == Pid::kMasterEffectType);
      return;
    }
  }
  if (const int32_t c = Pid::PartControllerOf(id); c >= 0)
    return partValue(-1, [c](const CorvelMultiPart& p) { return int32_t{p.controllers[c]}; });
  if (Pid::kMasterEnables.Has(id)) {
    value = CorvelValue::Int(masterEnables[Pid::kMasterEnables.Offset(id)]);
    return;
  }
  // With partIndex 64, the program, send mode, volume and pan read -1, the filter type 255 and the
  // output bus 0.
  switch (id) {
    case Pid::kTempo: value = CorvelValue::Float(tempo); return;
    case Pid::kPartProgram: return partValue(-1, [](const CorvelMultiPart& p) { return int32_t{p.presetNumber}; });
    case Pid::kPartSendMode: return partValue(-1, [](const CorvelMultiPart& p) { return int32_t{p.channelSetting}; });
    case Pid::kPartVolume: return partValue(-1, [](const CorvelMultiPart& p) { return int32_t{p.volume}; });
    case Pid::kPartPan: return partValue(-1, [](const CorvelMultiPart& p) { return int32_t{p.pan}; });
    case Pid::kPartFilterType: return partValue(255, [](const CorvelMultiPart& p) { return int32_t{p.filterSetting}; });
    case Pid::kPartOutputBus: return partValue(0, [](const CorvelMultiPart& p) { return int32_t{p.outputBus}; });
    case Pid::kMasterOutput:
      // Here partIndex is an output number, not a part: 10 names a valid part but reads 0.
      value = CorvelValue::Int(partIndex >= 0 && partIndex < 4 ? masterOutputs[partIndex] : 0);
      return;
    case Pid::kPartInsertEnables.first:
    case Pid::kPartInsertEnables.last:
      // The id's offset picks the column in the part's pair of enables.
      value = CorvelValue::Int(inRange ? insertEnables[partIndex][Pid::kPartInsertEnables.Offset(id)] : 0);
      return;
    case Pid::kPartTempoLock: value = CorvelValue::Int(inRange ? tempoLocks[partIndex] : 0); return;
    default: value = CorvelValue::Int(0); return;
  }
}
