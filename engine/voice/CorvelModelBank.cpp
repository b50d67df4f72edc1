/*
 * Answers the engine's bank queries by looking into two borrowed lists on every call. The preset
 * queries go through GetPreset, whose null for a missing list or a program out of range each turns
 * into its own neutral answer: null, -1 or tempo 0.
 */
#include "engine/voice/CorvelModelBank.h"

#include "engine/base/CorvelRateTables.h"
#include "model/CorvelPreset.h"
#include "samples/CorvelSample.h"

const CCorvelPreset* CCorvelModelBank::GetPreset(int program) const {
  if (!presets_ || program < 0 || program >= presets_->GetCount()) return nullptr;
  return presets_->GetPreset(program);
}

CCorvelEffect* CCorvelModelBank::PresetEffect(int program, int slot) const {
  const CCorvelPreset* p = GetPreset(program);
  return p ? p->GetEffect(slot) : nullptr;
}

CCorvelSample* CCorvelModelBank::GetSample(int index) const {
  // Index 0 never yields a sample, and an entry of another type becomes null in the cast.
  if (!samples_ || index <= 0 || index >= samples_->GetCount()) return nullptr;
  return dynamic_cast<CCorvelSample*>(samples_->GetAt(index));
}

int CCorvelModelBank::PresetController(int program, int k) const {
  const CCorvelPreset* p = GetPreset(program);
  if (!p || k < 0 || k >= CCorvelPreset::kControllers) return -1;
  return p->initialControllers[k];
}

float CCorvelModelBank::PresetTempo(int program) const {
  const CCorvelPreset* p = GetPreset(program);
  return p ? p->initialTempo : 0.0f;
}

int CCorvelModelBank::PresetKeyControlKey(int program) const {
  const CCorvelPreset* p = GetPreset(program);
  // A disabled window gives the same -1 as a missing preset.
  if (!p || !p->windowEnable) return -1;
  return p->windowLow;
}

float CorvelTrapWindowGain(const CCorvelRateTables& tables, const CCorvelTrapWin* w, int value) {
  if (!w) return 1.0f;
  // The order of the four edges matters to WindowGain.
  const int8_t bytes[4] = {w->low, w->lowFade, w->highFade, w->high};
  return static_cast<float>(tables.WindowGain(value, bytes));
}
