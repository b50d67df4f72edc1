#include "commands/K7SwapEffectsCommand.h"

#include <memory>

#include "model/CorvelEffect.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"

namespace Pid = CorvelParamId;

namespace {
// Cord destinations of the four modulation inputs of FX A and of FX B.
constexpr int32_t kFxAModFirst = 140;
constexpr int32_t kFxBModFirst = 156;
constexpr int32_t kFxModInputs = 4;
// The cords the engine's preset players follow: the first twelve.
constexpr int32_t kSwappedCords = (Pid::kEnginePresetCords.last - Pid::kEnginePresetCords.first) / 3 + 1;
constexpr int32_t kDestinationField = 1;

int32_t PartnerDestination(int32_t code) {
  if (code >= kFxAModFirst && code < kFxAModFirst + kFxModInputs) return code - kFxAModFirst + kFxBModFirst;
  if (code >= kFxBModFirst && code < kFxBModFirst + kFxModInputs) return code - kFxBModFirst + kFxAModFirst;
  return -1;
}

std::unique_ptr<CCorvelEffect> CopyOf(const CCorvelEffect* effect) {
  return effect ? std::make_unique<CCorvelEffect>(*effect) : nullptr;
}
}  // namespace

K7SwapPresetEffectsCommand::K7SwapPresetEffectsCommand(CorvelNexus* hub, uint16_t preset)
    : K7ObjCommand(hub, kTagPreset), preset_(preset) {
  label = kLabelSwapEffects;
  modifiesDocument = true;
  SetRecords(kChangeParameters, preset, -1, -1);
}

bool K7SwapPresetEffectsCommand::Swap() {
  CCorvelPreset* preset = PresetAt(preset_);
  if (!preset) return false;
  std::unique_ptr<CCorvelEffect> copyA = CopyOf(preset->GetEffect(0));
  std::unique_ptr<CCorvelEffect> copyB = CopyOf(preset->GetEffect(1));
  K7EngineLink* link = Link();
  if (!link || !link->HasEngine()) return false;
  link->Silence();
  {
    K7QuiesceScope hold(link, false);
    if (!hold.Held()) return false;
    preset->SetEffect(0, copyB.release());
    preset->SetEffect(1, copyA.release());
  }
  if (link->HasExecution()) {
    link->UpdateParameter(Pid::kEffectAType, preset_);
    link->UpdateParameter(Pid::kEffectBType, preset_);
  }
  // The effect loader installs the new effects on its own thread; the cords
  // are rewritten once it is done (or has had its five seconds).
  for (int32_t round = 0; round < kInstallPolls; ++round) {
    const bool pending = link->InsertEffectsPending() || link->MasterEffectsPending();
    link->SleepMs(kInstallPollMs);
    if (!pending) break;
  }
  // The cords' destinations are read by the render as it connects a preset:
  // they are rewritten with the render held off. An engine that cannot be
  // held has the effects swapped already: the cords follow all the same.
  K7QuiesceScope hold(link, false);
  for (int32_t n = 0; n < kSwappedCords; ++n) {
    const int32_t id = Pid::kEnginePresetCords.first + 3 * n + kDestinationField;
    CorvelValue value;
    preset->Param(id, value, 0);
    const int32_t partner = PartnerDestination(value.AsInt());
    if (partner >= 0) value = CorvelValue::Int(partner);
    preset->Param(id, value, 1);
    if (link->HasExecution()) link->UpdateParameter(id, preset_);
  }
  return true;
}
