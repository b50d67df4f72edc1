/*
 * Builds the editor's samples on the audition constructors, adding the link to the bank sample or
 * a full selection.
 */
#include "samples/CorvelEditSample.h"

CCorvelEditSample::CCorvelEditSample(int32_t frames, bool stereo, bool* ok) : CCorvelAuditionSample(frames, stereo) {
  viewValue = 0;
  viewFlag = 0;
  // A mono sample counts as complete without a right block.
  if (ok) *ok = leftBlock && (!stereo || rightBlock);
}

CCorvelEditSample::CCorvelEditSample(const CCorvelSample& source) : CCorvelAuditionSample(source) {}

CCorvelEditSample::CCorvelEditSample(const CCorvelSample& source, int32_t bankSampleNumber)
    : CCorvelAuditionSample(source) {
  if (width != 4) ConvertFrames(4);
  ValidateLoops();
  viewValue = bankSampleNumber;
  // Asks the source, since this copy's own width may already be 4 by now.
  viewFlag = source.width == 2 ? 1 : 0;
}

CCorvelEditSample::CCorvelEditSample(const CCorvelSample& source, int32_t first, int32_t last)
    : CCorvelAuditionSample(source, first, last) {
  selectionStart = 0;
  selectionEnd = frameCount - 1;
}
