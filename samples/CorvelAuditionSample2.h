#pragma once
#include "samples/CorvelAuditionSampleSelection.h"
#include "samples/CorvelSample.h"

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
