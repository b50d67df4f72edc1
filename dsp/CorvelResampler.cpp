/*
 * Converts float audio between sample rates by sliding a windowed sinc over the input.
 * ResampleBlock allocates a Resampler, has MakeResampleTable fill its table and lets Run walk the
 * input one frame at a time, each Step emitting the output frames due before the next input frame.
 * The order matters: Run reads the table and scales it in place when the ratio is below 1, so a
 * state needs a freshly filled table before it runs again. ConvertSampleRate applies this per
 * channel and rescales the sample's rate, selection and markers.
 */
#include "dsp/CorvelResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "samples/CorvelSample.h"

namespace {

constexpr int kUnitsPerFrame = 1 << 24;
// The filter reaches 8 input frames (8 * 2^24 table units) on either side.
constexpr int kReach = 0x7FFFFFF;
constexpr float kUpperClip = 0.9999695f;  // 32767 / 32768

// A distance u selects entry u >> 16, so the 2^24 units of a frame span 256 entries. kReach stays
// one unit below 2^27, which keeps j at 2047 or less and t[j + 1] inside the 2049 entries.
inline float TableAt(const float* t, int u) {
  const int j = u >> 16;
  const float f = static_cast<float>(u & 0xFFFF) * (1.0f / 65536.0f);
  return t[j] + (t[j + 1] - t[j]) * f;
}

}  // namespace

void MakeResampleTable(float* table) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kWindowPi = 3.14159265358979;
  // sin(a) / a is 0 / 0 at i = 0, so the centre entry gets its limit, 1, times 0.98 directly.
  table[0] = 0.98f;
  for (int i = 1; i < kResampleTableSize; ++i) {
    const double a = i * kPi / 256.0;
    const double w = 0.5 + 0.5 * std::cos(i * kWindowPi / 2048.0);
    table[i] = static_cast<float>(w * (std::sin(a) / a) * 0.98);
  }
}

float* Resampler::Run(double ratio, const float* inBegin, const float* inEnd, float* outBegin,
                      float* outEnd) {
  inputBegin = inBegin;
  inputEnd = inEnd;
  outputBegin = output = outBegin;
  outputEnd = outEnd;
  for (float* o = outBegin; o < outEnd && o < outBegin + 2; ++o) *o = 0.0f;
  phase = 0;
  inputStep = kUnitsPerFrame;
  if (ratio < 1.0) {
    // Widens the filter by 1/ratio so that it cuts at the output's Nyquist
    // frequency, at unity gain.
    inputStep = static_cast<int>(ratio * kUnitsPerFrame);
    const float r = static_cast<float>(ratio);
    for (float& v : table) v *= r;
  }
  outputStep = static_cast<int>(inputStep / ratio);
  // With a zero step the loop in Step would never end.
  if (outputStep <= 0) return output;
  for (input = inBegin; input < inEnd; ++input) Step();
  return output;
}

void Resampler::Step() {
  int a = phase;
  const int b = inputStep;
  // At ratio 0.5 inputStep is 2^23 and outputStep 2^24, so every second input frame emits nothing
  // and only carries its phase on.
  while (a < b) {
    float sum = 0.0f;
    int c = b - a;
    for (const float* q = input + 1; q < inputEnd && c <= kReach; ++q, c += b) sum += TableAt(table, c) * *q;
    int u = a;
    for (auto k = input - inputBegin; k >= 0 && u <= kReach; --k, u += b) sum += TableAt(table, u) * inputBegin[k];
    // The negated test in the second branch also catches NaN, which becomes -1.
    if (sum > kUpperClip) sum = kUpperClip;
    else if (!(sum >= -1.0f)) sum = -1.0f;
    if (output < outputEnd) *output++ = sum;
    else if (outputEnd > outputBegin) outputEnd[-1] = sum;
    a += outputStep;
  }
  phase = a - b;
}

int ResampleBlock(const float* input, float* output, int count, double ratio) {
  const int n = static_cast<int>(count * ratio);
  if (!output) return n;
  if (n <= 0 || count <= 0 || !input) return 0;
  std::unique_ptr<Resampler> state(new (std::nothrow) Resampler);
  if (!state) return 0;
  MakeResampleTable(state->table);
  state->Run(ratio, input, input + count, output, output + n);
  return n;
}

int ResampleBlockInverse(const float* input, float* output, int count, double divisor) {
  if (!output) return static_cast<int>(count / divisor);
  return ResampleBlock(input, output, count, 1.0 / divisor);
}

bool ConvertSampleRate(CCorvelSample& source, CCorvelSample& destination, double ratio) {
  const int frames = source.GetFrameCount();
  const int n = static_cast<int>(frames * ratio);
  if (!(ratio > 0) || destination.GetFrameCount() < n) return false;
  for (int c = 0; c < (source.IsStereo() ? 2 : 1); ++c) {
    const float* in = source.Floats(c);
    float* out = destination.Floats(c);
    if (!in || (!out && n > 0)) return false;
    if (n > 0) ResampleBlock(in, out, frames, ratio);
  }
  destination.rate = static_cast<uint32_t>(static_cast<int64_t>(source.GetRate() * ratio + 0.5));
  const int s = source.selectionStart;
  if (s < 0 && source.selectionEnd < 0) {
    destination.ClearSelection();
  } else {
    // An open end counts as the last frame. At ratio 0.5 the selection 100..301 of 1000 frames
    // becomes 50..150.
    const int e = source.selectionEnd < 0 ? frames - 1 : source.selectionEnd;
    int start = std::min(static_cast<int>(std::max(s, 0) * ratio), n - 1);
    int end = std::min(static_cast<int>(e * ratio), n - 1);
    if (end < start) start = 0, end = n - 1;
    destination.selectionStart = start;
    destination.selectionEnd = end;
  }
  destination.ScaleMarkersInRange(0, frames - 1, ratio);
  return true;
}
