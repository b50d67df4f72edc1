#pragma once
// Signal blocks carried as identical code by the amplifiers, choruses,
// delays and dynamics effects: an oversampled soft clipper, a two-pole
// resonator, a one-pole damping filter, a pan law, a stereo chorus voice, a
// decibel gain and the delay-mode list of the delay effects' descriptors.
#include <cmath>
#include <cstdint>

#include "effects/FxPlugin.h"
#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxMath.h"

namespace fx {

// (2 - |c|) c on c = x clipped to [-1, 1], run at about 200 kHz: the input
// moves to each new sample in N equal sub-steps and the N shaped sub-samples
// are averaged.
struct OversampledSoftClipper {
  float level = 0;
  float previousStep = 0;
  float currentStep = 0;
  float inputScale = 1;
  float sum = 0;
  float outputScale = 1;
  int32_t n = 1;

  void Init(int32_t sampleRate) {
    n = sampleRate > 0 ? 200000 / sampleRate : 1;
    if (n < 1) n = 1;
    inputScale = outputScale = 1.0f / static_cast<float>(n);
    level = previousStep = currentStep = sum = 0;
  }

  static float Shape(float c) { return (2 - std::fabs(c)) * c; }

  float Process(float x) {
    if (n < 2) return Shape((std::fabs(x + 1) - std::fabs(x - 1)) * 0.5f);
    previousStep = currentStep;
    currentStep = x * inputScale;
    for (int32_t i = 0; i < n; ++i) {
      level = level - previousStep + currentStep;
      sum += Shape(SoftClamp(level, -1.0f, 1.0f));
    }
    // The sub-steps add up the float rounding of every sample before this
    // one: left to run on, the level drifts into a steady offset that the
    // effect's gain lifts far above silence. It has reached this sample.
    level = x;
    const float out = sum * outputScale;
    sum = 0;
    return out;
  }
};

// Two poles at radius r and angle w; the owner runs the step inline:
// y = g x - a1 y1 - a2 y2.
struct TwoPoleResonator {
  float sampleRate = 44100;
  float w = 0;
  float r = 0;
  float g = 1;
  float a1 = 0;
  float a2 = 0;
  float y1 = 0, y2 = 0;
  int32_t mode = 0;  // 1: gain (1 - r)^2 instead of unity gain at 0 Hz

  void SetFrequency(float f) {
    w = f * kTwoPi / sampleRate;
    Update();
  }
  void SetRadius(float radius) {
    r = radius;
    Update();
  }
  float Step(float x) {
    const float y = g * x - a1 * y1 - a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }

 private:
  void Update() {
    a1 = -2 * r * std::cos(w);
    a2 = r * r;
    g = mode == 1 ? (1 - r) * (1 - r) : std::fabs(1 + a1 + a2);
  }
};

// One one-pole lowpass coefficient; the owner keeps the state:
// state = a x + (1 - a) state.
struct OnePoleDamping {
  float sampleRate = 44100;
  float a = 1;
  float oneMinusA = 0;

  void SetCutoff(float f) {
    a = OnePoleCoefficient(f, sampleRate);
    oneMinusA = 1 - a;
  }
};

// Position in [-1, 1] to a pair of gains: 0.75 each at the centre.
struct PanLaw {
  float pan = 0;
  float left = 0.75f;
  float right = 0.75f;

  void Set(float p) {
    pan = (std::fabs(p + 1) - std::fabs(p - 1)) * 0.5f;
    const float u = (pan + 1) * 0.5f;
    left = 1 - u * u;
    right = (2 - u) * u;
  }
};

// A stereo chorus voice: two interpolated delays swept in opposite
// directions by one triangle or sine LFO.
struct ChorusVoice {
  DelayLine left;
  double rate = 44100;
  float lfo = 0;
  int32_t phase = 1073741824;  // 2^30
  int32_t increment = 0;
  int32_t sampleRate = 44100;
  float initialDelay = 0;
  float depth = 0;
  float feedback = 0;
  double sineRate = 44100;
  double k = 0;
  double x = 0;
  double y = 0.999999;
  int32_t shape = 0;  // 0 triangle, else sine
  DelayLine right;

  void Init(int32_t fs, float maxSeconds) {
    sampleRate = fs;
    rate = sineRate = fs;
    const int32_t length = static_cast<int32_t>(ClampD(fs * static_cast<double>(maxSeconds) + 4, 0, 1e8));
    left.Init(length);
    right.Init(length);
    phase = 1073741824;
    lfo = 0;
    initialDelay = static_cast<float>(fs) * 10 / 1000;
    depth = static_cast<float>(fs) * 0.01f * 50 / 100;
    if (left.Ok()) {
      feedback = 0;
      left.coefficient = 0;
    }
    y = 0.999999;
    x = 0;
    shape = 0;
    SetRate(1);
  }

  bool Ok() const { return left.Ok() && right.Ok(); }

  void SetRate(float hz) {
    const double a = ClampD(std::fabs(static_cast<double>(hz)), 0, 0.46 * rate);
    increment = TriangleIncrement(hz, rate);
    k = static_cast<float>(2 * std::sin(a * 3.1415927410125732 / sineRate));
  }

  void SetFeedback(float v) {
    feedback = v;
    left.coefficient = right.coefficient = Clamp(v, -1.0f, 1.0f);
  }

  void Tick(float& l, float& r) {
    if (shape == 0) {
      lfo = TriangleStep(phase, increment);
    } else {
      x = k * y + x;
      y = y - k * x;
      lfo = static_cast<float>(x);
    }
    const float m = lfo * depth;
    left.SetDelay(initialDelay + m);
    right.SetDelay(initialDelay - m);
    l = left.Tick(l);
    r = right.Tick(r);
  }
};

// A level in dB as a linear gain in [0.0001, 16], with its multiples.
struct DecibelGain {
  float gain = 1, gain2 = 2, gain3 = 3, gain4 = 4;

  void Set(float dB) {
    gain = Clamp(std::pow(10.0f, dB / 20), 0.0001f, 16.0f);
    gain2 = 2 * gain;
    gain3 = 3 * gain;
    gain4 = 4 * gain;
  }
};

// The delay-mode list of the delay effects (parameter 3).
inline constexpr int kDelayModeParam = 3;
inline constexpr const char16_t* kDelayModeNames[] = {u"Discrete stereo", u"Ping Pong, stereo",
                                                      u"Ping Pong, mono, L->R", u"Ping Pong, mono, R->L"};

inline void DelayModeEnumCount(int index, int* count) { *count = index == kDelayModeParam ? 4 : 0; }

inline void DelayModeEnumName(int index, int entry, char16_t* name) {
  FxCopyText(name, index == kDelayModeParam && entry >= 0 && entry < 4 ? kDelayModeNames[entry] : u"");
}

}  // namespace fx
