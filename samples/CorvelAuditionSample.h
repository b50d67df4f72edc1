#pragma once
#include <cstdint>

#include "samples/CorvelAuditionSampleSelection.h"
#include "samples/CorvelSample.h"

// A sample whose selection interface answers with its own selection and play
// range, so that the audition player plays what the editor has selected.
class CCorvelAuditionSample : public CCorvelSample, public CCorvelAuditionSampleSelection {
 public:
  CCorvelAuditionSample();
  // A zero-filled float sample at 44,100 Hz, selected as a whole. The blocks
  // are null when they could not be had.
  CCorvelAuditionSample(int32_t frameCount, bool stereo);
  // Attributes, selection, markers and frames of the source, in its width.
  explicit CCorvelAuditionSample(const CCorvelSample& source);
  // Frames first ... last of the source, both channels taken.
  CCorvelAuditionSample(const CCorvelSample& source, int32_t first, int32_t last);

  void GetLoopRange(int32_t* start, int32_t* end) override { CCorvelAuditionSampleSelection::GetLoopRange(start, end); }
  int32_t GetPlayStart() override { return CCorvelAuditionSampleSelection::GetPlayStart(); }
  int32_t GetPlayEnd() override { return CCorvelAuditionSampleSelection::GetPlayEnd(); }

  // Turns 16-bit frames into floats (the only width asked for is 4).
  void ConvertFrames(int16_t newWidth);
  // The selection (little-endian, whatever the stream's order) and then the
  // sample chunk body.
  virtual void WriteWithSelection(CCorvelStream* stream, CorvelTag tag);
};
