#pragma once
// Changing a block's length without changing its pitch: frames are copied and,
// whenever the output has drifted far enough from the asked ratio, spliced to
// a later (shorter output) or earlier (longer output) place that continues
// the waveform best, with a crossfade.
#include <cstdint>

#include "dsp/CorvelAutoCorrelator.h"

// One row of the time-stretch presets, as the dialogs list them.
struct TimexPreset {
  int32_t lagMinMs;
  int32_t lagMaxMs;
  int8_t decimation;
  int8_t windowMs;
  int16_t maxFadeMs;
  int8_t refinement;
  int8_t spliceMs;
  char name[18];
};
static_assert(sizeof(TimexPreset) == 32, "one 32-byte row");

constexpr int kTimexPresetCount = 12;
extern const TimexPreset kTimexPresets[kTimexPresetCount];
// The row for an index; an index outside the table is "Mid-1".
const TimexPreset& TimexPresetAt(int index);

// The frequency ratio of a shift in cents, by whole octaves, semitones and
// cents as the pitch dialogs compute it.
float CentsToRatio(int cents);

struct TimexEngine {
  int lagMin, lagMax, decimation, window, maxFade, refinement, splice;
  CDownsampledAutoCorrelator correlator;

  explicit TimexEngine(const TimexPreset& preset);
  // Writes (int)(count * ratio) frames of each channel from count source
  // frames; the second channel (may be null) follows the first one's splices.
  void Stretch(double ratio, int count, int rate, const float* source0, float* destination0,
               const float* source1, float* destination1);
};

// Builds an engine for the preset, stretches, frees it; false only when the
// engine cannot be allocated.
bool TimeStretch(int preset, double ratio, int count, int rate, const float* source0, float* destination0,
                 const float* source1, float* destination1);
