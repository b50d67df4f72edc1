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
      const float f = CvFraction(g.position, i);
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

// One channel of a streamed grain at its position: silence where the cursor
// holds no data or the position lies outside its segment, so that a grain and
// its cursor that have parted never read outside the fetched data.
template <typename T, typename K>
float CvGrainStreamValue(const K& kernel, const CvRTStreamCursor& c, double position, float f) {
  if (!c.data) return 0.0f;
  const int64_t i = static_cast<int64_t>(position) - c.integerStart;
  if (i < 0 || static_cast<double>(i) >= c.end - c.integerStart) return 0.0f;
  return kernel(static_cast<const T*>(c.data) + i, f);
}

// A cursor whose grain reached the end of its segment moves on to the next one,
// or to the loop start with the loop; the trigger step counts the wrap.
inline void CvGrainStreamAdvance(CCorvelRTOscillator& o, SpeedGrain& g, int channel) {
  CvRTStreamCursor& c = g.cursors[channel];
  if (!c.data) return;
  c.position = g.position - c.start;
  if (c.position < c.relativeEnd) return;
  double newEnd = o.loopEnd;
  o.NextStreamBuffer(c, channel, o.loopEnd, &newEnd, &g.segments);
}

template <typename T, bool Stereo, typename K>
bool CvStreamSpeedLoop(CCorvelRTOscillator& o, CCorvelBuffer* out, const K& kernel) {
  const int n = o.framesPerRender;
  CCvRTSliceGrains& s = o.grains;
  // Every sounding grain is fetched, so none reads the table of an earlier
  // block; a grain without data for this block silences the block.
  int32_t flags = 0;
  for (SpeedGrain& g : s.grains)
    if (g.active) flags |= s.FetchWindow(o, g, n, Stereo ? -1 : 0, Stereo);
  if (flags & 2) {
    // Silence while the timeline runs on; the grains wait, and the next plan
    // takes up the lag. (The plain skip would wrap the timeline at the grains'
    // loop end and count the wrap as the grains'.)
    float* w = out->writeCursor;
    for (int j = 0; j < n; ++j, w += Stereo ? 2 : 1) {
      w[0] = 0;
      if constexpr (Stereo) w[1] = 0;
      CvSpeedTimelineStep(o);
    }
    out->writeCursor = w;
    return true;
  }
  float* w = out->writeCursor;
  for (int j = 0; j < n; ++j) {
    float left = 0, right = 0;
    CvSpeedTimelineStep(o);
    for (SpeedGrain& g : s.grains) {
      if (!g.active) continue;
      const float gain = s.Gain(o, g, g.position);
      const float f = CvFraction(g.position, static_cast<int64_t>(g.position));
      left += CvGrainStreamValue<T>(kernel, g.cursors[0], g.position, f) * gain;
      if constexpr (Stereo) right += CvGrainStreamValue<T>(kernel, g.cursors[1], g.position, f) * gain;
      g.position += o.ratio;
      CvGrainStreamAdvance(o, g, 0);
      if constexpr (Stereo) CvGrainStreamAdvance(o, g, 1);
      if (g.position >= g.end) {
        g.active = 0;
      } else if (g.position >= g.trigger) {
        if (SpeedGrain* started = s.Trigger(o, g)) s.FetchWindow(o, *started, n - j, -1, Stereo);
        break;
      }
    }
    w[0] = left * o.scale;
    if constexpr (Stereo) w[1] = right * o.scale;
    w += Stereo ? 2 : 1;
  }
  out->writeCursor = w;
  return flags != 0;
}
