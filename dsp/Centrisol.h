#pragma once
// Pan-position extraction of a stereo selection in the frequency domain: in
// every short-time spectrum the bins whose left/right balance lies near a pan
// position, inside a band, get a gain and may be moved in pitch; the other
// bins pass as they are.
#include <cstdint>

class CCorvelSample;

struct CentrisolSettings {
  float pan = 0.5f;      // 0 full left, 0.5 centre, 1 full right
  float gainDb = 0.0f;   // applied to the chosen bins
  int32_t lowHz = 0;
  int32_t highHz = 20000;
  int32_t width = 10;    // percent: half-width of the accepted balance window
  int32_t sweep = 0;     // percent of pan movement from the selection's start to its end
  int32_t pitch = 0;     // cents by which the chosen bins move
  bool normalize = false;
  bool crossfade = false;  // equal-power fades into and out of the processed part
};

// Processes the selection of `source` (stereo float frames, unprocessed) into
// the same selection of `result` (stereo, same length). False when either is
// not stereo float or memory runs out.
bool CentrisolProcess(CCorvelSample& source, CCorvelSample& result, const CentrisolSettings& settings);
