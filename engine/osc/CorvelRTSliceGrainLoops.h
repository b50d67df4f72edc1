#pragma once
// The speed mode's block loop over samples in memory: one timeline step and at
// most two grain reads per frame; scheduling runs only at grain triggers.
// Only the oscillators' own sources include this.
#include "engine/osc/CorvelRTOscillatorLoops.h"
#include "engine/osc/CorvelRTSliceGrains.h"

// One timeline step; a wrap of the timeline loop takes a pending speed-loop
// change with it.
inline void CvSpeedTimelineStep(CCorvelRTOscillator& o) {
  const double t = o.phase + o.timelineRate;
  o.phase = t;
  if (t < o.timelineLoopEnd) return;
  ++o.timelineLoopCount;
  CvRTLoopChange& c = o.speedLoopChange;
  if (!c.pending) {
    o.phase = t - o.timelineLoopLength;
    return;
  }
  if (o.gate && CorvelLoopChangeIsCurrent(c)) o.phase = t - o.timelineLoopLength - c.currentStart + c.newStart;
  c.currentStart = c.newStart;
  c.currentEnd = c.newEnd;
  o.timelineLoopEnd = c.newEnd;
  o.timelineLoopLength = c.newEnd - c.newStart;
  c.pending = false;
  o.timelineLoopCount = 0;
}

template <typename T, bool Stereo, typename K>
void CvSpeedLoop(CCorvelRTOscillator& o, CCorvelBuffer* out, const K& kernel, const T* l, const T* r) {
  float* w = out->writeCursor;
  if (!l) {
    out->Clear();
    out->writeCursor = out->data + out->count;
    return;
  }
  const CvEdgeView<T> L(o, l, 0);
  const CvEdgeView<T> R(o, Stereo ? r : l, (Stereo && r != l) ? 1 : 0);
  CCvRTSliceGrains& s = o.grains;
  const int32_t last = o.frameCount + 3;
  for (int j = 0; j < o.framesPerRender; ++j) {
    float left = 0, right = 0;
    CvSpeedTimelineStep(o);
    for (SpeedGrain& g : s.grains) {
      if (!g.active) continue;
      const float gain = s.Gain(o, g, g.position);
      // A position a loop change moved outside the frames reads the nearest
      // guard frames instead of memory past the channel block.
      int i = static_cast<int>(g.position);
      if (i < -1) i = -1;
      if (i > last) i = last;
      const float f = static_cast<float>(g.position) - static_cast<float>(i);
      left += kernel(L.At(i), f) * gain;
      if constexpr (Stereo) right += kernel(R.At(i), f) * gain;
      g.position += o.ratio;
      if (g.position >= g.end) {
        g.active = 0;
      } else if (g.position >= g.trigger) {
        // The other grain neither sounds nor moves in this frame.
        s.Trigger(o, g);
        break;
      }
    }
    w[0] = left * o.scale;
    if constexpr (Stereo) w[1] = right * o.scale;
    w += Stereo ? 2 : 1;
  }
  out->writeCursor = w;
}
