#pragma once
// The per-block arithmetic of the lags, the ramp, the random source and the six
// utility modulators, kept free of their inputs so that the modulators and the
// channel player share one form of it.
#include <cmath>

#include "engine/base/CorvelNoise.h"
#include "engine/base/CorvelRateTables.h"

namespace CorvelModMaths {

// Lag table at a rate 0..1: 1 (no smoothing) up to 1024 x (10 ms / block).
// NaN reads as no smoothing.
inline float LagFactor(const CCorvelRateTables& tables, float rate) {
  if (!(rate == rate)) return tables.lag->data[0];
  return tables.lag->Lookup(rate);
}

// A one-pole smoother whose state carries the input times the factor.
struct Lag {
  double state = 0;
  float output = 0;

  // Starts settled at the input.
  void Settle(float input, float factor) {
    output = input;
    state = static_cast<double>(input) * factor;
  }
  void Step(float input, float factor) {
    const float k = 1.0f / factor;
    state = state - state * k;
    state = state + input;
    if (std::fabs(state) < 1e-5) state = 0;
    output = static_cast<float>(k * state);
  }
};

// Per-block increment of the ramp: a full rise over the envelope time that
// `position` selects (0..1; NaN is the slowest time).
inline float RampStep(const CCorvelRateTables& tables, float position) {
  if (!(position == position)) return static_cast<float>(tables.envelope->data[tables.envelope->last]);
  return static_cast<float>(tables.envelope->Lookup(position));
}

inline float RampAdvance(float output, float step) {
  if (output < 1.0f) {
    output += step;
    if (output > 1.0f) output = 1.0f;
  }
  return output;
}

inline float Smoothed(float output, float fresh, float smoothing) { return output + (fresh - output) * smoothing; }

inline float Switch(float x) { return x > 0.0f ? 1.0f : 0.0f; }
inline float AbsoluteValue(float x) { return std::fabs(x); }
inline float Diode(float x) { return x >= 0.0f ? x : 0.0f; }
inline float FourXGain(float x) { return x * 4.0f; }
// Steps of 1/16, truncated toward zero; far-out inputs hold the largest step
// an integer can carry instead of overflowing it.
inline float Quantize(float x) {
  float s = x * 16.0f;
  if (!(s == s)) return 0.0f;
  if (s > 1e9f) s = 1e9f;
  if (s < -1e9f) s = -1e9f;
  return static_cast<float>(static_cast<int>(s)) * 0.0625f;
}
// Toggles on a fall from a non-negative to a negative input.
inline float FlipFlop(float output, float previous, float input) {
  if (previous >= 0.0f && input < 0.0f) return output != 0.0f ? 0.0f : 1.0f;
  return output;
}

}  // namespace CorvelModMaths
