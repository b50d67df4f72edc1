#include "dsp/CorvelAutoCorrelator.h"

#include <algorithm>
#include <cmath>

#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"

int CAutoCorrelator::FindLoopStart(CCorvelSample& sample, int index) {
  CCvSampleLoopZone* zone =
      sample.loopZones && index >= 0 && index < sample.loopZones->GetCount() ? sample.loopZones->Item(index) : nullptr;
  if (!zone) return -1;
  const float* x = sample.LeftFloats();
  const int w = static_cast<int>(sample.GetRate() / 1000) * 30;
  const int b = zone->end - 1;
  // The reference would start before the first frame, or lie outside the
  // frames held: nothing to compare.
  if (!x || w <= 0 || b < w || b >= sample.GetFrameCount()) return zone->start;
  const float* reference = x + (b - w);
  const int c0 = std::max(zone->start - 2 * w, 0);
  int last = c0 + 3 * w;
  while (last >= b - 2 * w) last -= w;
  int best = c0;
  float bestScore = 2147483648.0f;
  for (int c = c0; c <= last; ++c) {
    float d = 0;
    for (int k = 0; k < w; ++k) d += std::fabs(reference[k] - x[c + k]);
    if (d < bestScore) {
      bestScore = d;
      best = c;
    }
  }
  return std::clamp(best + w, 0, b);
}

namespace {

// Averages of `count` blocks of c frames from src into dst.
void Decimate(const float* src, int count, int c, float* dst) {
  if (c <= 1) {
    std::copy(src, src + count, dst);
    return;
  }
  const float scale = 1.0f / static_cast<float>(c);
  for (int i = 0; i < count; ++i) {
    float sum = 0;
    for (int k = 0; k < c; ++k) sum += src[i * c + k];
    dst[i] = sum * scale;
  }
}

int IntegerSquareRoot(int c) {
  double r = 2.0;
  for (int i = 0; i < 6; ++i) r = 0.5 * (r + c / r);
  return static_cast<int>(r);
}

}  // namespace

int CDownsampledAutoCorrelator::FindBestLag(const float* source, int frames, int position, int from, int to,
                                            int length, int c, int mode) {
  if (!source || position < 0 || position >= frames) return from;
  for (;;) {
    c = std::max(c, 1);
    from = std::max(from, -position);
    length = std::min({length, kReferenceCapacity * c, frames - position, frames - (position + from)});
    if (length < c || to <= from) return from;
    // The search block: the window plus the lag range, within its capacity
    // and within the source.
    const int span = std::max(0, std::min({to - from, kSearchCapacity * c - length, frames - (position + from) - length}));
    to = from + span;
    const int referenceValues = length / c;
    Decimate(source + position, referenceValues, c, reference_);
    Decimate(source + position + from, (length + span) / c, c, search_);
    const int candidates = span / c;
    int o = 0;
    float least = 2147483648.0f;
    for (int i = 0; i < candidates; ++i) {
      float sum = 0;
      for (int k = 0; k < referenceValues; ++k) sum += std::fabs(reference_[k] - search_[i + k]);
      if (sum < least) {
        least = sum;
        o = i;
      }
    }
    const int lag = from + c * o;
    int nextLength = length;
    int nextC = c;
    bool refine = false;
    switch (mode) {
      case 0: return lag;
      case 1:
        refine = c > 5, nextLength = length / 2, nextC = c / 4 + 1;
        break;
      case 2:
        refine = c >= 4, nextLength = length / 2, nextC = IntegerSquareRoot(c);
        break;
      case 3:
        refine = c > 1, nextLength = length / 2, nextC = IntegerSquareRoot(c);
        break;
      case 4:
        refine = c > 1, nextLength = length / 3, nextC = 1;
        break;
      default:
        if (c <= 1) return from + o;
        refine = true, nextC = 1;
        break;
    }
    if (!refine) return lag;
    // Again, finer, over the frames the coarse winner stood for.
    from = lag;
    to = lag + c;
    length = nextLength;
    c = nextC;
  }
}
