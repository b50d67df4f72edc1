#pragma once
// What the two stereo reverbs share around their tail: the smoothed wet/dry
// mix with its equal-power-like law, the decay and diffusion quick
// parameters, and the damping cutoffs their settings map to.
#include "effects/framework/FxBlocks.h"

namespace fx {

struct ReverbControls {
  float mix = 0, dryGain = 1, wetGain = 0;
  SmoothedParam mixParam;
  ClampedModValue decayParam;
  ClampedModValue diffusionParam;

  void Init(CvFxRTMaster* host, int32_t rate) {
    mixParam.Init(host, 0, 1, 0, 1, rate);
    decayParam.Init(host, 1, 1.0f, 0, 0.95f);
    diffusionParam.Init(host, 2, 0.7f, 0.15f, 0.85f);
  }

  // Once per block, before the first frame.
  void Poll(TailNetwork& tail) {
    mixParam.Poll();
    if (decayParam.Poll()) tail.SetDecay(decayParam.output);
    if (diffusionParam.Poll()) tail.SetDiffusion(diffusionParam.output);
  }

  // At the start of each frame.
  void StepMix() {
    if (!mixParam.ramping) return;
    const float v = mixParam.Step();
    mix = v;
    dryGain = 1 - v * v;
    wetGain = (2 - v) * v;
  }

  void SetMixPercent(float percent) { mixParam.SetBase(percent / 100); }
  void SetDecay(TailNetwork& tail, float v) { tail.SetDecay(decayParam.SetBase(v)); }
  void SetDiffusion(TailNetwork& tail, float v) { tail.SetDiffusion(diffusionParam.SetBase(v)); }

  // Damping settings 0..1 to cutoffs: 1 leaves the lowpass open at 20 kHz
  // and 0 the highpass open at 0 Hz.
  static float HfCutoff(float setting) {
    const float h = Clamp(setting, 0, 1);
    return h * h * 18000 + 2000;
  }
  static float LfCutoff(float setting) {
    const float l = Clamp(setting, 0, 1);
    return l * l * 1500;
  }
};

}  // namespace fx
