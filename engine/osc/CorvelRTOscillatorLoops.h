#pragma once
// Loop skeletons and kernels shared by the plain and the vectorised oscillator.
// Only the oscillators' own sources include this.
#include <cstdint>

#include "engine/base/CorvelBuffer.h"
#include "engine/osc/CorvelRTOscillator.h"

// Reads channel data in memory by frame. Frames near the sample's two edges come
// from the oscillator's own edge copy (which holds the guard frames as this
// oscillator keeps them); every other frame from the sample.
template <typename T>
struct CvEdgeView {
  const T* data;
  const T* edge;
  int32_t n;
  int32_t lo;
  int32_t hi;
  bool small;

  CvEdgeView(const CCorvelRTOscillator& o, const T* d, int channel)
      : data(d), edge(reinterpret_cast<const T*>(o.edge[channel])), n(o.frameCount) {
    small = n < CCorvelRTOscillator::kSmallSample;
    lo = small ? 0 : 4;
    hi = small ? 0 : n - 4;
  }
  // The frame i, with frames i - 3 .. i + 4 readable around it.
  const T* At(int i) const {
    if (static_cast<uint32_t>(i - lo) < static_cast<uint32_t>(hi - lo)) return data + i;
    return Edge(i);
  }
  const T* Edge(int i) const {
    if (i < -1) i = -1;  // nothing lies before the first guard frame
    if (small) return i <= n + 3 ? edge + 4 + i : data + i;
    if (i <= 3) return edge + 4 + i;
    if (i >= n - 4 && i <= n + 3) return edge + 24 + (i - n);
    return data + i;
  }
};

struct CvLinearKernel {
  // The 16-bit difference is formed as an integer, so a whole-frame position
  // reproduces the frame exactly.
  float operator()(const int16_t* x, float f) const {
    return static_cast<float>(x[1] - x[0]) * f + static_cast<float>(x[0]);
  }
  float operator()(const float* x, float f) const { return (x[1] - x[0]) * f + x[0]; }
};

// The scalar 8-tap kernel: the left taps read the row of f, the right taps the
// row of 1 - f; the sum runs in this order in single precision.
struct CvSincKernel {
  const float* h;
  template <typename T>
  float operator()(const T* x, float f) const {
    // Just below a whole frame the fraction rounds up to 1; keep the rows inside.
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const int a = 4 * static_cast<int>(4096.0f * f);
    const int b = 4 * static_cast<int>(4096.0f * (1.0f - f));
    return static_cast<float>(x[-1]) * h[a + 1] + static_cast<float>(x[0]) * h[a] +
           static_cast<float>(x[-2]) * h[a + 2] + static_cast<float>(x[-3]) * h[a + 3] +
           static_cast<float>(x[1]) * h[b] + static_cast<float>(x[2]) * h[b + 1] +
           static_cast<float>(x[3]) * h[b + 2] + static_cast<float>(x[4]) * h[b + 3];
  }
};

// Loops take their frames one at a time; the vectorised class passes a group
// that takes several at once where none of them reaches a loop or segment end.
struct CvOneFrame {
  static constexpr bool kGroups = false;
};

#include "engine/osc/CorvelRTGroupedLoops.inc"
