/*
 * Keeps the smoothed controller values, send levels and volume of one channel. SelectPreset and
 * most parameter changes only mark this state stale; the next Step rereads MIDI state and preset
 * through Refresh, without ramps. Master gain changes and SetLagTarget set a lag target instead,
 * and Step moves the lags until none reports movement. ChannelVolume combines the results with the
 * caller's headroom gain.
 */
#include "engine/CorvelRTPreset.h"

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "model/CorvelPreset.h"

namespace {
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
}  // namespace

CCorvelRTPreset::CCorvelRTPreset(CCorvelExecution* engine, CCorvelMidi* midi, int channel, int blockSize)
    : engine_(engine), midi_(midi), channel_(channel), blockReciprocal_(blockSize > 0 ? 1.0 / blockSize : 0) {}

CCorvelRTPreset::~CCorvelRTPreset() {}

void CCorvelRTPreset::SelectPreset(int index) {
  presetIndex_ = index;
  modulatorCount = 0;
  cordCount = 0;
  refreshPending = true;
}

void CCorvelRTPreset::Refresh() {
  refreshPending = false;
  lagsActive = false;
  // Without MIDI state or with a channel out of range, the controller lags and footswitches keep
  // their earlier values; only the master lag is still set.
  if (midi_ && channel_ >= 0 && channel_ < kCorvelChannels) {
    const CorvelMidiChannel& m = midi_->channels[channel_];
    lags[kCorvelPresetLagPitchWheel].Jump(m.pitchWheel);
    lags[kCorvelPresetLagModWheel].Jump(m.modWheel);
    lags[kCorvelPresetLagPressure].Jump(m.pressure);
    lags[kCorvelPresetLagPan].Jump(m.pan);
    for (int k = 0; k < 16; ++k) lags[k].Jump(m.controllers[k]);
    lags[kCorvelPresetLagVolume].Jump(engine_->ChannelVolume(m.volume));
    lags[kCorvelPresetLagExpression].Jump(m.expression);
    for (int i = 0; i < 3; ++i) {
      footswitches[0][i] = m.footswitches[i];
      footswitches[1][i] = m.flipFlops[i];
    }
  }
  lags[kCorvelPresetLagMaster].Jump(engine_->masterGain);
  preset_ = engine_->ChannelPreset(channel_);
  if (preset_) {
    for (int j = 0; j < 4; ++j) postSend[j] = Clamp01(preset_->sends[j]);
    ConfigureModulators();
    // Preset cords run on the modulation routing; none are connected here.
    cordCount = 0;
  }
  // Computed last because it reads the lags set above; the stored volume then matches the new
  // state.
  previousVolume = ChannelVolume(engine_->headroomGain);
}

void CCorvelRTPreset::ConfigureModulators() {
  // The preset lags and ramp belong to the modulation code; until it is
  // connected the player runs none of them.
  modulatorCount = 0;
}

void CCorvelRTPreset::TriggerModulators() {}

void CCorvelRTPreset::UpdateParameter(int id) {
  switch (id) {
    case 681:
      lags[kCorvelPresetLagMaster].SetTarget(engine_->masterGain);
      lagsActive = true;
      return;
    case 896:
    case 897:
    case 898:
    case 899:
      // The four ids map to sends 0 to 3, so 898 updates send 2. They take effect at once, without
      // a refresh.
      if (preset_) postSend[id - 896] = Clamp01(preset_->sends[id - 896]);
      return;
    default:
      if (preset_) refreshPending = true;
      return;
  }
}

void CCorvelRTPreset::SetLagTarget(int index, float value) {
  if (index < 0 || index >= kLags) return;
  lags[index].SetTarget(value);
  lagsActive = true;
}

void CCorvelRTPreset::Step(float lagStep) {
  if (refreshPending) Refresh();
  if (lagsActive) {
    bool any = false;
    // Step stands left of the || so that every lag advances; the other way round, the first moving
    // lag would stop the rest.
    for (CCorvelRTCCLag& l : lags) any = l.Step(lagStep) || any;
    lagsActive = any;
  }
}

float CCorvelRTPreset::VolumeExpression() const {
  return lags[kCorvelPresetLagVolume].current * lags[kCorvelPresetLagExpression].current;
}

float CCorvelRTPreset::ChannelVolume(float headroom) const {
  const float ve = VolumeExpression();
  // Volume times expression acts squared: 0.5 and 0.5 give 0.25, which scales the master and
  // headroom product by 0.0625.
  const float v = lags[kCorvelPresetLagMaster].current * headroom * ve * ve;
  return v < 0 ? 0 : v;
}
