#pragma once
// What the amplifier, dynamics, pitch and lo-fi effects carry alike: the
// smoothed wet/dry mix behind quick parameter 0, with its linear or power
// crossfade, the peak envelope follower that rises and decays by a factor
// per frame and rests at a floor, and the clearing of the clipper's and the
// resonator's history.
#include <cstdint>

#include "effects/FxPlugin.h"
#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxBlocks2.h"

namespace fx {

struct WetDryMix {
  float mix = 0, dry = 1, wet = 0;
  SmoothedParam param;

  void Init(CvFxRTMaster* host, int32_t rate) { param.Init(host, 0, 1, 0, 1, rate); }
  void SetPercent(float percent) { param.SetBase(percent / 100); }
  void Poll() { param.Poll(); }

  // At the start of each frame: dry 1 - v and wet v.
  void StepLinear() {
    if (!param.ramping) return;
    const float v = param.Step();
    mix = v;
    dry = 1 - v;
    wet = v;
  }

  // At the start of each frame: dry 1 - v^2 and wet (2 - v) v, which keeps
  // the sum of the two near 1 across the crossfade.
  void StepPower() {
    if (!param.ramping) return;
    const float v = param.Step();
    mix = v;
    dry = 1 - v * v;
    wet = (2 - v) * v;
  }
};

struct EnvelopeFollower {
  static constexpr float kFloor = 0.03f;
  float level = kFloor;
  float release = 1;
  float attack = 1;
  float floor = kFloor;

  // The amplifier models' times, scaled from their 48 kHz values.
  void InitForRate(float sampleRate) {
    const float scale = sampleRate > 0 ? 48000 / sampleRate : 1;
    attack = 1 + scale * 0.0090909097f;
    release = 1 - scale * 0.000085003041f;
    if (release < 0) release = 0;
    level = floor = kFloor;
  }

  float Step(float d) {
    if (d > level) {
      level *= attack;
    } else {
      level *= release;
      if (level < floor) level = floor;
    }
    return level;
  }

  void Reset() { level = floor; }
};

inline void ClearHistory(OversampledSoftClipper& c) { c.level = c.previousStep = c.currentStep = c.sum = 0; }
inline void ClearHistory(TwoPoleResonator& r) { r.y1 = r.y2 = 0; }

}  // namespace fx
