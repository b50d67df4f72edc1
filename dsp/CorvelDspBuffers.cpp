#include "dsp/CorvelDspBuffers.h"

#include <cmath>

namespace {

// The largest value a processed frame may hold: just below full scale, while
// -1 itself is allowed.
constexpr float kUpperClip = 0.9999999f;

float Clip(float v) {
  if (v > kUpperClip) return kUpperClip;
  if (v < -1.0f) return -1.0f;
  return v;
}

float Peak(const float* block, int count) {
  float p = 0.0f;
  for (int i = 0; i < count; ++i) p = std::fmax(p, std::fabs(block[i]));
  return p;
}

void Scale(float* block, int count, float factor) {
  for (int i = 0; i < count; ++i) block[i] = Clip(block[i] * factor);
}

}  // namespace

void MixWeighted(const float* x, const float* y, float* output, int count, float a) {
  for (int i = 0; i < count; ++i) output[i] = a * x[i] + (1.0f - a) * y[i];
}

void NormalizeMono(float* block, int count) {
  if (!block || count <= 0) return;
  const float p = Peak(block, count);
  if (p > 0.0f) Scale(block, count, 0.98f / p);
}

void NormalizeStereoTogether(float* left, float* right, int count, float level) {
  if (!left || !right || count <= 0) return;
  const float p = std::fmax(Peak(left, count), Peak(right, count));
  if (p <= 0.0f) return;
  const float factor = level / p;
  Scale(left, count, factor);
  Scale(right, count, factor);
}

void CrossfadeBlocks(const float* incoming, const float* outgoing, float* output, int count,
                     bool equalPower) {
  if (count <= 0) return;
  if (equalPower) {
    const double step = 1.5707963705062866 / count;
    for (int i = 0; i < count; ++i) {
      const double phi = i * step;
      output[i] = static_cast<float>(std::sin(phi) * incoming[i] + std::cos(phi) * outgoing[i]);
    }
    return;
  }
  const double step = 1.0 / count;
  double g = 0.0;
  for (int i = 0; i < count; ++i, g += step)
    output[i] = static_cast<float>((1.0 - g) * outgoing[i] + g * incoming[i]);
}
