#pragma once
// The stereo through-zero flanger of the two flanger effects: a triangle LFO
// sweeps two interpolated, fed-back delay lines, and two fixed lines can
// delay the dry signal by the initial delay (and invert it), so that the
// sweep passes through the dry signal's own delay. The free form takes its
// rate in Hz, the tempo form one LFO cycle per note length at the tempo.
#include <cmath>
#include <cstdint>

#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxMath.h"
#include "effects/framework/NoteDivisions.h"
#include "effects/framework/WetDryMix.h"

namespace fx {

// The through-zero list of the flangers' descriptors; the entries are the
// core's modes, and an entry beyond them counts as "On".
inline constexpr const char16_t* kThroughZeroNames[3] = {u"Off", u"On", u"On (out of phase)"};
inline const char16_t* ThroughZeroName(int32_t entry) {
  return entry == 0 ? kThroughZeroNames[0] : entry == 2 ? kThroughZeroNames[2] : kThroughZeroNames[1];
}

struct FlangerCore {
  enum Variant { kFree, kTempo };
  // The longest initial delay; the sweep reaches twice as far.
  static constexpr float kLongestDelaySeconds = 0.004f;

  double sampleRate = 44100;
  float lfo = 0;
  int32_t phase = 1073741824;  // 2^30: the LFO output is 0
  int32_t increment = 0;
  int32_t division = 4;
  float tempo = 120;
  float rateMultiplier = 1;
  DelayLine lineA;  // left modulated line; its coefficient is the left feedback
  int32_t rate = 44100;
  float delay = 0;  // initial delay, whole frames
  float depth = 0;  // frames = depthFraction x delay
  float depthFraction = 0;
  float maxDelay = 0.008f;
  DelayLine lineC;  // left fixed line of the dry path
  int32_t mode = 0;  // 0 dry as it is, 1 dry delayed, 2 dry delayed and inverted
  DelayLine lineB;
  DelayLine lineD;
  Variant variant = kFree;

  void Init(int32_t fs, Variant v) {
    variant = v;
    sampleRate = fs;
    rate = fs;
    lfo = 0;
    phase = 1073741824;
    SetRate(1);
    const double f = fs;
    if (v == kTempo) {
      tempo = 120;
      rateMultiplier = 1;
      division = 4;
      UpdateTempoRate();
      depthFraction = 0.1f;
      delay = static_cast<float>(Frames(f * 0.001));
      depth = delay * 0.1f;
      maxDelay = 0.008f;
      lineA.Init(Frames((0.008 + 0.0002) * f));
      lineC.Init(Frames(f * 0.004));
      lineD.Init(Frames(f * 0.004));
    } else {
      delay = depth = depthFraction = 0;
      lineA.Init(Frames(f * 0.0082));
      lineC.Init(Frames(f * 0.0041));
      lineD.Init(Frames(f * 0.0041));
    }
    lineB.Init(Frames(f * 0.0082));
    mode = 0;
  }

  bool Ok() const { return lineA.Ok() && lineB.Ok() && lineC.Ok() && lineD.Ok(); }

  void SetRate(float hz) { increment = TriangleIncrement(hz, sampleRate); }

  void SetDivision(int32_t entry) {
    division = ClampDivision(entry);
    UpdateTempoRate();
  }

  void SetTempo(float t) {
    tempo = t;
    UpdateTempoRate();
  }

  // v in [-1, 1]: a quarter of the range per octave, 1/16 to 16.
  void SetRateMultiplier(float v) {
    rateMultiplier = std::ldexp(1.0f, OctaveStep(v) - 4);
    UpdateTempoRate();
  }

  // The triangle restarts at its lowest point, the shortest delay.
  void Resync() {
    lfo = -1;
    phase = 0;
  }

  void SetDelay(float seconds) {
    const float x = Clamp(seconds, 0, kLongestDelaySeconds);
    delay = static_cast<float>(static_cast<int32_t>(static_cast<float>(rate) * x));
    lineC.SetDelay(delay);
    lineD.SetDelay(delay);
    depthFraction = Clamp(depthFraction, 0, 1);
    depth = depthFraction * delay;
  }

  void SetDepth(float fraction) {
    depthFraction = Clamp(fraction, 0, 1);
    depth = depthFraction * delay;
  }

  void SetFeedback(float v) { lineA.coefficient = lineB.coefficient = Clamp(v, -1, 1); }

  void SetMode(int32_t m) { mode = ClampInt(m, 0, 2); }

  // One frame of the offset inputs: the dry pair and the wet pair.
  void Tick(float l, float r, float& dryL, float& dryR, float& wetL, float& wetR) {
    lfo = TriangleStep(phase, increment);
    const float d = delay + lfo * depth;
    lineA.SetDelay(d);
    lineB.SetDelay(d);
    wetL = lineA.Tick(l);
    wetR = lineB.Tick(r);
    if (mode == 0) {
      dryL = l;
      dryR = r;
      return;
    }
    const float sign = mode == 2 ? -1.0f : 1.0f;
    dryL = lineC.Step(sign * l);
    dryR = lineD.Step(sign * r);
  }

  // Audio history only: the sweep returns to its middle; settings stay.
  void Clear() {
    lineA.Clear();
    lineB.Clear();
    lineC.Clear();
    lineD.Clear();
    lfo = 0;
    phase = 1073741824;
  }

 private:
  static int32_t Frames(double x) { return static_cast<int32_t>(ClampD(x, 0, 1e8)); }

  // One LFO cycle per note of the chosen length at the tempo.
  void UpdateTempoRate() {
    if (variant != kTempo) return;
    SetRate(tempo / (kNoteLengths[division] * 240) * rateMultiplier);
  }
};

// What both flanger effects hold around the core, and the four parameters
// they share at the same indices.
struct FlangerControls {
  static constexpr int kMix = 0, kInitialDelay = 1, kFeedback = 4, kThroughZero = 5;

  AlternatingOffset guard;
  FlangerCore core;
  WetDryMix mix;
  ClampedModValue feedback;  // quick parameter 3

  void Init(CvFxRTMaster* host, int32_t rate, FlangerCore::Variant variant) {
    core.Init(rate, variant);
    mix.Init(host, rate);
    feedback.Init(host, 3, 1, -0.99f, 0.99f);
  }

  // A shared parameter's float or list value; false for any other index.
  bool Apply(int index, float value, int32_t entry) {
    switch (index) {
      case kMix:
        mix.SetPercent(value);
        return true;
      case kInitialDelay:
        core.SetDelay(value * 0.001f);
        return true;
      case kFeedback:
        core.SetFeedback(feedback.SetBase(value / 100));
        return true;
      case kThroughZero:
        core.SetMode(entry);
        return true;
      default:
        return false;
    }
  }

  void PollFeedback() {
    if (feedback.Poll()) core.SetFeedback(feedback.output);
  }

  void Run(float* frames, int32_t count) {
    mix.Run(frames, count, guard,
            [this](float& l, float& r, float& wetL, float& wetR) { core.Tick(l, r, l, r, wetL, wetR); });
  }
};

}  // namespace fx
