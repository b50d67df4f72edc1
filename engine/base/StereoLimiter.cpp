#include "engine/base/StereoLimiter.h"

#include <immintrin.h>

#include <cmath>

const float CStereoLimiter::kReleaseTable[kRows] = {0.9999f,   0.99992f,  0.99995f,  0.99997f, 0.99999f,
                                                    0.999992f, 0.999995f, 0.999997f, 0.999999f};
const float CStereoLimiter::kAttackTable[kRows] = {0.999f, 0.997f, 0.995f, 0.992f, 0.99f,
                                                   0.97f,  0.95f,  0.92f,  0.90f};

void CStereoLimiter::Reset() {
  gain_ = 1.0f;
  lowest_ = 1.0f;
  threshold_ = 0.63f;
  SetRelease(50);
}

void CStereoLimiter::SetEnabled(bool enabled) {
  enabled_ = enabled;
  gain_ = 1.0f;
  lowest_ = 1.0f;
}

void CStereoLimiter::SetRelease(int setting) {
  setting_ = setting;
  int row = setting / 12;
  if (row < 0) row = 0;
  if (row >= kRows) row = kRows - 1;
  release_ = 1.0f / kReleaseTable[row];
  attack_ = kAttackTable[row];
}

namespace {
// One frame's step of the gain; the caller keeps the state.
inline void LimitFrame(float& left, float& right, float& gain, float& lowest, float threshold, float attack,
                       float release) {
  if (std::fabs(left) * gain > threshold || std::fabs(right) * gain > threshold) {
    gain *= attack;
  } else {
    gain *= release;
    if (gain > 1.0f) gain = 1.0f;
  }
  // The steps above follow a transient one attack step a frame, so a burst
  // far above the threshold would reach full scale before they catch it:
  // the gain then drops at once to what keeps the frame just below it.
  const float peak = std::fmax(std::fabs(left), std::fabs(right));
  if (peak * gain > CStereoLimiter::kCeiling) gain = CStereoLimiter::kCeiling / peak;
  left *= gain;
  right *= gain;
  if (gain < lowest) lowest = gain;
}
}  // namespace

void CStereoLimiter::ProcessFrame(float& left, float& right) {
  LimitFrame(left, right, gain_, lowest_, threshold_, attack_, release_);
}

bool CStereoLimiter::AnyAbove(const float* samples, int n, float threshold) {
  // An idle program's block spends most of its instructions here, on a
  // silent bus: four samples a step. A NaN compares above nothing, as below.
  const __m128 limit = _mm_set1_ps(threshold);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 over = _mm_setzero_ps();
  int i = 0;
  for (; i + 4 <= n; i += 4) over = _mm_or_ps(over, _mm_cmpgt_ps(_mm_and_ps(_mm_loadu_ps(samples + i), magnitude), limit));
  bool any = _mm_movemask_ps(over) != 0;
  for (; i < n; ++i) any |= std::fabs(samples[i]) > threshold;
  return any;
}

void CStereoLimiter::Process(float* frames, int count) {
  if (!enabled_ || count <= 0 || !frames) return;
  // At rest (full gain, a release that cannot lower it), a block with no
  // sample above the threshold leaves every sample and the gain as they are:
  // a quiet or silent bus is only read.
  if (AtRest() && !AnyAbove(frames, 2 * count, threshold_)) return;
  // The state in locals: the frames' stores could alias the members, which
  // would be reloaded and stored every frame.
  float gain = gain_, lowest = lowest_;
  const float threshold = threshold_, attack = attack_, release = release_;
  for (int i = 0; i < count; ++i) LimitFrame(frames[2 * i], frames[2 * i + 1], gain, lowest, threshold, attack, release);
  gain_ = gain;
  lowest_ = lowest;
}
