/*
 * Runs stereo and mono blocks through the filter cascade with SSE and AVX kernels, either one zone
 * at a time or several voices' stereo zones in a shared pass. Each kernel copies coefficients and
 * delays into locals, runs the block and writes the delays back; ramping kernels also step the
 * coefficients each frame and write those back. ProcessStereoRuns picks the runs that can go
 * together, points each filter at its zone's delays, loads its coefficients, runs a kernel and
 * then the output guard. The kernels read mCurrent, mIncrement and the state pointers without
 * checking them, so all of these must be set before a kernel is called.
 */
#include "engine/filter/CorvelRTSSEFilter.h"

#include <immintrin.h>

#include <typeinfo>

#include "engine/base/CorvelBuffer.h"
#include "engine/base/CorvelWideTarget.h"

CCorvelRTSSEFilter::~CCorvelRTSSEFilter() = default;

namespace {
// Takes x by value and returns the section's output, while s1 and s2 advance in place. The five
// vectors at c are c0..c3 and g. The gain scales the output alone and never enters the delays:
// with both delays zero, the output is x * g but s1 becomes plain x.
inline __m128 SectionStep(__m128& s1, __m128& s2, const __m128* c, __m128 x) {
  CorvelFilterSectionStep(s1, s2, c[0], c[1], c[2], c[3], c[4], x);
  return x;
}
}  // namespace

// Four one-section stereo runs in the eight lanes of 256-bit vectors: run r's
// left and right in lanes 2r and 2r + 1, each lane with the arithmetic of the
// 128-bit passes, in half the instructions and with every value in a register.
namespace {
// The kernels write through current, left and right, so these must point at storage that may
// change: a filter's own members and its zone's state, or scratch copies for a padding run. Five
// floats are read at current and at increment, two at left and at right.
struct CvQuadRun {
  float* current;  // the section's c0..c3 and g
  const float* increment;
  float* left;  // the section's two delays of each channel
  float* right;
  const float* in;
  float* out;
};
}  // namespace

// The functions from here to CORVEL_WIDE_END use 256-bit AVX intrinsics. ProcessStereoRuns calls
// them only after CorvelWideBuffers() has returned true, and any new caller must keep that
// condition.
CORVEL_WIDE_BEGIN
namespace {
// Q quads in one loop: each section's chain waits on the frame before, so a
// second quad's chain runs in the first one's shadow at little extra cost.
template <bool kRamp, int Q>
inline void RunQuads(const CvQuadRun* q, int frames) {
  constexpr int kCodes = CCorvelRTFilter::kCodesPerSection;
  __m256 c[Q][kCodes], inc[Q][kCodes], s1[Q], s2[Q];
  const float* in[4 * Q];
  float* out[4 * Q];
  for (int k = 0; k < Q; ++k) {
    const CvQuadRun* r = q + 4 * k;
    for (int j = 0; j < kCodes; ++j) {
      // Both channels of a run share one set of coefficients, so each value fills two neighbouring
      // lanes. Different runs may hold different values.
      c[k][j] = _mm256_setr_ps(r[0].current[j], r[0].current[j], r[1].current[j], r[1].current[j], r[2].current[j],
                               r[2].current[j], r[3].current[j], r[3].current[j]);
      inc[k][j] = _mm256_setr_ps(r[0].increment[j], r[0].increment[j], r[1].increment[j], r[1].increment[j],
                                 r[2].increment[j], r[2].increment[j], r[3].increment[j], r[3].increment[j]);
    }
    s1[k] = _mm256_setr_ps(r[0].left[0], r[0].right[0], r[1].left[0], r[1].right[0], r[2].left[0], r[2].right[0],
                           r[3].left[0], r[3].right[0]);
    s2[k] = _mm256_setr_ps(r[0].left[1], r[0].right[1], r[1].left[1], r[1].right[1], r[2].left[1], r[2].right[1],
                           r[3].left[1], r[3].right[1]);
  }
  for (int r = 0; r < 4 * Q; ++r) {
    in[r] = q[r].in;
    out[r] = q[r].out;
  }
  // f counts floats, not frames, because the samples are interleaved: with 64 frames the last pass
  // has f = 126 and touches floats 126 and 127 of each run.
  for (int f = 0; f < 2 * frames; f += 2) {
    for (int k = 0; k < Q; ++k) {
      const float* const* i = in + 4 * k;
      float* const* o = out + 4 * k;
      // One 64-bit load fetches a left and right pair; the double type serves only to move the
      // bits and asks for no 16-byte alignment. All four inputs of a quad are read before any of
      // its outputs is stored.
      const __m128 lo = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(i[0] + f))),
                                     reinterpret_cast<const __m64*>(i[1] + f));
      const __m128 hi = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(i[2] + f))),
                                     reinterpret_cast<const __m64*>(i[3] + f));
      __m256 x = _mm256_set_m128(hi, lo);
      CorvelFilterSectionStep(s1[k], s2[k], c[k][0], c[k][1], c[k][2], c[k][3], c[k][4], x);
      const __m128 ylo = _mm256_castps256_ps128(x), yhi = _mm256_extractf128_ps(x, 1);
      _mm_storel_pi(reinterpret_cast<__m64*>(o[0] + f), ylo);
      _mm_storeh_pi(reinterpret_cast<__m64*>(o[1] + f), ylo);
      _mm_storel_pi(reinterpret_cast<__m64*>(o[2] + f), yhi);
      _mm_storeh_pi(reinterpret_cast<__m64*>(o[3] + f), yhi);
      // The step comes after the frame, so the first frame uses the starting coefficients
      // unchanged. Over 64 frames the last one uses start + 63 * inc, and the value written back
      // is start + 64 * inc, apart from rounding.
      if (kRamp)
        for (int j = 0; j < kCodes; ++j) c[k][j] = _mm256_add_ps(c[k][j], inc[k][j]);
    }
  }
  alignas(32) float u[8], d[8];
  for (int k = 0; k < Q; ++k) {
    const CvQuadRun* r = q + 4 * k;
    if (kRamp)
      for (int j = 0; j < kCodes; ++j) {
        // The two lanes of a run began equal and took equal increments, so reading the even lane
        // is enough.
        _mm256_store_ps(u, c[k][j]);
        for (int m = 0; m < 4; ++m) r[m].current[j] = u[2 * m];
      }
    // The delays go back in static passes too, since the next block of the zone carries on from
    // them.
    _mm256_store_ps(u, s1[k]);
    _mm256_store_ps(d, s2[k]);
    for (int m = 0; m < 4; ++m) {
      r[m].left[0] = u[2 * m];
      r[m].right[0] = u[2 * m + 1];
      r[m].left[1] = d[2 * m];
      r[m].right[1] = d[2 * m + 1];
    }
  }
}

// Quad entry points read four entries of q and octa ones eight, used or not, so the caller must
// fill every one.
void RunQuadRamp(const CvQuadRun* q, int frames) { RunQuads<true, 1>(q, frames); }
void RunQuadStatic(const CvQuadRun* q, int frames) { RunQuads<false, 1>(q, frames); }
void RunOctaRamp(const CvQuadRun* q, int frames) { RunQuads<true, 2>(q, frames); }
void RunOctaStatic(const CvQuadRun* q, int frames) { RunQuads<false, 2>(q, frames); }
}  // namespace
CORVEL_WIDE_END

template <int N, bool kRamp>
void CCorvelRTSSEFilter::RunMono(const float* in, float* out) {
  // Local copies: the output may alias the members, which would otherwise be
  // read again at every frame.
  float c[N][kCodesPerSection], inc[N][kCodesPerSection];
  // Mono runs use the left delays alone and never touch mRightState.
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
    // The sections run in series: x leaves one section as its output and enters the next as its
    // input, so their order must not change within a frame.
    for (int s = 0; s < N; ++s) CorvelFilterSectionStep(s1[s], s2[s], c[s][0], c[s][1], c[s][2], c[s][3], c[s][4], x);
    out[f] = x;
    if (kRamp)
      for (int s = 0; s < N; ++s)
        for (int j = 0; j < kCodesPerSection; ++j) c[s][j] += inc[s][j];
  }
  // Without a ramp mCurrent is left as it was, because the local coefficients never changed.
  for (int s = 0; s < N; ++s) {
    if (kRamp)
      for (int j = 0; j < kCodesPerSection; ++j) mCurrent[s][j] = c[s][j];
    mLeftState[s][0] = s1[s];
    mLeftState[s][1] = s2[s];
  }
}

// Filters both channels with one set of coefficients. The right channel has its own delays, so
// mRightState must be set as well as mLeftState.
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
    // This load clears the upper two lanes, which together with their zero delays keeps them at
    // zero through the cascade.
    __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * f)));
    for (int s = 0; s < N; ++s) x = SectionStep(s1[s], s2[s], c[s], x);
    // Stores exactly two floats, so the last frame writes nothing past the end of the block.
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

// Filters 2 * P runs, two to a vector: f[2p] in lanes 0 and 1, f[2p + 1] in lanes 2 and 3. The
// filters must be distinct and agree on section count, ramp and block size, as ProcessStereoRuns
// ensures. A filter given twice would have a single pair of state pointers for two zones.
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
  // The first filter's block size stands for all of them.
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
          // Lanes 0 and 2 are the left lanes of the two filters; lanes 1 and 3 hold the same
          // coefficients again.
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

// Section count, block size and mStatic come from this object but the ended flag from runs[0], so
// the call belongs on runs[0].filter. The list must hold at least one run, as runs[0] is read
// before count is looked at.
int CCorvelRTSSEFilter::ProcessStereoRuns(const CorvelFilterRun* runs, int count) {
  // The runs from the front that share this one's cascade length and ramp:
  // up to two 256-bit quads' worth for one section, else two vectors' worth.
  const unsigned n = mSectionCount;
  // Kernels exist for these cascade lengths only. The default case of the switch below relies on
  // this check to mean six sections.
  if (n != 1 && n != 2 && n != 3 && n != 6) return 0;
  // An ended run never ramps, even if its filter's coefficients are moving this block. It can
  // therefore share a pass with a run whose filter is static.
  const bool ramp = !runs[0].ended && !mStatic;
  // Wider passes only for one section: longer cascades would not fit the registers.
  const bool wide = n == 1 && CorvelWideBuffers();
  const int most = wide ? 8 : 4;
  CCorvelRTSSEFilter* f[8];
  int m = 0;
  // The search stops at the first run that does not fit and skips none, so the runs taken are a
  // prefix of the list and the returned count tells the caller where to go on.
  while (m < count && m < most) {
    // The same kernels, so the same arithmetic: this very class.
    if (typeid(*runs[m].filter) != typeid(*this)) break;
    // The cast is valid because the check above has shown that the object is exactly this class.
    auto* g = static_cast<CCorvelRTSSEFilter*>(runs[m].filter);
    if (g->mBlockSize != mBlockSize || g->mSectionCount != n || (!runs[m].ended && !g->mStatic) != ramp) break;
    bool repeated = false;
    // One filter may serve several zones, but it has one mCurrent and one pair of state pointers.
    // A second zone of the same filter must wait for a later pass, or it would replace the first
    // zone's pointers before the kernel used them.
    for (int k = 0; k < m; ++k) repeated = repeated || f[k] == g;
    if (repeated) break;
    f[m++] = g;
  }
  // Three runs of one section fill the 256-bit lanes with the third twice,
  // five to seven the second quad with copies of the last.
  const int take = wide && m >= 3 ? m : (m >= 4 && n == 1 ? 4 : (m >= 2 ? 2 : 0));
  // For one section without wide vectors, four matching runs are all taken, while three give two
  // and leave one for a later call. Longer cascades take two at most, and a lone match gives 0.
  // Only the runs taken are touched here, so a return of 0 leaves every filter and zone as it was.
  // The pointers and coefficients must be in place before the kernels copy them.
  for (int r = 0; r < take; ++r) {
    f[r]->mLeftState = runs[r].zone->left;
    f[r]->mRightState = runs[r].zone->right;
    runs[r].ended ? f[r]->LoadSaved() : f[r]->LoadStart();
  }
  if (take >= 3 && wide) {
    CvQuadRun q[8];
    // mCurrent[0] converts to a pointer into the filter itself, so the ramped coefficients land
    // there directly.
    for (int r = 0; r < take; ++r)
      q[r] = CvQuadRun{f[r]->mCurrent[0], f[r]->mIncrement[0], f[r]->mLeftState[0], f[r]->mRightState[0],
                       runs[r].in, runs[r].out};
    // A copy of the last computes its values again and writes them over its
    // output unchanged; its coefficients and delays end in copies here.
    const int lanes = take > 4 ? 8 : 4;
    float current[4][kCodesPerSection], left[4][2], right[4][2];
    const CvQuadRun& last = q[take - 1];
    // The padding falls in the same quad as the run it copies: with three runs, entry 3 copies
    // entry 2; with five, entries 5 to 7 copy entry 4. Its input is thus loaded before the
    // original's output is stored, which keeps the copy exact even if in and out are the same
    // buffer.
    for (int r = take; r < lanes; ++r) {
      float* c = current[r - take];
      float* l = left[r - take];
      float* rr = right[r - take];
      for (int j = 0; j < kCodesPerSection; ++j) c[j] = last.current[j];
      for (int k = 0; k < 2; ++k) l[k] = last.left[k], rr[k] = last.right[k];
      q[r] = CvQuadRun{c, last.increment, l, rr, last.in, last.out};
    }
    if (lanes == 8)
      ramp ? RunOctaRamp(q, mBlockSize) : RunOctaStatic(q, mBlockSize);
    else
      ramp ? RunQuadRamp(q, mBlockSize) : RunQuadStatic(q, mBlockSize);
  } else if (take == 4) {
    // Four runs in two 128-bit vectors; reached only when the wide path is not available.
    ramp ? RunStereoLanes<1, true, 2>(f, runs) : RunStereoLanes<1, false, 2>(f, runs);
  } else if (take == 2) {
    // Turns the run-time section count into the template argument, so each kernel's loops have
    // fixed lengths.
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
  // The guard works on finished output, so it follows the kernels, one filter at a time and only
  // where it is switched on.
  for (int r = 0; r < take; ++r)
    if (f[r]->mGuardOn) f[r]->GuardPass(runs[r].out, true);
  return take;
}

// The digit in each name fixes how many sections run; mSectionCount is not consulted here, so the
// caller must choose the match.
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
