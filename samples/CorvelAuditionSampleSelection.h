#pragma once
#include "samples/CorvelSample.h"

// The selection of a light audition copy: the audition player loops over the
// copy's selection, and the loop range is the play range.
class CCorvelAuditionSampleSelection : public virtual CCorvelSampleSelection {
 public:
  void GetLoopRange(int32_t* start, int32_t* end) override {
    if (start) *start = playFirst;
    if (end) *end = playEnd;
  }
  int32_t GetPlayStart() override { return selectionStart; }
  int32_t GetPlayEnd() override { return selectionEnd + 1; }
};
