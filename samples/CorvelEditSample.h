#pragma once
#include <cstdint>

#include "samples/CorvelAuditionSample.h"

// The editor's private float copy of a sample. Its view value holds the
// number of the bank sample it was made from, its view flag whether that
// sample had 16-bit frames (a commit then turns the floats back into 16-bit).
class CCorvelEditSample : public CCorvelAuditionSample {
 public:
  // A zero-filled float sample; ok tells whether its blocks exist.
  CCorvelEditSample(int32_t frameCount, bool stereo, bool* ok);
  // A copy in the source's own width.
  explicit CCorvelEditSample(const CCorvelSample& source);
  CCorvelEditSample(const CCorvelEditSample& source) : CCorvelEditSample(static_cast<const CCorvelSample&>(source)) {}
  // The float copy of a bank sample.
  CCorvelEditSample(const CCorvelSample& source, int32_t bankSampleNumber);
  // Frames first ... last of the source, selected as a whole.
  CCorvelEditSample(const CCorvelSample& source, int32_t first, int32_t last);
  CCorvelEditSample& operator=(const CCorvelEditSample&) = delete;

 protected:
  // Sample defaults; for classes that set up their frames themselves.
  CCorvelEditSample() = default;
};
