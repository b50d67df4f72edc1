#include "engine/filter/CorvelRTSSEFilter.h"

#include <immintrin.h>

#include <typeinfo>

#include "engine/base/CorvelBuffer.h"
#include "engine/base/CorvelWideTarget.h"

CCorvelRTSSEFilter::~CCorvelRTSSEFilter() = default;

namespace {
inline __m128 SectionStep(__m128& s1, __m128& s2, const __m128* c, __m128 x) {
  CorvelFilterSectionStep(s1, s2, c[0], c[1], c[2], c[3], c[4], x);
  return x;
}
}  // namespace

// Four one-section stereo runs in the eight lanes of 256-bit vectors: run r's
// left and right in lanes 2r and 2r + 1, each lane with the arithmetic of the
// 128-bit passes, in half the instructions and with every value in a register.
namespace {
struct CvQuadRun {
  float* current;  // the section's c0..c3 and g
  const float* increment;
  float* left;  // the section's two delays of each channel
  float* right;
  const float* in;
  float* out;
};
}  // namespace

CORVEL_WIDE_BEGIN
namespace {
template <bool kRamp>
inline void RunQuad(const CvQuadRun* q, int frames) {
  constexpr int kCodes = CCorvelRTFilter::kCodesPerSection;
  __m256 c[kCodes], inc[kCodes];
  for (int j = 0; j < kCodes; ++j) {
    c[j] = _mm256_setr_ps(q[0].current[j], q[0].current[j], q[1].current[j], q[1].current[j], q[2].current[j],
                          q[2].current[j], q[3].current[j], q[3].current[j]);
    inc[j] = _mm256_setr_ps(q[0].increment[j], q[0].increment[j], q[1].increment[j], q[1].increment[j],
                            q[2].increment[j], q[2].increment[j], q[3].increment[j], q[3].increment[j]);
  }
  __m256 s1 = _mm256_setr_ps(q[0].left[0], q[0].right[0], q[1].left[0], q[1].right[0], q[2].left[0], q[2].right[0],
                             q[3].left[0], q[3].right[0]);
  __m256 s2 = _mm256_setr_ps(q[0].left[1], q[0].right[1], q[1].left[1], q[1].right[1], q[2].left[1], q[2].right[1],
                             q[3].left[1], q[3].right[1]);
  const float *in0 = q[0].in, *in1 = q[1].in, *in2 = q[2].in, *in3 = q[3].in;
  float *out0 = q[0].out, *out1 = q[1].out, *out2 = q[2].out, *out3 = q[3].out;
  for (int f = 0; f < 2 * frames; f += 2) {
    const __m128 lo = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in0 + f))),
                                   reinterpret_cast<const __m64*>(in1 + f));
    const __m128 hi = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in2 + f))),
                                   reinterpret_cast<const __m64*>(in3 + f));
    __m256 x = _mm256_set_m128(hi, lo);
    CorvelFilterSectionStep(s1, s2, c[0], c[1], c[2], c[3], c[4], x);
    const __m128 ylo = _mm256_castps256_ps128(x), yhi = _mm256_extractf128_ps(x, 1);
    _mm_storel_pi(reinterpret_cast<__m64*>(out0 + f), ylo);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out1 + f), ylo);
    _mm_storel_pi(reinterpret_cast<__m64*>(out2 + f), yhi);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out3 + f), yhi);
    if (kRamp)
      for (int j = 0; j < kCodes; ++j) c[j] = _mm256_add_ps(c[j], inc[j]);
  }
  alignas(32) float u[8], d[8];
  if (kRamp)
    for (int j = 0; j < kCodes; ++j) {
      _mm256_store_ps(u, c[j]);
      for (int r = 0; r < 4; ++r) q[r].current[j] = u[2 * r];
    }
  _mm256_store_ps(u, s1);
  _mm256_store_ps(d, s2);
  for (int r = 0; r < 4; ++r) {
    q[r].left[0] = u[2 * r];
    q[r].right[0] = u[2 * r + 1];
    q[r].left[1] = d[2 * r];
    q[r].right[1] = d[2 * r + 1];
  }
}

void RunQuadRamp(const CvQuadRun* q, int frames) { RunQuad<true>(q, frames); }
void RunQuadStatic(const CvQuadRun* q, int frames) { RunQuad<false>(q, frames); }
}  // namespace
CORVEL_WIDE_END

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
    for (int s = 0; s < N; ++s) CorvelFilterSectionStep(s1[s], s2[s], c[s][0], c[s][1], c[s][2], c[s][3], c[s][4], x);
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
  const int frames = mBlockSize;
  for (int f = 0; f < frames; ++f) {
    __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * f)));
    for (int s = 0; s < N; ++s) x = SectionStep(s1[s], s2[s], c[s], x);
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

template <int N, bool kRamp, int P>
void CCorvelRTSSEFilter::RunStereoLanes(CCorvelRTSSEFilter* const* f, const CorvelFilterRun* runs) {
  // The lone stereo run's arithmetic, lane for lane: its chain is latency
  // bound, so the other voices' chains in the other lanes and vectors cost
  // next to nothing.
  __m128 c[P][N][kCodesPerSection], inc[P][N][kCodesPerSection];
  __m128 s1[P][N], s2[P][N];
  for (int p = 0; p < P; ++p) {
    const CCorvelRTSSEFilter& a = *f[2 * p];
    const CCorvelRTSSEFilter& b = *f[2 * p + 1];
    for (int s = 0; s < N; ++s) {
      for (int j = 0; j < kCodesPerSection; ++j) {
        c[p][s][j] = _mm_setr_ps(a.mCurrent[s][j], a.mCurrent[s][j], b.mCurrent[s][j], b.mCurrent[s][j]);
        inc[p][s][j] = _mm_setr_ps(a.mIncrement[s][j], a.mIncrement[s][j], b.mIncrement[s][j], b.mIncrement[s][j]);
      }
      s1[p][s] = _mm_setr_ps(a.mLeftState[s][0], a.mRightState[s][0], b.mLeftState[s][0], b.mRightState[s][0]);
      s2[p][s] = _mm_setr_ps(a.mLeftState[s][1], a.mRightState[s][1], b.mLeftState[s][1], b.mRightState[s][1]);
    }
  }
  const float* in[2 * P];
  float* out[2 * P];
  for (int r = 0; r < 2 * P; ++r) {
    in[r] = runs[r].in;
    out[r] = runs[r].out;
  }
  const int frames = f[0]->mBlockSize;
  for (int fr = 0; fr < frames; ++fr) {
    for (int p = 0; p < P; ++p) {
      __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in[2 * p] + 2 * fr)));
      x = _mm_loadh_pi(x, reinterpret_cast<const __m64*>(in[2 * p + 1] + 2 * fr));
      for (int s = 0; s < N; ++s) x = SectionStep(s1[p][s], s2[p][s], c[p][s], x);
      _mm_storel_pi(reinterpret_cast<__m64*>(out[2 * p] + 2 * fr), x);
      _mm_storeh_pi(reinterpret_cast<__m64*>(out[2 * p + 1] + 2 * fr), x);
      if (kRamp)
        for (int s = 0; s < N; ++s)
          for (int j = 0; j < kCodesPerSection; ++j) c[p][s][j] = _mm_add_ps(c[p][s][j], inc[p][s][j]);
    }
  }
  for (int p = 0; p < P; ++p) {
    CCorvelRTSSEFilter& a = *f[2 * p];
    CCorvelRTSSEFilter& b = *f[2 * p + 1];
    for (int s = 0; s < N; ++s) {
      alignas(16) float u[4], d[4];
      if (kRamp)
        for (int j = 0; j < kCodesPerSection; ++j) {
          _mm_store_ps(u, c[p][s][j]);
          a.mCurrent[s][j] = u[0];
          b.mCurrent[s][j] = u[2];
        }
      _mm_store_ps(u, s1[p][s]);
      _mm_store_ps(d, s2[p][s]);
      a.mLeftState[s][0] = u[0];
      a.mRightState[s][0] = u[1];
      b.mLeftState[s][0] = u[2];
      b.mRightState[s][0] = u[3];
      a.mLeftState[s][1] = d[0];
      a.mRightState[s][1] = d[1];
      b.mLeftState[s][1] = d[2];
      b.mRightState[s][1] = d[3];
    }
  }
}

int CCorvelRTSSEFilter::ProcessStereoRuns(const CorvelFilterRun* runs, int count) {
  // The runs from the front that share this one's cascade length and ramp,
  // up to two vectors' worth.
  const unsigned n = mSectionCount;
  if (n != 1 && n != 2 && n != 3 && n != 6) return 0;
  const bool ramp = !runs[0].ended && !mStatic;
  CCorvelRTSSEFilter* f[4];
  int m = 0;
  while (m < count && m < 4) {
    // The same kernels, so the same arithmetic: this very class.
    if (typeid(*runs[m].filter) != typeid(*this)) break;
    auto* g = static_cast<CCorvelRTSSEFilter*>(runs[m].filter);
    if (g->mBlockSize != mBlockSize || g->mSectionCount != n || (!runs[m].ended && !g->mStatic) != ramp) break;
    bool repeated = false;
    for (int k = 0; k < m; ++k) repeated = repeated || f[k] == g;
    if (repeated) break;
    f[m++] = g;
  }
  // Two vectors only for one section: longer cascades would not fit the registers.
  // Three runs of one section fill the 256-bit lanes with the third twice.
  const bool wide = n == 1 && CorvelWideBuffers();
  const int take = m >= 4 && n == 1 ? 4 : (m == 3 && wide ? 3 : (m >= 2 ? 2 : 0));
  for (int r = 0; r < take; ++r) {
    f[r]->mLeftState = runs[r].zone->left;
    f[r]->mRightState = runs[r].zone->right;
    runs[r].ended ? f[r]->LoadSaved() : f[r]->LoadStart();
  }
  if (take >= 3 && wide) {
    CvQuadRun q[4];
    for (int r = 0; r < take; ++r)
      q[r] = CvQuadRun{f[r]->mCurrent[0], f[r]->mIncrement[0], f[r]->mLeftState[0], f[r]->mRightState[0],
                       runs[r].in, runs[r].out};
    // The copy of the third computes its values again and writes them over
    // its output unchanged; its coefficients and delays end in copies here.
    float current[kCodesPerSection], left[2], right[2];
    if (take == 3) {
      for (int j = 0; j < kCodesPerSection; ++j) current[j] = q[2].current[j];
      for (int k = 0; k < 2; ++k) left[k] = q[2].left[k], right[k] = q[2].right[k];
      q[3] = CvQuadRun{current, q[2].increment, left, right, q[2].in, q[2].out};
    }
    ramp ? RunQuadRamp(q, mBlockSize) : RunQuadStatic(q, mBlockSize);
  } else if (take == 4) {
    ramp ? RunStereoLanes<1, true, 2>(f, runs) : RunStereoLanes<1, false, 2>(f, runs);
  } else if (take == 2) {
    switch (n) {
      case 1:
        ramp ? RunStereoLanes<1, true, 1>(f, runs) : RunStereoLanes<1, false, 1>(f, runs);
        break;
      case 2:
        ramp ? RunStereoLanes<2, true, 1>(f, runs) : RunStereoLanes<2, false, 1>(f, runs);
        break;
      case 3:
        ramp ? RunStereoLanes<3, true, 1>(f, runs) : RunStereoLanes<3, false, 1>(f, runs);
        break;
      default:
        ramp ? RunStereoLanes<6, true, 1>(f, runs) : RunStereoLanes<6, false, 1>(f, runs);
        break;
    }
  }
  for (int r = 0; r < take; ++r)
    if (f[r]->mGuardOn) f[r]->GuardPass(runs[r].out, true);
  return take;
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
