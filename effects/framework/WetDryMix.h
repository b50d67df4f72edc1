#pragma once
// The smoothed wet/dry mix of the modulation and delay effects: quick
// parameter 0, a 10 ms ramp, and the gains of its law, dry 1 - v^2 and
// wet (2 - v) v, equal at 0.75 for a mix of one half.
#include "effects/framework/FxBlocks.h"

namespace fx {

struct WetDryMix {
  float wetCopy = 0, dry = 1, wet = 0;
  SmoothedParam param;

  void Init(CvFxRTMaster* host, int32_t rate) { param.Init(host, 0, 1, 0, 1, rate); }
  void SetPercent(float percent) { param.SetBase(percent / 100); }
  void Poll() { param.Poll(); }

  // At the start of each frame.
  void Step() {
    if (!param.ramping) return;
    const float v = param.Step();
    wetCopy = v;
    dry = 1 - v * v;
    wet = (2 - v) * v;
  }

  // The frame loop of these effects, in place: the mix ramps, the guard
  // offsets both inputs, and step(l, r, wetL, wetR) makes the wet pair of
  // the offset inputs; l and r, which step may delay, are the dry pair.
  template <class FrameStep>
  void Run(float* frames, int32_t count, AlternatingOffset& guard, FrameStep&& step) {
    for (int32_t f = 0; f < count; ++f) {
      float* frame = frames + 2 * f;
      Step();
      const float g = guard.Next();
      float l = frame[0] + g, r = frame[1] + g, wetL, wetR;
      step(l, r, wetL, wetR);
      frame[0] = l * dry + wetL * wet;
      frame[1] = r * dry + wetR * wet;
    }
  }
};

}  // namespace fx
