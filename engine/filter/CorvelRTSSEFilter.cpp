#include "engine/filter/CorvelRTSSEFilter.h"

#include <xmmintrin.h>

CCorvelRTSSEFilter::~CCorvelRTSSEFilter() = default;

template <int N, bool kStereo>
void CCorvelRTSSEFilter::RunRamp(const float* in, float* out) {
  __m128 c[N], inc[N];
  float g[N], gInc[N];
  float s1L[N], s2L[N], s1R[N], s2R[N];
  for (int s = 0; s < N; ++s) {
    c[s] = _mm_load_ps(mCurrent[s].v);
    inc[s] = _mm_load_ps(mIncrement[s].v);
    g[s] = mCurrent[s][4];
    gInc[s] = mIncrement[s][4];
    s1L[s] = mLeftState[s][0];
    s2L[s] = mLeftState[s][1];
    if (kStereo) {
      s1R[s] = mRightState[s][0];
      s2R[s] = mRightState[s][1];
    }
  }
  const int frames = mBlockSize;
  alignas(16) float k[N][4];
  for (int f = 0; f < frames; ++f) {
    for (int s = 0; s < N; ++s) _mm_store_ps(k[s], c[s]);
    float x = kStereo ? in[2 * f] : in[f];
    for (int s = 0; s < N; ++s) {
      x = CorvelFilterSectionStep(s1L[s], s2L[s], k[s][0], k[s][1], k[s][2], k[s][3], g[s], x);
    }
    if (kStereo) {
      out[2 * f] = x;
      float r = in[2 * f + 1];
      for (int s = 0; s < N; ++s) {
        r = CorvelFilterSectionStep(s1R[s], s2R[s], k[s][0], k[s][1], k[s][2], k[s][3], g[s], r);
      }
      out[2 * f + 1] = r;
    } else {
      out[f] = x;
    }
    for (int s = 0; s < N; ++s) {
      c[s] = _mm_add_ps(c[s], inc[s]);
      g[s] += gInc[s];
    }
  }
  for (int s = 0; s < N; ++s) {
    _mm_store_ps(mCurrent[s].v, c[s]);
    mCurrent[s][4] = g[s];
    mLeftState[s][0] = s1L[s];
    mLeftState[s][1] = s2L[s];
    if (kStereo) {
      mRightState[s][0] = s1R[s];
      mRightState[s][1] = s2R[s];
    }
  }
}

void CCorvelRTSSEFilter::Ramp1Mono(const float* in, float* out) { RunRamp<1, false>(in, out); }
void CCorvelRTSSEFilter::Ramp1Stereo(const float* in, float* out) { RunRamp<1, true>(in, out); }
void CCorvelRTSSEFilter::Ramp2Mono(const float* in, float* out) { RunRamp<2, false>(in, out); }
void CCorvelRTSSEFilter::Ramp2Stereo(const float* in, float* out) { RunRamp<2, true>(in, out); }
void CCorvelRTSSEFilter::Ramp3Mono(const float* in, float* out) { RunRamp<3, false>(in, out); }
void CCorvelRTSSEFilter::Ramp3Stereo(const float* in, float* out) { RunRamp<3, true>(in, out); }
void CCorvelRTSSEFilter::Ramp6Mono(const float* in, float* out) { RunRamp<6, false>(in, out); }
void CCorvelRTSSEFilter::Ramp6Stereo(const float* in, float* out) { RunRamp<6, true>(in, out); }
