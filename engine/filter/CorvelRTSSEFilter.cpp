#include "engine/filter/CorvelRTSSEFilter.h"

#include <xmmintrin.h>
#include <emmintrin.h>

CCorvelRTSSEFilter::~CCorvelRTSSEFilter() = default;

namespace {
// CorvelFilterSectionStep, lane by lane.
inline __m128 SectionStep(__m128& s1, __m128& s2, const __m128* c, __m128 two, __m128 x) {
  const __m128 v = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(s2, c[3]), _mm_mul_ps(s1, c[2])), x);
  x = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(s1, c[0]), v), _mm_mul_ps(s2, c[1])), c[4]);
  const __m128 n1 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(two, s1), v), s2);
  s2 = s1;
  s1 = n1;
  return x;
}
}  // namespace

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
    for (int s = 0; s < N; ++s) x = SectionStep(s1[s], s2[s], c[s], two, x);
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

template <int N, bool kRamp>
void CCorvelRTSSEFilter::RunStereoPair(CCorvelRTSSEFilter& b, const float* in, float* out, const float* inB,
                                       float* outB) {
  // The lone stereo run's arithmetic, lane for lane: its chain is latency
  // bound, so the second voice's chain in the upper lanes costs next to
  // nothing.
  __m128 c[N][kCodesPerSection], inc[N][kCodesPerSection];
  __m128 s1[N], s2[N];
  for (int s = 0; s < N; ++s) {
    for (int j = 0; j < kCodesPerSection; ++j) {
      c[s][j] = _mm_setr_ps(mCurrent[s][j], mCurrent[s][j], b.mCurrent[s][j], b.mCurrent[s][j]);
      inc[s][j] = _mm_setr_ps(mIncrement[s][j], mIncrement[s][j], b.mIncrement[s][j], b.mIncrement[s][j]);
    }
    s1[s] = _mm_setr_ps(mLeftState[s][0], mRightState[s][0], b.mLeftState[s][0], b.mRightState[s][0]);
    s2[s] = _mm_setr_ps(mLeftState[s][1], mRightState[s][1], b.mLeftState[s][1], b.mRightState[s][1]);
  }
  const __m128 two = _mm_set1_ps(2.0f);
  const int frames = mBlockSize;
  for (int f = 0; f < frames; ++f) {
    __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * f)));
    x = _mm_loadh_pi(x, reinterpret_cast<const __m64*>(inB + 2 * f));
    for (int s = 0; s < N; ++s) x = SectionStep(s1[s], s2[s], c[s], two, x);
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * f), x);
    _mm_storeh_pi(reinterpret_cast<__m64*>(outB + 2 * f), x);
    if (kRamp)
      for (int s = 0; s < N; ++s)
        for (int j = 0; j < kCodesPerSection; ++j) c[s][j] = _mm_add_ps(c[s][j], inc[s][j]);
  }
  for (int s = 0; s < N; ++s) {
    alignas(16) float a[4], d[4];
    if (kRamp)
      for (int j = 0; j < kCodesPerSection; ++j) {
        _mm_store_ps(a, c[s][j]);
        mCurrent[s][j] = a[0];
        b.mCurrent[s][j] = a[2];
      }
    _mm_store_ps(a, s1[s]);
    _mm_store_ps(d, s2[s]);
    mLeftState[s][0] = a[0];
    mRightState[s][0] = a[1];
    b.mLeftState[s][0] = a[2];
    b.mRightState[s][0] = a[3];
    mLeftState[s][1] = d[0];
    mRightState[s][1] = d[1];
    b.mLeftState[s][1] = d[2];
    b.mRightState[s][1] = d[3];
  }
}

bool CCorvelRTSSEFilter::ProcessStereoPair(const CorvelFilterZoneState& zone, const float* in, float* out, bool ended,
                                           CCorvelRTFilter& other, const CorvelFilterZoneState& otherZone,
                                           const float* otherIn, float* otherOut, bool otherEnded) {
  auto* b = dynamic_cast<CCorvelRTSSEFilter*>(&other);
  if (!b || b == this || b->mBlockSize != mBlockSize || b->mSectionCount != mSectionCount) return false;
  const bool ramp = !ended && !mStatic;
  if (ramp != (!otherEnded && !b->mStatic)) return false;
  const unsigned n = mSectionCount;
  if (n != 1 && n != 2 && n != 3 && n != 6) return false;
  mLeftState = zone.left;
  mRightState = zone.right;
  b->mLeftState = otherZone.left;
  b->mRightState = otherZone.right;
  ended ? LoadSaved() : LoadStart();
  otherEnded ? b->LoadSaved() : b->LoadStart();
  switch (n) {
    case 1:
      ramp ? RunStereoPair<1, true>(*b, in, out, otherIn, otherOut)
           : RunStereoPair<1, false>(*b, in, out, otherIn, otherOut);
      break;
    case 2:
      ramp ? RunStereoPair<2, true>(*b, in, out, otherIn, otherOut)
           : RunStereoPair<2, false>(*b, in, out, otherIn, otherOut);
      break;
    case 3:
      ramp ? RunStereoPair<3, true>(*b, in, out, otherIn, otherOut)
           : RunStereoPair<3, false>(*b, in, out, otherIn, otherOut);
      break;
    default:
      ramp ? RunStereoPair<6, true>(*b, in, out, otherIn, otherOut)
           : RunStereoPair<6, false>(*b, in, out, otherIn, otherOut);
      break;
  }
  if (mGuardOn) GuardPass(out, true);
  if (b->mGuardOn) b->GuardPass(otherOut, true);
  return true;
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
