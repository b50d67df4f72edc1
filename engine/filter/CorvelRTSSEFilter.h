#pragma once
#include "engine/filter/CorvelRTFilter.h"

// The filter as it runs on x86-64: the ramping kernels advance the first four
// coefficients of a section with one packed addition. Every value is computed
// in the same order as in the plain kernels, so the output is identical.
class CCorvelRTSSEFilter : public CCorvelRTFilter {
 public:
  using CCorvelRTFilter::CCorvelRTFilter;
  ~CCorvelRTSSEFilter() override;

  void Ramp1Mono(const float* in, float* out) override;
  void Ramp1Stereo(const float* in, float* out) override;
  void Ramp2Mono(const float* in, float* out) override;
  void Ramp2Stereo(const float* in, float* out) override;
  void Ramp3Mono(const float* in, float* out) override;
  void Ramp3Stereo(const float* in, float* out) override;
  void Ramp6Mono(const float* in, float* out) override;
  void Ramp6Stereo(const float* in, float* out) override;

 private:
  template <int N, bool kStereo>
  void RunRamp(const float* in, float* out);
};
