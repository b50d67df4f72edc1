#pragma once
#include <cstdint>

// Full-scale factors of the integer formats that float frames are written as.
constexpr double kCvScale16 = 32767.0;
constexpr double kCvScale24 = 8388607.0;

// A float frame as an integer field: truncated toward zero after scaling.
// Values beyond full scale (and NaN) are limited first, so that an overshoot
// saturates instead of wrapping around.
inline int32_t CvFloatToPcm(float x, double scale) {
  double v = x;
  if (!(v >= -1.0)) v = v < 0 || v != v ? (v != v ? 0.0 : -1.0) : v;
  if (v > 1.0) v = 1.0;
  return static_cast<int32_t>(v * scale);
}
