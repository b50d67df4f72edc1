#pragma once
// What a channel holds per channel rather than per voice: its smoothed
// controllers, the preset-level modulators and cords, and the post-effect send
// levels through which the block render routes the channel's bus.
#include <cstdint>

#include "engine/base/CorvelNoise.h"
#include "engine/mod/CorvelRTLag.h"
#include "engine/mod/CorvelRTRouting.h"
#include "engine/mod/CorvelRoutingMap.h"

class CCorvelRenderContext;
class CCorvelMidiState;
class CCorvelPreset;

// Controller lags of a preset player, by index (0..15 the assignable ones).
enum CorvelPresetLag {
  kCorvelPresetLagPitchWheel = 16,
  kCorvelPresetLagModWheel = 17,
  kCorvelPresetLagPressure = 18,
  kCorvelPresetLagVolume = 19,
  kCorvelPresetLagPan = 20,
  kCorvelPresetLagExpression = 21,
  kCorvelPresetLagMaster = 22,
};

class CCorvelRTPreset {
 public:
  static constexpr int kLags = 23;
  static constexpr int kCords = 16;

  CCorvelRTPreset(CCorvelRenderContext* engine, CCorvelMidiState* midi, int channel, int blockSize);
  virtual ~CCorvelRTPreset();
  CCorvelRTPreset(const CCorvelRTPreset&) = delete;
  CCorvelRTPreset& operator=(const CCorvelRTPreset&) = delete;

  // Rebuilds from the MIDI state and the selected preset (audio thread).
  void Refresh();
  void ConfigureModulators();
  // A preset edit, between blocks on the audio thread (the engine queues it
  // there): stores bases and flags only.
  void UpdateParameter(int id);
  // One block: refresh when asked, step the lags, run modulators and cords.
  void Step(float lagStep);
  // Whether a step would change nothing: no refresh asked, no lag moving, no
  // modulator or cord to run and no send level to evaluate anew.
  bool Quiet() const {
    return !refreshPending && !lagsActive && modulatorCount == 0 && cordCount == 0 && !sendInputs[0].dirty &&
           !sendInputs[1].dirty && !sendInputs[2].dirty && !sendInputs[3].dirty;
  }
  // The first key of the channel went down.
  void TriggerModulators();
  // A program change: the next block rebuilds from this preset.
  void SelectPreset(int index);
  void SetLagTarget(int index, float value);

  // The channel volume formula the block render uses: master × headroom ×
  // (volume × expression)², 0 when negative.
  float ChannelVolume(float headroom) const;
  float VolumeExpression() const;

  int PresetIndex() const { return presetIndex_; }
  const CCorvelPreset* Preset() const { return preset_; }
  // What the channel's voice cords read of the channel (its lags and ramp).
  CCorvelRoutingMap& Map() { return map_; }
  // Modulation value n (0..3) of insert effect k (0 A, 1 B).
  float EffectModulation(int effect, int n);

  // Post-effect sends: main, aux 1..3 (clamped to 0..1), as evaluated for
  // this block; the destinations behind them take the preset's levels as base.
  float postSend[4] = {1, 1, 1, 1};
  CCorvelDestination sendInputs[4];
  CCorvelDestination effectInputs[8];
  CCorvelRTLag channelLags[2];
  CCorvelRTRamp ramp;
  float previousPostSend[4] = {1, 1, 1, 1};
  double previousVolume = 1.0;
  bool refreshPending = false;
  bool lagsActive = false;
  CCorvelRTCCLag lags[kLags];
  int cordCount = 0;
  int modulatorCount = 0;
  float footswitches[2][3] = {};

 private:
  CCorvelRenderContext* engine_;
  CCorvelMidiState* midi_;
  int channel_;
  double blockReciprocal_;
  int presetIndex_ = -1;
  const CCorvelPreset* preset_ = nullptr;
  CCorvelRoutingMap map_;
  CCorvelRTModulator* modulators_[kCords] = {};
  CCorvelRTLag* lagList_[2] = {};
  int lagCount_ = 0;
  CCorvelRTRamp* rampList_[1] = {};
  int rampCount_ = 0;
  CCorvelRTPresetRouting cords_[kCords];
  CCorvelRTRouting* cordList_[kCords] = {};
  float dcOffset_ = 1.0f;

  // After a change Quiet() reads: the engine looks at the channel again.
  void Wake();
  void StoreParameter(int id);
};
