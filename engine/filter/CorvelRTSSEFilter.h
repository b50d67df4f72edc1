#pragma once
#include "engine/filter/CorvelRTFilter.h"

// The filter as it runs on x86-64. Stereo runs both channels in the lanes of
// one vector, with each coefficient repeated across the lanes; mono keeps the
// coefficients in registers. Every value is computed in the same order as in
// the plain kernels, so the output is identical.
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
  void Static1Mono(const float* in, float* out) override;
  void Static1Stereo(const float* in, float* out) override;
  void Static2Mono(const float* in, float* out) override;
  void Static2Stereo(const float* in, float* out) override;
  void Static3Mono(const float* in, float* out) override;
  void Static3Stereo(const float* in, float* out) override;
  void Static6Mono(const float* in, float* out) override;
  void Static6Stereo(const float* in, float* out) override;
  int ProcessStereoRuns(const CorvelFilterRun* runs, int count) override;

 private:
  template <int N, bool kRamp>
  void RunMono(const float* in, float* out);
  template <int N, bool kRamp>
  void RunStereo(const float* in, float* out);
  // 2 * P runs, in P vectors: lanes 0 and 1 of vector p are run 2p's left
  // and right, lanes 2 and 3 those of run 2p + 1.
  template <int N, bool kRamp, int P>
  static void RunStereoLanes(CCorvelRTSSEFilter* const* f, const CorvelFilterRun* runs);
};
