#pragma once
// The speed mode's two grain players. A sliced sample keeps its pitch while its
// timeline runs at another rate: at every slice the grains crossfade, and their
// schedule repeats material of a slice to stretch time or skips material to
// compress it, so that every slice starts when the timeline reaches it.
//
// The schedule reads and writes the oscillator's loop window, timeline and
// tempo fields; the state that only the grains use lives here.
#include <cstdint>

#include "engine/osc/CorvelRTStreamCursor.h"
#include "samples/CorvelSample.h"

class CCorvelRTOscillator;
struct CvRTLoopChange;

// One grain player. start kNoFadeIn: no fade-in; end and trigger kOpen: none.
struct SpeedGrain {
  static constexpr double kNoFadeIn = -4294967295.0;
  static constexpr double kOpen = 4294967295.0;

  uint8_t active = 0;
  int32_t index = 0;
  float fade = 0;         // frames
  float sustainGain = 1;  // 0 once the end stop has silenced the grain
  double position = 0;    // frames of the sample
  double start = 0;
  double end = 0;
  double trigger = 0;
  // Table steps per frame of this grain's fade, kept for the fade it was taken for.
  float scaledFade = -1;
  float fadeScale = 0;
  // Streamed samples: where each channel is read, from the grain's own table.
  CvRTStreamCursor cursors[2];
  CCvSampleSegments segments;
};

class CCvRTSliceGrains {
 public:
  // Resets the schedule and starts grain 0 at the oscillator's start position.
  void Start(CCorvelRTOscillator& o);

  // The trigger step of a grain whose position reached its trigger; returns
  // the grain a cut started, if any.
  SpeedGrain* Trigger(CCorvelRTOscillator& o, SpeedGrain& g);
  // Streamed samples: fetches n frames of a grain from its position into its
  // table (channel -1: all channels) and points its cursors at them. Returns
  // the fetch flags, with bit 1 set when the table does not cover the grain.
  int32_t FetchWindow(CCorvelRTOscillator& o, SpeedGrain& g, int n, int channel, bool stereo);
  SpeedGrain* NextGrain(CCorvelRTOscillator& o);
  void PlanGrainInSlice(CCorvelRTOscillator& o, SpeedGrain& g);
  void PlanStretch(CCorvelRTOscillator& o, SpeedGrain& g);
  void StartGrainAtSlice(CCorvelRTOscillator& o, SpeedGrain& g);
  void StartGrainLate(CCorvelRTOscillator& o, SpeedGrain& g);
  void StartGrainWithCarry(CCorvelRTOscillator& o, SpeedGrain& g);
  float CrossLimit(const CCorvelRTOscillator& o) const;
  // The tempo a slice marker carries, taken when the grains reach it.
  void MarkerTempo(CCorvelRTOscillator& o, int32_t k);

  // Slice start S(k) and slice end E(k) of the current slice.
  double SliceStart(const CCorvelRTOscillator& o, int32_t k) const;
  double SliceEnd(const CCorvelRTOscillator& o, int32_t k) const;

  // Whether a loop zone ending at zoneEnd can take over at once: every sounding
  // grain stays short of its end within one block (reach frames); with no
  // grain sounding the change waits for the wrap.
  bool LoopChangeFitsNow(double zoneEnd, double reach) const;

  // Gain of a grain at position p, from the fade table in force.
  float Gain(const CCorvelRTOscillator& o, SpeedGrain& g, double p) const;

  SpeedGrain grains[2];
  float fadeLength = 0;  // F: 40 ms at the sample's rate
  float currentFade = 0;
  float leadUnit = 0;    // U: 10 ms
  float currentLead = 0;
  float crossHalf = 0;   // H = U / 2
  double carry = 0;      // stretch still to be inserted by later grains
  int32_t sliceIndex = 0;
  double nextSliceBoundary = 0;
  double lag = 0;
  double lagSnapshot = 0;
};

// Whether a pending loop change moves the position with it at the wrap.
bool CorvelLoopChangeIsCurrent(const CvRTLoopChange& c);
