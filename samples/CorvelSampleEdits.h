#pragma once
#include <cstdint>

// Value conversions between the two in-memory widths. Every path that turns
// floats into 16-bit frames (committing an edit, importing a loop) rounds and
// clamps the same way, so that one frame never comes out of two paths as two
// different values.
inline float CvShortToFloat(int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }

inline int16_t CvFloatToShort(float v) {
  double p = static_cast<double>(v) * 32768.0;
  if (p != p) return 0;  // NaN
  p += p >= 0.0 ? 0.5 : -0.5;
  if (p >= 32767.0) return 32767;
  if (p <= -32768.0) return -32768;
  return static_cast<int16_t>(p);  // truncation towards zero
}

// Copies count floats; overlapping ranges move correctly in either direction.
void MoveFrames(float* destination, const float* source, int32_t count);
