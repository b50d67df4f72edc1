#include "engine/base/StereoLimiter.h"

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

void CStereoLimiter::ProcessFrame(float& left, float& right) {
  if (std::fabs(left) * gain_ > threshold_ || std::fabs(right) * gain_ > threshold_) {
    gain_ *= attack_;
  } else {
    gain_ *= release_;
    if (gain_ > 1.0f) gain_ = 1.0f;
  }
  left *= gain_;
  right *= gain_;
  if (gain_ < lowest_) lowest_ = gain_;
}

void CStereoLimiter::Process(float* frames, int count) {
  if (!enabled_ || count <= 0 || !frames) return;
  // At rest (full gain, a release that cannot lower it), a block with no
  // sample above the threshold leaves every sample and the gain as they are:
  // a quiet or silent bus is only read.
  if (gain_ == 1.0f && release_ >= 1.0f) {
    const float threshold = threshold_;
    int over = 0;
    for (int i = 0; i < 2 * count; ++i) over |= std::fabs(frames[i]) > threshold ? 1 : 0;
    if (!over) return;
  }
  for (int i = 0; i < count; ++i) ProcessFrame(frames[2 * i], frames[2 * i + 1]);
}
