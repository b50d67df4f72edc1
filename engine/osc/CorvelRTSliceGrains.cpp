/*
 * Decides where two alternating grains are cut, restarted and crossfaded within the slices of a
 * sample. Start plans grain 0; after that the schedule moves on in Trigger, when a grain reaches
 * its trigger position. A trigger inside the slice is a cut: that grain fades out and NextGrain
 * starts the other one. A trigger at the boundary moves sliceIndex on, wraps at the loop end and
 * plans the same grain again. The fields currentFade, currentLead, lagSnapshot and carry pass a
 * slice's plan on to the grains started in it.
 */
#include "engine/osc/CorvelRTSliceGrains.h"

#include <cmath>

#include "engine/osc/CorvelRTOscillator.h"
#include "samples/CorvelMarkers.h"

namespace {

constexpr double kNoFadeIn = SpeedGrain::kNoFadeIn;
constexpr double kOpen = SpeedGrain::kOpen;

int32_t SliceCount(const CCorvelRTOscillator& o) { return o.sliceList ? o.sliceList->GetCount() : 0; }

// Entry k of the slice list; none outside the list or where the list holds none.
const CCvBeatMarker* Entry(const CCorvelRTOscillator& o, int32_t k) {
  return o.sliceList ? o.sliceList->Item(k) : nullptr;
}

}  // namespace

// Without a jump, only a loop that ends no later than the current one counts: with currentEnd
// 1000, newEnd 800 moves the position and 1200 lets the grain run on.
bool CorvelLoopChangeIsCurrent(const CvRTLoopChange& c) {
  return c.jump ? c.index != CCorvelRTOscillator::kNoLoop : c.newEnd <= c.currentEnd;
}

// --- slices --------------------------------------------------------------------

double CCvRTSliceGrains::SliceStart(const CCorvelRTOscillator& o, int32_t k) const {
  // With markers at 0, 1000 and 2000 and a loop from 1200 to 1800, slice 1 starts at 1000 before
  // the first wrap and at 1200 after it, while slice 2 collapses onto 1800. A missing entry also
  // gives loopEnd, hence a slice of no length.
  const CCvBeatMarker* m = Entry(o, k);
  if (k >= SliceCount(o) || (m && m->position >= o.loopEnd)) return o.loopEnd;
  if (o.wrapCount != 0 && k == o.loopSliceIndex) return o.loopStart;
  return m ? m->position : o.loopEnd;
}

double CCvRTSliceGrains::SliceEnd(const CCorvelRTOscillator& o, int32_t k) const {
  const CCvBeatMarker* m = k + 1 < SliceCount(o) ? Entry(o, k + 1) : nullptr;
  return m && m->position < o.loopEnd ? m->position : o.loopEnd;
}

// Frames kept free between the end of a fade and the slice end. A marker just behind the loop end
// lowers the figure by its distance: crossHalf 220.5 and a marker 100 frames past loopEnd give
// 120.5.
float CCvRTSliceGrains::CrossLimit(const CCorvelRTOscillator& o) const {
  const int32_t k = sliceIndex;
  if (k + 1 >= SliceCount(o)) return 16.0f;
  const CCvBeatMarker* m = Entry(o, k + 1);
  if (m && o.loopEnd <= m->position && m->position <= o.loopEnd + crossHalf)
    return static_cast<float>(crossHalf - (m->position - o.loopEnd));
  return crossHalf;
}

void CCvRTSliceGrains::MarkerTempo(CCorvelRTOscillator& o, int32_t k) {
  const CCvBeatMarker* m = Entry(o, k);
  if (!m || !m->isTempoPoint || m->tempo == o.lastMarkerTempo) return;
  // Stored even without tempo sync, because SetSpeedTempo uses it as its base.
  o.lastMarkerTempo = m->tempo;
  if (!o.tempoSync) return;
  if (o.currentTempo != 0 && m->tempo != 0) o.tempoRatio = o.currentTempo / m->tempo + 1e-11;
  o.UpdateSpeedRatio();
}

// --- schedule ------------------------------------------------------------------

void CCvRTSliceGrains::Start(CCorvelRTOscillator& o) {
  const uint32_t r = o.sample ? o.sample->rate : 44100;
  // Rounded to whole frames: at 44100 the fade is 1764 and the lead 441, which makes crossHalf
  // 220.5.
  fadeLength = currentFade = std::trunc(static_cast<float>(r * 0.04) + 0.5f);
  leadUnit = std::trunc(static_cast<float>(r * 0.01) + 0.5f);
  crossHalf = leadUnit * 0.5f;
  currentLead = leadUnit;
  nextSliceBoundary = lag = lagSnapshot = carry = 0;
  o.timelineLoopCount = o.wrapCount = 0;
  sliceIndex = o.loopSliceIndex;
  for (int i = 0; i < 2; ++i) {
    SpeedGrain& g = grains[i];
    g = SpeedGrain{};
    g.index = i;
    g.fade = fadeLength;
  }
  grains[0].active = 1;
  grains[0].position = o.startPosition;
  // The plan reads sliceIndex, wrapCount and lag, so it comes after their reset.
  PlanGrainInSlice(o, grains[0]);
}

void CCvRTSliceGrains::PlanGrainInSlice(CCorvelRTOscillator& o, SpeedGrain& g) {
  currentFade = fadeLength;
  currentLead = leadUnit;
  if (o.wrapCount != 0 && sliceIndex == o.loopSliceIndex) {
    // After a wrap the loop's first slice starts at the loop start itself. The
    // cut there keeps the distance from the slice's marker that every other
    // slice has (U frames after it), so the onset at the marker is played by
    // the grain that wrapped, exactly as at any other slice; where the loop
    // starts more than U frames past the marker the lead is 0.
    const CCvBeatMarker* m = Entry(o, sliceIndex);
    const double p = m ? m->position : 0.0;
    // With leadUnit 441, a loop start 100 frames past the marker leaves a lead of 341, and one 500
    // frames past it leaves 0.
    const double lead = leadUnit - (o.loopStart - p);
    currentLead = lead < 0 ? 0.0f : (lead > leadUnit ? leadUnit : static_cast<float>(lead));
  }
  // A negative lag means the grain is ahead of the timeline and makes PlanStretch insert more; up
  // to two frames ahead count as none.
  lagSnapshot = (lag >= -2 && lag < 0) ? 0 : lag;
  const double B = SliceEnd(o, sliceIndex);
  nextSliceBoundary = B;
  const double s = SliceStart(o, sliceIndex);
  const double L = B - s;
  // No room for a cut behind the lead, 2205 frames or less at 44100, so the grain plays straight
  // through to the boundary.
  if (L <= currentLead + fadeLength) {
    g.trigger = B;
    g.start = kNoFadeIn;
    g.end = kOpen;
    return;
  }
  const double pitch = o.ratio;
  bool compress = false;
  if (o.timelineRate >= pitch && o.timelineLoopCount >= o.wrapCount) {
    // Frames the grain can still play at pitch before the timeline reaches the slice end, less the
    // lead. With 10000 frames to go, pitch 1 and timelineRate 2 this is 5000 - 441 = 4559; in a
    // slice of 10000 that means cutting right after the lead.
    const double u = (B - o.phase) * pitch / o.timelineRate - currentLead;
    if (u <= L || o.timelineLoopCount > o.wrapCount) {
      compress = true;
      g.trigger = currentLead + s;
      const float C = CrossLimit(o);
      if (u < currentFade + C) {
        // Too little time for a full fade shortens it, but not below half: with C 220.5, u 1500
        // gives 1279.5 and u 800 gives 882.
        const double f = u - C > fadeLength * 0.5 ? u - C : fadeLength * 0.5;
        g.fade = static_cast<float>(f);
        currentFade = g.fade;
      }
    }
  }
  if (!compress) PlanStretch(o, g);
  g.start = kNoFadeIn;
  // Gain fades over the last g.fade frames before end, so the fade-out begins exactly at the
  // trigger.
  g.end = g.fade + g.trigger;
}

// Stretches by cutting t frames behind the lead and letting the next grain restart at the lead, so
// those t frames sound twice.
void CCvRTSliceGrains::PlanStretch(CCorvelRTOscillator& o, SpeedGrain& g) {
  const double s = SliceStart(o, sliceIndex);
  const double L = SliceEnd(o, sliceIndex) - s;
  const float C = CrossLimit(o);
  const double lead = currentLead;
  double usable = L - lead - fadeLength - C;
  if (usable < 0) usable = 0;
  // Frames the slice is short of the timeline's time for it. A slice of 10000 at ratio 1 and
  // timelineRate 0.8 needs 12500, so without lag extra is 2500 and the cut falls 2941 frames into
  // the slice.
  double extra = L / o.timelineRate * o.ratio - L - lagSnapshot;
  if (extra < 0) extra = 0;
  if (extra <= usable) {
    g.trigger = lead + extra + s;
    return;
  }
  // A short slice trades fade for room: L 4000, lead 441 and C 220.5 give a fade of 1653.25 and
  // raise usable from 1574.5 to 1685.25.
  if (usable <= fadeLength) {
    g.fade = static_cast<float>((L - lead - C) * 0.5) - 16;
    currentFade = g.fade;
    usable = L - lead - g.fade - C;
  }
  double t;
  // The first cut takes the remainder and carry keeps whole multiples of usable. With usable 1000,
  // extra 1500 gives t 500 and carry 1000, extra 2300 gives 300 and 2000, and extra 3500 is capped
  // at 1000 and 2000.
  if (extra >= 2 * usable) {
    t = extra - 2 * usable;
    if (t > usable) {
      t = usable;
      extra = 3 * usable;
    }
  } else if (extra >= usable) {
    t = extra - usable;
  } else {
    t = extra;
  }
  g.trigger = lead + t + s;
  carry = extra - t > 0 ? extra - t : 0;
}

SpeedGrain* CCvRTSliceGrains::NextGrain(CCorvelRTOscillator& o) {
  // With both grains sounding there is none to start, and Trigger passes the null on.
  SpeedGrain* g = !grains[0].active ? &grains[0] : (!grains[1].active ? &grains[1] : nullptr);
  if (!g) return nullptr;
  g->active = 1;
  g->fade = fadeLength;
  const double s = SliceStart(o, sliceIndex);
  const double L = SliceEnd(o, sliceIndex) - s;
  const double surplus = L / o.timelineRate * o.ratio - L - lagSnapshot;
  // The same sum as extra in PlanStretch, but signed: negative means material must be skipped,
  // unless the grain is already a wrap ahead of the timeline.
  if (surplus >= 0 || o.timelineLoopCount < o.wrapCount) {
    // A grain with carry is cut again inside this slice, so it returns with its own trigger and
    // end; the others play on to the slice end.
    if (carry != 0) {
      StartGrainWithCarry(o, *g);
      return g;
    }
    StartGrainAtSlice(o, *g);
  } else {
    StartGrainLate(o, *g);
  }
  g->trigger = SliceEnd(o, sliceIndex);
  g->end = kOpen;
  return g;
}

void CCvRTSliceGrains::StartGrainAtSlice(CCorvelRTOscillator& o, SpeedGrain& g) {
  // Starting behind the lead keeps the slice's onset from sounding twice.
  g.position = g.start = std::trunc(currentLead + SliceStart(o, sliceIndex));
}

void CCvRTSliceGrains::StartGrainLate(CCorvelRTOscillator& o, SpeedGrain& g) {
  const double e = SliceEnd(o, sliceIndex);
  const float C = CrossLimit(o);
  const double s = SliceStart(o, sliceIndex);
  // Starts as far before the slice end as the grain can play before the timeline gets there. With
  // a slice from 0 to 10000, phase 882, ratio 1 and timelineRate 2, h is 4559 and the grain starts
  // at 5441.
  double h = (e - o.phase) * o.ratio / o.timelineRate;
  if (h < currentFade + C || (h > e - s - currentLead && o.timelineLoopCount > o.wrapCount)) {
    g.fade = currentFade;
    h = currentFade + C;
  }
  double p = e - h;
  if (p < s) p = currentLead + s;
  g.position = g.start = std::trunc(p);
}

void CCvRTSliceGrains::StartGrainWithCarry(CCorvelRTOscillator& o, SpeedGrain& g) {
  if (currentFade != fadeLength) g.fade = currentFade;
  const double s = SliceStart(o, sliceIndex);
  const double L = SliceEnd(o, sliceIndex) - s;
  const float C = CrossLimit(o);
  const double available = L - currentLead - currentFade - C;
  // With available 1000, a carry of 2000 is used up by two grains of 1000 each; the grain after
  // them finds carry 0 and plays to the slice end.
  if (carry > available) {
    g.trigger = currentLead + available + s;
    carry -= available;
  } else {
    g.trigger = currentLead + carry + s;
    carry = 0;
  }
  g.position = g.start = std::trunc(currentLead + s);
  g.end = g.fade + g.trigger;
}

bool CCvRTSliceGrains::LoopChangeFitsNow(double zoneEnd, double reach) const {
  bool any = false;
  for (const SpeedGrain& g : grains) {
    if (!g.active) continue;
    any = true;
    // A grain already cut is bounded by its end and one playing to the boundary by its trigger;
    // one whose cut is still to come would start another grain, so the change has to wait.
    if (g.trigger == kOpen) {
      if (!(g.end + reach < zoneEnd)) return false;
    } else if (g.end == kOpen) {
      if (!(g.trigger + reach < zoneEnd)) return false;
    } else {
      return false;
    }
  }
  return any;
}

float CCvRTSliceGrains::Gain(const CCorvelRTOscillator& o, SpeedGrain& g, double p) const {
  double x;
  // x is the distance to the nearer edge of the grain. With start at kNoFadeIn the first test
  // holds for every position in the sample, so only the fade-out is left.
  if (p > g.start + g.fade) {
    if (p < g.end - g.fade) return g.sustainGain;
    x = g.end - p;
  } else {
    x = p - g.start;
  }
  // A fade shorter than the table walks the whole table in its own length, so
  // a shortened crossfade still ends at full gain instead of stepping there.
  const int32_t n = o.fadeEntries;
  if (g.fade != g.scaledFade) {
    g.scaledFade = g.fade;
    g.fadeScale = g.fade >= 1 && n > 0 ? static_cast<float>(n) / g.fade : 0.0f;
  }
  int32_t i = x > 0 ? static_cast<int32_t>(x * g.fadeScale) : 0;
  // Index n is full gain and is read from the table too; a fade under one frame goes straight to
  // it.
  if (g.fadeScale == 0 || i > n) i = n;
  if (o.fadeTable) return o.fadeTable[i];
  return n > 0 ? static_cast<float>(i) / static_cast<float>(n) : 1.0f;
}

SpeedGrain* CCvRTSliceGrains::Trigger(CCorvelRTOscillator& o, SpeedGrain& g) {
  double p = g.position;
  if (p < nextSliceBoundary) {
    // Cut inside its slice: this grain fades out while the next one takes over.
    g.trigger = kOpen;
    return NextGrain(o);
  }
  ++sliceIndex;
  // Taken before the new slice is planned further down.
  MarkerTempo(o, sliceIndex);
  const CCvBeatMarker* m = Entry(o, sliceIndex);
  if (sliceIndex >= SliceCount(o) || !m || m->position >= o.loopEnd) {
    if (o.endStop && p >= o.playEnd && (!o.looping || !o.gate)) {
      // Full-length sustain at gain 0 mutes the grain, and the test before the plan below then
      // leaves it without a new one.
      g.sustainGain = 0;
      g.end = kOpen;
      g.start = kNoFadeIn;
    }
    // Saved before the commit, since the guard frames are refreshed for the end just crossed.
    const double e0 = o.loopEnd;
    bool restart = true;
    CvRTLoopChange& c = o.loopChange;
    if (c.pending) {
      if (CorvelLoopChangeIsCurrent(c)) {
        // Keeps the overshoot: loopLength 1000, currentStart 500, newStart 2000 and p 1510 give
        // 2010.
        p = p - o.loopLength - c.currentStart + c.newStart;
        g.position = p;
      } else {
        restart = false;
      }
      o.CommitPendingLoop();
    } else {
      ++o.wrapCount;
      // Moves wrapCount towards staying within one of the timeline's count: at 5 timeline loops a
      // count of 2 goes to 4, and at 4 a count of 5 stays 5.
      if (o.wrapCount + 1 < o.timelineLoopCount)
        ++o.wrapCount;
      else if (o.wrapCount > o.timelineLoopCount + 1)
        --o.wrapCount;
    }
    if (!(o.endStop && !o.looping)) o.RefreshGuardFrames(o.loopStart, e0);
    if (restart) {
      sliceIndex = o.loopSliceIndex = o.loopFirstSlice;
      MarkerTempo(o, sliceIndex);
    }
  }
  // A grain that wrapped first is compared with the timeline as if neither had: in a loop from 0
  // to 1000, position 1005 and phase 980 give lag -25, not 975.
  const bool ahead = o.wrapCount > o.timelineLoopCount;
  if (p < o.loopEnd) {
    lag = o.phase - (ahead ? o.loopLength : 0) - g.position;
  } else {
    const double q = g.position;
    g.position = q - o.loopLength;
    lag = o.phase - (ahead ? q : g.position);
  }
  if (g.sustainGain != 0) PlanGrainInSlice(o, g);
  return nullptr;
}

int32_t CCvRTSliceGrains::FetchWindow(CCorvelRTOscillator& o, SpeedGrain& g, int n, int channel, bool stereo) {
  const int32_t flags = o.FetchSegments(n, g.position, o.ratio, channel, &g.segments);
  if (flags & 2) return flags;
  bool ok = o.LoadCursor(g.cursors[0], 0, 0, g.position, o.loopEnd, &g.segments);
  // LoadCursor stands before ok so that channel 1 is loaded even when channel 0 failed.
  if (stereo) ok = o.LoadCursor(g.cursors[1], 1, 0, g.position, o.loopEnd, &g.segments) && ok;
  return ok ? flags : (flags | 2);
}

// --- oscillator side -----------------------------------------------------------

void CCorvelRTOscillator::StartSpeedMode() {
  if (!speed) return;
  fadeEntries = sample ? sample->GetFadeLength() : 0;
  grains.Start(*this);
}

void CCorvelRTOscillator::SetSpeedTempo(double bpm) {
  if (!speed || !tempoSync) return;
  currentTempo = bpm;
  // A slice that carries its own tempo is what the timeline is measured in;
  // otherwise the sample's tempo is.
  const double base = lastMarkerTempo != 0 ? lastMarkerTempo : (sample ? sample->tempo : 0.0);
  // A tempo of 140 over a base of 70 gives ratio 2; a zero on either side keeps the former ratio.
  if (bpm != 0 && base != 0) tempoRatio = bpm / base + 1e-11;
  UpdateSpeedRatio();
}

int32_t CCorvelRTOscillator::SliceAt(double position) const {
  // The sample's own list: the loop window is set up before the slice list is
  // taken from a new sample.
  const CCvBeatMarkerList* list = sample ? sample->beatMarkers : nullptr;
  // Scans the whole list, so the last entry at or before the position wins; 0 also stands for a
  // position before every marker.
  int32_t k = 0;
  for (int32_t i = 0; list && i < list->GetCount(); ++i)
    if (const CCvBeatMarker* m = list->Item(i); m && m->position <= position) k = i;
  return k;
}
