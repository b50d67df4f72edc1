/*
 * Runs a channel's shared modulation block by block. Changes between blocks only store targets,
 * bases and flags and then call Wake; Step does the work, in the order refresh, lags, modulators,
 * cords, sends. SelectPreset just asks for a refresh, and Refresh then reads the MIDI state and
 * the preset whole and connects the cords through map_. That map is bound to addresses of this
 * object's own members, so the object has to stay where it was built.
 */
#include "engine/voice/CorvelRTPreset.h"

#include "engine/voice/CorvelRenderContext.h"
#include "engine/base/CorvelMidiState.h"
#include "model/CorvelModulator.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"

CCorvelRTPreset::CCorvelRTPreset(CCorvelRenderContext* engine, CCorvelMidiState* midi, int channel, int blockSize)
    : channelLags{{midi, engine ? &engine->Tables() : nullptr}, {midi, engine ? &engine->Tables() : nullptr}},
      ramp(midi, engine ? &engine->Tables() : nullptr),
      engine_(engine),
      midi_(midi),
      channel_(channel),
      blockReciprocal_(blockSize > 0 ? 1.0 / blockSize : 0) {
  for (int i = 0; i < kCords; ++i) cordList_[i] = &cords_[i];
  // Base 1 keeps the sends fully open until Refresh brings a preset's levels.
  for (CCorvelDestination& d : sendInputs) {
    d.rule = CCorvelDestination::kClampedSum;
    d.Reset(1.0f);
  }
  CCorvelRoutingMap& m = map_;
  // Lags 0 to 21 become sources; the master lag, index 22, is left out.
  for (int k = 0; k < 22; ++k) m.BindSource(kSrcControllerFirst + k, &lags[k].current);
  if (midi_ && channel_ >= 0 && channel_ < kCorvelChannels) {
    // Pedal and switches are read as they stand, not smoothed.
    CorvelMidiChannel& c = midi_->channels[channel_];
    m.BindSource(kSrcPedal, &c.pedal);
    for (int i = 0; i < 3; ++i) {
      m.BindSource(kSrcFootswitchFirst + i, &c.footswitches[i]);
      m.BindSource(kSrcFlipFlopFirst + i, &c.flipFlops[i]);
    }
  }
  m.BindSource(kSrcChannelLag1, &channelLags[0].output);
  m.BindSource(kSrcChannelRamp, &ramp.output);
  m.BindSource(kSrcChannelLag2, &channelLags[1].output);
  m.BindSource(kSrcDCOffset, &dcOffset_);
  for (int j = 0; j < 4; ++j) m.BindDestination(kPDstSendFirst + j, &sendInputs[j]);
  m.BindDestination(kPDstChannelLag1In, &channelLags[0].input);
  m.BindDestination(kPDstChannelLag1Rate, &channelLags[0].rateInput);
  m.BindDestination(kPDstChannelRampRate, &ramp.rateInput);
  m.BindDestination(kPDstChannelLag2In, &channelLags[1].input);
  m.BindDestination(kPDstChannelLag2Rate, &channelLags[1].rateInput);
  // Four values for each of two effects, in the layout EffectModulation indexes.
  for (int k = 0; k < 8; ++k) m.BindDestination(kPDstEffectModFirst + k, &effectInputs[k]);
}

CCorvelRTPreset::~CCorvelRTPreset() {}

void CCorvelRTPreset::SelectPreset(int index) {
  presetIndex_ = index;
  // Zeroing the counts at once keeps cords and modulators of the former preset from running. The
  // preset_ pointer stays as it was until Refresh replaces it, which is why StoreParameter holds
  // back while refreshPending is set.
  modulatorCount = 0;
  cordCount = 0;
  refreshPending = true;
  Wake();
}

void CCorvelRTPreset::Wake() {
  if (engine_) engine_->WakeChannel(channel_);
}

void CCorvelRTPreset::Refresh() {
  refreshPending = false;
  // On a valid channel all 23 lags jump to their values below, so none is left gliding. The engine
  // must be set by now.
  lagsActive = false;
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
      // Row 0 holds the footswitches, row 1 the flip-flops.
      footswitches[0][i] = m.footswitches[i];
      footswitches[1][i] = m.flipFlops[i];
    }
  }
  lags[kCorvelPresetLagMaster].Jump(engine_->MasterGain());
  preset_ = engine_->ChannelPreset(channel_);
  if (preset_) {
    for (int j = 0; j < 4; ++j) sendInputs[j].Reset(preset_->sends[j]);
    for (CCorvelDestination& d : effectInputs) d.Reset(0.0f);
    // The channel modulators' inputs take their slots afresh with the cords.
    for (CCorvelRTLag& l : channelLags) {
      l.input.DetachAll();
      l.rateInput.DetachAll();
    }
    ramp.rateInput.DetachAll();
    // Has to come before ConnectPreset, which is handed the lag list filled here.
    ConfigureModulators();
    cordCount = CorvelCords::ConnectPreset(cords_, preset_->GetCords(), &map_, lagList_, lagCount_);
    for (int j = 0; j < 4; ++j) postSend[j] = sendInputs[j].Read();
  } else {
    cordCount = 0;
  }
  // Taken after the jumps and the new preset, so it matches the rebuilt state.
  previousVolume = ChannelVolume(engine_->HeadroomGain());
}

void CCorvelRTPreset::ConfigureModulators() {
  modulatorCount = 0;
  lagCount_ = 0;
  rampCount_ = 0;
  // Rebuilds modulators_ in the order of the preset's list, which is also the order Step ticks
  // them in. With no list all three counts stay 0.
  const CCorvelModulatorList* list = preset_ ? preset_->GetActiveModulators() : nullptr;
  for (int i = 0; list && i < list->GetCount() && modulatorCount < kCords; ++i) {
    const CCorvelModulator* r = list->GetModulator(i);
    if (!r) continue;
    CCorvelRTModulator* m = nullptr;
    if (r->number == kModPresetLag1 || r->number == kModPresetLag2) {
      const int k = r->number == kModPresetLag1 ? 0 : 1;
      // Taken through the preset's own typed lag, so a stray number is skipped.
      if (r != preset_->GetLag(k) || lagCount_ >= 2) continue;
      channelLags[k].Configure(preset_->GetLag(k));
      lagList_[lagCount_++] = &channelLags[k];
      m = &channelLags[k];
    } else if (r->number == kModPresetRamp1) {
      // The limits of two lags and one ramp match the sizes of lagList_ and rampList_.
      if (r != preset_->GetRamp(0) || rampCount_ >= 1) continue;
      ramp.Configure(preset_->GetRamp(0));
      rampList_[rampCount_++] = &ramp;
      m = &ramp;
    }
    // Modulators of any other number leave m null and are not run at channel level.
    if (m) modulators_[modulatorCount++] = m;
  }
}

void CCorvelRTPreset::TriggerModulators() {
  // Only the ramp restarts on a first key; the channel lags carry on.
  for (int i = 0; i < rampCount_; ++i) rampList_[i]->Trigger();
  Wake();
}

float CCorvelRTPreset::EffectModulation(int effect, int n) {
  if (effect < 0 || effect > 1 || n < 0 || n > 3) return 0.0f;
  // Effect 1 with n 2 reads input 6.
  return effectInputs[4 * effect + n].Read();
}

void CCorvelRTPreset::UpdateParameter(int id) {
  StoreParameter(id);
  // After the change: a block that takes the wake sees it.
  Wake();
}

void CCorvelRTPreset::StoreParameter(int id) {
  namespace Pid = CorvelParamId;
  // A preset selected anew is read whole at the next step; until then the
  // one held may already be gone from the bank (deleted by an edit while the
  // bank was away), and nothing of it is read.
  if (refreshPending && id != Pid::kMasterVolume) return;
  switch (id) {
    // Comes from the engine and not from a preset, so it may pass while a refresh is pending. It
    // glides to the new gain where Refresh would jump.
    case Pid::kMasterVolume:
      lags[kCorvelPresetLagMaster].SetTarget(engine_->MasterGain());
      lagsActive = true;
      return;
    case Pid::kChannelLagRates.first:
    case Pid::kChannelLagRates.last:
      // Does nothing when the preset lacks this lag.
      if (preset_ && preset_->GetLag(Pid::kChannelLagRates.Offset(id)))
        channelLags[Pid::kChannelLagRates.Offset(id)].ParameterChanged(id);
      return;
    case Pid::kChannelRampTime:
      if (preset_ && preset_->GetRamp(0)) ramp.ParameterChanged(id);
      return;
    case Pid::kPresetSends.first:
    case Pid::kPresetSends.first + 1:
    case Pid::kPresetSends.first + 2:
    case Pid::kPresetSends.last:
      if (preset_) sendInputs[Pid::kPresetSends.Offset(id)].SetBase(preset_->sends[Pid::kPresetSends.Offset(id)]);
      return;
    default:
      // A changed amount leaves the connections as they are, so all connected cords just reload
      // theirs. Any id not handled here asks for a full rebuild, provided the preset has
      // modulators.
      if (Pid::kEnginePresetCords.Has(id) && Pid::kEnginePresetCords.Field(id) == Pid::kCordAmountField) {
        for (int i = 0; i < cordCount; ++i) cords_[i].ReloadAmount();
        return;
      }
      if (preset_ && preset_->GetModulators()) refreshPending = true;
      return;
  }
}

void CCorvelRTPreset::SetLagTarget(int index, float value) {
  if (index < 0 || index >= kLags) return;
  lags[index].SetTarget(value);
  // Set before Wake, because Quiet reads it.
  lagsActive = true;
  Wake();
}

void CCorvelRTPreset::Step(float lagStep) {
  if (refreshPending) Refresh();
  if (lagsActive) {
    bool any = false;
    // The lag's step stands before any on purpose: the other way round, the first moving lag would
    // keep all later ones from being stepped.
    for (CCorvelRTCCLag& l : lags) any = l.Step(lagStep) || any;
    lagsActive = any;
  }
  // Modulators tick before the cords update, so cords fed by a lag or ramp see this block's
  // output; the sends are read last to include what the cords add.
  for (int i = 0; i < modulatorCount; ++i) modulators_[i]->Tick();
  CorvelCords::UpdateAll(cordList_, cordCount);
  for (int j = 0; j < 4; ++j) postSend[j] = sendInputs[j].Read();
}

float CCorvelRTPreset::VolumeExpression() const {
  return lags[kCorvelPresetLagVolume].current * lags[kCorvelPresetLagExpression].current;
}

float CCorvelRTPreset::ChannelVolume(float headroom) const {
  const float ve = VolumeExpression();
  // Squaring makes volume 0.5 at full expression a gain of 0.25. It also removes the sign of ve,
  // so only master or headroom can make v negative.
  const float v = lags[kCorvelPresetLagMaster].current * headroom * ve * ve;
  return v < 0 ? 0 : v;
}
