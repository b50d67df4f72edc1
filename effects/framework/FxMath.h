#pragma once
// Small numeric helpers shared by the effect libraries. Settings reach the
// processors straight from stored banks, so every clamp that guards a
// float-to-integer conversion sends NaN to the lower bound.
#include <cmath>
#include <cstdint>

namespace fx {

inline constexpr float kTwoPi = 6.2831855f;  // the float nearest 2 pi

// NaN gives lo; infinities give the bound on their side.
inline float Clamp(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

inline double ClampD(double x, double lo, double hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

inline int32_t ClampInt(int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The branch-free clamp of the signal paths, (|x - lo| + lo + hi - |x - hi|) / 2
// with the absolute values in double. It lets NaN through, so it serves only
// for audio, never before a conversion to an integer.
inline float SoftClamp(float x, float lo, float hi) {
  const double a = std::fabs(static_cast<double>(x) - lo);
  const double b = std::fabs(static_cast<double>(x) - hi);
  return static_cast<float>((a + lo + hi - b) * 0.5);
}

// Rounds half away from zero; the argument is already clamped to int range.
inline int32_t RoundAway(double x) { return static_cast<int32_t>(x < 0 ? x - 0.5 : x + 0.5); }

// The triangle LFO of the choruses and flangers: a wrapping 32-bit phase
// whose magnitude, scaled by 2^-30, runs linearly between 0 and 2. A rate is
// limited to 0.46 of the sample rate; NaN stops the LFO.
inline int32_t TriangleIncrement(double hz, double rate) {
  if (!(rate > 0)) return 0;
  const double a = ClampD(std::fabs(hz), 0, 0.46 * rate);
  return static_cast<int32_t>(static_cast<uint32_t>(a / rate * 4294967296.0));
}

// One step of the phase; the LFO output in [-1, 1], 0 at the phase 2^30.
inline float TriangleStep(int32_t& phase, int32_t increment) {
  phase = static_cast<int32_t>(static_cast<uint32_t>(phase) + static_cast<uint32_t>(increment));
  return std::fabs(static_cast<float>(phase) * 9.3132257e-10f) - 1;  // 2^-30
}

// The one-pole lowpass coefficient for a cutoff fc at rate fs: fc clamped to
// [0, fs/2] (NaN counts as 0); above 19990 Hz the filter passes its input.
inline float OnePoleCoefficient(float fc, float fs) {
  fc = Clamp(fc, 0.0f, fs * 0.5f);
  if (fc > 19990.0f) return 1.0f;
  return 1.0f - std::exp(-kTwoPi * fc / fs);
}

}  // namespace fx
