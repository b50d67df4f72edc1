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

// A copy of a bank sample held in memory that carries the sample's
// attributes and its own selection but plays the bank sample's frames in
// place. The bank sample must outlive the copy.
class CCorvelAuditionSample2 : public CCorvelSample, public CCorvelAuditionSampleSelection {
 public:
  explicit CCorvelAuditionSample2(CCorvelSample& bankSample);
  // The shared blocks stay with the bank sample.
  ~CCorvelAuditionSample2() override;
  CCorvelAuditionSample2(const CCorvelAuditionSample2&) = delete;
  CCorvelAuditionSample2& operator=(const CCorvelAuditionSample2&) = delete;

  void GetLoopRange(int32_t* start, int32_t* end) override { CCorvelAuditionSampleSelection::GetLoopRange(start, end); }
  int32_t GetPlayStart() override { return CCorvelAuditionSampleSelection::GetPlayStart(); }
  int32_t GetPlayEnd() override { return CCorvelAuditionSampleSelection::GetPlayEnd(); }
};
