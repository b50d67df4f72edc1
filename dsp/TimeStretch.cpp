/*
 * Copies the source frame by frame while a running count tracks how far the output is from the
 * wanted length. Once that count passes the preset's threshold, the correlator picks a lag on the
 * first channel and both channels crossfade to that place, which keeps them aligned. A tail loop
 * then covers what the source could not supply. Preset times are milliseconds and become frames
 * inside Stretch, which TimeStretch runs on an engine made for one call.
 */
#include "dsp/TimeStretch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

// Columns follow the field order of TimexPreset. A row's position is its preset number, and the
// fallback in TimexPresetAt counts on "Mid-1" staying at index 2.
const TimexPreset kTimexPresets[kTimexPresetCount] = {
    {20, 70, 32, 50, 100, 3, 26, "Deep"},     {20, 50, 24, 40, 40, 3, 24, "Bass"},
    {10, 30, 16, 30, 30, 4, 20, "Mid-1"},     {10, 25, 8, 20, 20, 4, 18, "Mid-2"},
    {5, 20, 6, 16, 16, 5, 16, "High"},        {5, 20, 4, 10, 10, 5, 10, "Tight"},
    {5, 50, 8, 28, 16, 5, 15, "Broad"},       {10, 50, 8, 28, 150, 4, 20, "Broad-smooth"},
    {5, 50, 4, 30, 300, 5, 18, "Difficult"},  {5, 50, 32, 2, 3, 3, 20, "Noisy"},
    {5, 20, 4, 10, 300, 5, 10, "Tight-smooth"}, {5, 35, 16, 30, 400, 5, 12, "X-smooth"},
};

const TimexPreset& TimexPresetAt(int index) {
  return kTimexPresets[index >= 0 && index < kTimexPresetCount ? index : 2];
}

// Multiplies one step at a time: -250 cents is two semitone factors, then fifty cent factors, all
// below 1. Zero gives exactly 1.
float CentsToRatio(int cents) {
  const bool down = cents < 0;
  int left = std::abs(cents);
  const double octave = down ? 0.5 : 2.0;
  const double semitone = down ? 0.9438743130017891 : 1.059463094;
  const double cent = down ? 0.9994225436485055 : 1.00057779;
  double r = 1.0;
  for (; left >= 1200; left -= 1200) r *= octave;
  for (; left >= 100; left -= 100) r *= semitone;
  for (; left > 0; --left) r *= cent;
  return static_cast<float>(r);
}

TimexEngine::TimexEngine(const TimexPreset& p)
    : lagMin(p.lagMinMs), lagMax(p.lagMaxMs), decimation(p.decimation), window(p.windowMs), maxFade(p.maxFadeMs),
      refinement(p.refinement), splice(p.spliceMs) {}

namespace {

struct Channel {
  const float* src;
  float* dst;
};

}  // namespace

void TimexEngine::Stretch(double ratio, int count, int rate, const float* source0, float* destination0,
                          const float* source1, float* destination1) {
  const int total = static_cast<int>(count * ratio);
  Channel channels[2] = {{source0, destination0}, {source1, destination1}};
  const int channelCount = source1 && destination1 ? 2 : 1;
  if (count <= 0 || total <= 0 || !source0 || !destination0) return;
  if (ratio == 1.0) {
    for (int c = 0; c < channelCount; ++c) std::copy(channels[c].src, channels[c].src + count, channels[c].dst);
    return;
  }
  const int d = std::max(rate / 1000, 1);
  const bool backward = ratio > 1.0;
  const int lagFrom = backward ? -(lagMax * d) : lagMin * d;
  const int lagTo = backward ? -(lagMin * d) : lagMax * d;
  // One splice is reckoned per 20 ms of length change. For 44100 frames at 44100 Hz and ratio 1.25
  // that is 11025 / 880 = 12, so "Mid-1" fades over min(3675, 1320) = 1320 frames.
  const int splices = std::max(std::abs(total - count) / (d * 20), 1);
  const int fade = std::min(count / splices, maxFade * d);
  const float threshold = static_cast<float>(splice) * static_cast<float>(rate) * 0.001f * static_cast<float>(ratio);
  const float drift = static_cast<float>(std::fabs(1.0 - ratio));

  int pos = 0, out = 0;
  float o = 0;
  while (out < total && pos < count) {
    for (int c = 0; c < channelCount; ++c) channels[c].dst[out] = channels[c].src[pos];
    ++pos, ++out;
    o += drift;
    if (!(o > threshold) || out >= total || pos >= count) continue;
    // Near either end of the source the lags and the window shrink together, so that the search
    // stays inside the buffer.
    int t = window * d, from = lagFrom, to = lagTo;
    if (backward) {
      while (pos + from < 0) from = from * 3 / 4, to = to * 3 / 4, t = t * 3 / 4;
    } else {
      while (pos + to + t >= count && (to > 0 || t > 0)) from = from * 3 / 4, to = to * 3 / 4, t = t * 3 / 4;
    }
    while (pos + t >= count && t > 0) t /= 2;
    const int w = correlator.FindBestLag(source0, count, pos, from, to, t, decimation, refinement);
    int n = fade;
    // These limits keep both the old and the new read position inside the source and the fade
    // inside the output.
    n = std::min(n, count - 1 - (pos + w));
    n = std::min(n, count - 1 - pos);
    n = std::min(n, total - 1 - out);
    if (n > 1 && pos + w >= 0) {
      const float step = 1.0f / static_cast<float>(n);
      for (int c = 0; c < channelCount; ++c) {
        const float* s = channels[c].src;
        float g = 0;
        for (int i = 0; i < n; ++i, g += step) channels[c].dst[out + i] = g * s[pos + w + i] + (1 - g) * s[pos + i];
      }
      pos += w + n;
      out += n;
    }
    // Recomputed from the real positions, so rounding in the running sum does not build up. At
    // ratio 1.25, pos 4531 and out 5411 leave 5663 - 5411 = 252 frames still owed.
    o = static_cast<float>(static_cast<int>(pos * ratio) - out);
    if (ratio < 1.0) o = -o;
  }
  // The source ran out first: fill the rest by going back over it, with a
  // crossfade each time so that no seam clicks.
  while (out < total) {
    // Each pass gives up a quarter of the gap to the crossfade. With 1000 frames missing and
    // enough source, the gap goes 1000, 250, 62, 15, 3, 0.
    const int r = total - out;
    const int back = std::min(r, pos);
    const int q = std::min(r / 4, out);
    pos -= back;
    out -= q;
    const double step = q > 0 ? 1.0 / q : 0.0;
    double g = 0;
    for (int i = 0; i < q && pos < count; ++i, ++pos, ++out, g += step)
      for (int c = 0; c < channelCount; ++c)
        channels[c].dst[out] = static_cast<float>((1 - g) * channels[c].dst[out] + g * channels[c].src[pos]);
    const int before = out;
    for (; out < total && pos < count; ++pos, ++out)
      for (int c = 0; c < channelCount; ++c) channels[c].dst[out] = channels[c].src[pos];
    if (out == before && back == 0) break;  // nothing left to take from
  }
  for (int c = 0; c < channelCount; ++c) std::fill(channels[c].dst + out, channels[c].dst + total, 0.0f);
}

// The result is also true when Stretch returns early, as for a count of 0, and the destinations
// are then left untouched.
bool TimeStretch(int preset, double ratio, int count, int rate, const float* source0, float* destination0,
                 const float* source1, float* destination1) {
  std::unique_ptr<TimexEngine> engine(new (std::nothrow) TimexEngine(TimexPresetAt(preset)));
  if (!engine) return false;
  engine->Stretch(ratio, count, rate, source0, destination0, source1, destination1);
  return true;
}
