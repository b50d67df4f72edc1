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

// What a running preview asks of the kernel: before every hop, with the
// hop's offset from the selection start, it may change the settings (the
// next hop uses them); false ends the run at once.
class CentrisolPreviewHop {
 public:
  virtual ~CentrisolPreviewHop() = default;
  virtual bool OnHop(int32_t offset, CentrisolSettings& settings) = 0;
};

// Processes the selection of `source` (stereo float frames, unprocessed) into
// `result` (stereo) from the result's selection start (frame 0 without one),
// which must hold the selected count of frames there. False when either is
// not stereo float, too short, or memory runs out.
//
// With a preview the kernel runs pass after pass over the selection until the
// preview ends it, each hop's frames levelled on their own so that what is
// heard follows the settings at once; the single pass of the command levels
// the whole result afterwards and may crossfade its edges.
bool CentrisolProcess(CCorvelSample& source, CCorvelSample& result, const CentrisolSettings& settings,
                      CentrisolPreviewHop* preview = nullptr);
