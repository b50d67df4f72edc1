/*
 * Looks up presets in the attached bank and shapes channel volume.
 */
#include "engine/voice/CorvelRenderContext.h"

const CCorvelPreset* CCorvelRenderContext::PresetAt(int index) const {
  return bank_ && index >= 0 ? bank_->GetPreset(index) : nullptr;
}

const CCorvelPreset* CCorvelRenderContext::ChannelPreset(int channel) const {
  return channel >= 0 && channel < kCorvelChannels ? PresetAt(channels_[channel].program) : nullptr;
}

float CCorvelRenderContext::ChannelVolume(float x) const {
  if (x == 0 || !midiState_) return 0;
  const float s = midiState_->volumeSensitivity;
  float curve;
  switch (midiState_->volumeCurve) {
    case 1:
      curve = 1 - (1 - x) * (1 - x);
      break;
    case 2:
      curve = rateTables_->cc7Log->Lookup(x);
      break;
    default:
      curve = x;
      break;
  }
  // Sensitivity blends the curve with full level: s = 0.5 and curve = 0.4 give 0.7. With s = 0 any
  // nonzero x gives 1, yet x = 0 stays silent.
  return s * curve + (1 - s);
}
