#include "engine/filter/CorvelRTSSEFilter.h"

#include <emmintrin.h>

CCorvelRTSSEFilter::~CCorvelRTSSEFilter() = default;

template <int N, bool kRamp>
void CCorvelRTSSEFilter::RunMono(const float* in, float* out) {
  // Local copies: the output may alias the members, which would otherwise be
  // read again at every frame.
  float c[N][kCodesPerSection], inc[N][kCodesPerSection];
  float s1[N], s2[N];
  for (int s = 0; s < N; ++s) {
    for (int j = 0; j < kCodesPerSection; ++j) {
      c[s][j] = mCurrent[s][j];
      inc[s][j] = mIncrement[s][j];
    }
    s1[s] = mLeftState[s][0];
    s2[s] = mLeftState[s][1];
  }
  const int frames = mBlockSize;
  for (int f = 0; f < frames; ++f) {
    float x = in[f];
    for (int s = 0; s < N; ++s) x = CorvelFilterSectionStep(s1[s], s2[s], c[s][0], c[s][1], c[s][2], c[s][3], c[s][4], x);
    out[f] = x;
    if (kRamp)
      for (int s = 0; s < N; ++s)
        for (int j = 0; j < kCodesPerSection; ++j) c[s][j] += inc[s][j];
  }
  for (int s = 0; s < N; ++s) {
    if (kRamp)
      for (int j = 0; j < kCodesPerSection; ++j) mCurrent[s][j] = c[s][j];
    mLeftState[s][0] = s1[s];
    mLeftState[s][1] = s2[s];
  }
}

template <int N, bool kRamp>
void CCorvelRTSSEFilter::RunStereo(const float* in, float* out) {
  // Lane 0 is the left channel, lane 1 the right; lanes 2 and 3 stay zero.
  __m128 c[N][kCodesPerSection], inc[N][kCodesPerSection];
  __m128 s1[N], s2[N];
  for (int s = 0; s < N; ++s) {
    for (int j = 0; j < kCodesPerSection; ++j) {
      c[s][j] = _mm_set1_ps(mCurrent[s][j]);
      inc[s][j] = _mm_set1_ps(mIncrement[s][j]);
    }
    s1[s] = _mm_setr_ps(mLeftState[s][0], mRightState[s][0], 0.0f, 0.0f);
    s2[s] = _mm_setr_ps(mLeftState[s][1], mRightState[s][1], 0.0f, 0.0f);
  }
  const __m128 two = _mm_set1_ps(2.0f);
  const int frames = mBlockSize;
  for (int f = 0; f < frames; ++f) {
    __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * f)));
    for (int s = 0; s < N; ++s) {
      // CorvelFilterSectionStep, lane by lane.
      const __m128 v = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(s2[s], c[s][3]), _mm_mul_ps(s1[s], c[s][2])), x);
      x = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(s1[s], c[s][0]), v), _mm_mul_ps(s2[s], c[s][1])), c[s][4]);
      const __m128 n1 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(two, s1[s]), v), s2[s]);
      s2[s] = s1[s];
      s1[s] = n1;
    }
    _mm_store_sd(reinterpret_cast<double*>(out + 2 * f), _mm_castps_pd(x));
    if (kRamp)
      for (int s = 0; s < N; ++s)
        for (int j = 0; j < kCodesPerSection; ++j) c[s][j] = _mm_add_ps(c[s][j], inc[s][j]);
  }
  for (int s = 0; s < N; ++s) {
    if (kRamp)
      for (int j = 0; j < kCodesPerSection; ++j) mCurrent[s][j] = _mm_cvtss_f32(c[s][j]);
    alignas(16) float a[4], b[4];
    _mm_store_ps(a, s1[s]);
    _mm_store_ps(b, s2[s]);
    mLeftState[s][0] = a[0];
    mRightState[s][0] = a[1];
    mLeftState[s][1] = b[0];
    mRightState[s][1] = b[1];
  }
}

void CCorvelRTSSEFilter::Ramp1Mono(const float* in, float* out) { RunMono<1, true>(in, out); }
void CCorvelRTSSEFilter::Ramp1Stereo(const float* in, float* out) { RunStereo<1, true>(in, out); }
void CCorvelRTSSEFilter::Ramp2Mono(const float* in, float* out) { RunMono<2, true>(in, out); }
void CCorvelRTSSEFilter::Ramp2Stereo(const float* in, float* out) { RunStereo<2, true>(in, out); }
void CCorvelRTSSEFilter::Ramp3Mono(const float* in, float* out) { RunMono<3, true>(in, out); }
void CCorvelRTSSEFilter::Ramp3Stereo(const float* in, float* out) { RunStereo<3, true>(in, out); }
void CCorvelRTSSEFilter::Ramp6Mono(const float* in, float* out) { RunMono<6, true>(in, out); }
void CCorvelRTSSEFilter::Ramp6Stereo(const float* in, float* out) { RunStereo<6, true>(in, out); }
void CCorvelRTSSEFilter::Static1Mono(const float* in, float* out) { RunMono<1, false>(in, out); }
void CCorvelRTSSEFilter::Static1Stereo(const float* in, float* out) { RunStereo<1, false>(in, out); }
void CCorvelRTSSEFilter::Static2Mono(const float* in, float* out) { RunMono<2, false>(in, out); }
void CCorvelRTSSEFilter::Static2Stereo(const float* in, float* out) { RunStereo<2, false>(in, out); }
void CCorvelRTSSEFilter::Static3Mono(const float* in, float* out) { RunMono<3, false>(in, out); }
void CCorvelRTSSEFilter::Static3Stereo(const float* in, float* out) { RunStereo<3, false>(in, out); }
void CCorvelRTSSEFilter::Static6Mono(const float* in, float* out) { RunMono<6, false>(in, out); }
void CCorvelRTSSEFilter::Static6Stereo(const float* in, float* out) { RunStereo<6, false>(in, out); }
