/*
 * Renders blocks of resampled audio through an 8-tap kernel on 128-bit vectors, or on 256-bit ones
 * while gCvWide is set. The forward, streamed and reverse 8-tap methods pick a kernel band from a
 * pitch ratio and hand it to a Cv helper, which chooses between two builds of the same block
 * loops. The linear methods and the speed mode use loop templates outside those two builds, so
 * gCvWide does not reach them. Reverse and speed 8-tap methods must call CacheKernel before they
 * read kernelRows; the others take the band straight from the table. The loops receive the
 * oscillator by reference and work on its state directly.
 */
#include "engine/osc/CorvelRTSSEOscillator.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelTables.h"
#include "engine/base/CorvelWideTarget.h"
#include "engine/osc/CorvelRTOscillatorLoops.h"
#include "engine/osc/CorvelRTSliceGrainLoops.h"
#include "platform/CorvelPlatform.h"

namespace {

// The kernel row of a fraction. Reverse positions can carry a negative
// fraction, and just below a whole frame the fraction rounds up to 1.
inline int CvKernelRow(float f) {
  // The result is a float offset, four coefficients per row: 0.25 gives 1024 and so offset 4096,
  // whose mirrored row is 16384 - 4096 = 12288.
  f = std::fabs(f);
  // At exactly 1 the offset is 16384 and the mirrored one 0, so the table must hold 4097 rows.
  // Anything larger would make the mirrored offset negative.
  if (f > 1.0f) f = 1.0f;
  return static_cast<int>(f * 4096.0f) << 2;
}

// The lane pairs of one value of the 8-tap kernel: lane k pairs the left tap
// i - k (row hl) with the right tap i + 1 + k (the mirrored row hr).
inline __m128 CvPairs(const int16_t* x, const float* hl, const float* hr) {
  // Loads x[-3] to x[4] in one go, so all eight frames must be readable even where a coefficient
  // is zero.
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x - 3));
  // Reverses only the left four, giving x[0], x[-1], x[-2], x[-3], to match the order of the
  // coefficients in a row. The right taps already run outwards.
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  // Doubling each 16-bit value and shifting right arithmetically by 16 extends the sign: 0xFFFE
  // becomes 0xFFFEFFFE, then -2.
  const __m128 lo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
  const __m128 hi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
  // The aligned loads fault unless hl and hr lie on 16-byte boundaries. Row offsets are multiples
  // of four floats, so an aligned table start is enough.
  return _mm_add_ps(_mm_mul_ps(_mm_load_ps(hl), lo), _mm_mul_ps(_mm_load_ps(hr), hi));
}
inline __m128 CvPairs(const float* x, const float* hl, const float* hr) {
  __m128 lo = _mm_loadu_ps(x - 3);
  lo = _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_add_ps(_mm_mul_ps(_mm_load_ps(hl), lo), _mm_mul_ps(_mm_load_ps(hr), _mm_loadu_ps(x + 1)));
}

// The lanes of one value summed from the last to the first.
inline float CvSum1(__m128 s) {
  // The order is ((s3 + s2) + s1) + s0. Float addition depends on order, so a change here must be
  // made in CvSum4 as well, or single frames and groups would round differently.
  const __m128 a = _mm_add_ss(_mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3)), _mm_movehl_ps(s, s));
  const __m128 b = _mm_add_ss(a, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1)));
  return _mm_cvtss_f32(_mm_add_ss(b, s));
}

// Four values at once, each summed as CvSum1 does.
inline __m128 CvSum4(__m128 a, __m128 b, __m128 c, __m128 d) {
  // After the transpose, a holds lane 0 of all four values and d holds lane 3, so adding d, c, b,
  // a repeats the order of CvSum1 for each value.
  _MM_TRANSPOSE4_PS(a, b, c, d);
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(d, c), b), a);
}

// One value from the 8-tap kernel.
struct CvVectorSincKernel {
  // Start of the band's rows, on a 16-byte boundary. The kernel only borrows the pointer.
  const float* h;

  template <typename T>
  float operator()(const T* x, float f) const {
    const int L = CvKernelRow(f);
    // The right row is the exact complement of the truncated left row, not a second truncation of
    // 1 - f. With f * 4096 = 1000.5 the rows are 1000 and 3096, where CvSincKernel would take
    // 3095.
    return CvSum1(CvPairs(x, h + L, h + (16384 - L)));
  }
};

namespace sse {
#define CV_SINC_WIDE 0
#include "engine/osc/CorvelRTSincBlocks.inc"
#undef CV_SINC_WIDE
}  // namespace sse

CORVEL_WIDE_BEGIN
namespace avx2 {
// The same source is included a second time under another namespace, so both builds keep the same
// function names and the helpers below select one by its qualifier.
#define CV_SINC_WIDE 1
#include "engine/osc/CorvelRTSincBlocks.inc"
#undef CV_SINC_WIDE
}  // namespace avx2
CORVEL_WIDE_END

// Chosen once when the library loads; tests and benchmarks may turn it off.
bool gCvWide = CorvelCpuHasAvx2();

// A band's kernel in both layouts.
struct CvSincBand {
  // Four coefficients per row, read by the one-value kernel and also given to the group.
  const float* rows;
  // The same band in its second layout, given only to the group.
  const float* pairs;
};

// Both pointers come from one band index; mixing bands would make grouped frames and single frames
// use different filters.
CvSincBand CvBand(const CCorvelBandLimitedTable* t, float r) {
  const int band = CorvelKernelBand(t, r);
  return {t->tables[band], t->pairedRows[band]};
}

// Here lc is the channel index that goes with l, and stride the step between output values: 1 for
// mono, 2 for interleaved output. The position p is a reference, so the loop can move the caller's
// own phase on.
template <typename T, bool Stereo>
void CvSincForward(CCorvelRTOscillator& o, CCorvelBuffer* out, CvSincBand b, const T* l, int lc, const T* r, int n,
                   float rt, double& p, int stride) {
  // The one-value kernel goes along with the group because some frames, such as those near a loop
  // or segment end, cannot be taken several at a time.
  const CvVectorSincKernel k{b.rows};
  if (gCvWide)
    avx2::CvForwardLoop<T, Stereo>(o, out, k, l, lc, r, n, rt, p, stride, avx2::CvSincGroup{b.rows, b.pairs});
  else
    sse::CvForwardLoop<T, Stereo>(o, out, k, l, lc, r, n, rt, p, stride, sse::CvSincGroup{b.rows, b.pairs});
}

// Takes neither count, ratio nor position as arguments, unlike CvSincForward; the loop has only
// the oscillator to get them from.
template <typename T, bool Stereo>
void CvSincReverse(CCorvelRTOscillator& o, CCorvelBuffer* out, CvSincBand b, const T* l, const T* r) {
  const CvVectorSincKernel k{b.rows};
  if (gCvWide)
    avx2::CvReverseLoop<T, Stereo>(o, out, k, l, r, avx2::CvSincGroup{b.rows, b.pairs});
  else
    sse::CvReverseLoop<T, Stereo>(o, out, k, l, r, sse::CvSincGroup{b.rows, b.pairs});
}

// No channel pointers are passed, since streamed data is reached through the oscillator. The
// loop's result goes back to the caller unchanged.
template <typename T, bool Stereo>
bool CvSincStream(CCorvelRTOscillator& o, CCorvelBuffer* out, CvSincBand b) {
  const CvVectorSincKernel k{b.rows};
  if (gCvWide) return avx2::CvStreamLoop<T, Stereo>(o, out, k, avx2::CvSincGroup{b.rows, b.pairs});
  return sse::CvStreamLoop<T, Stereo>(o, out, k, sse::CvSincGroup{b.rows, b.pairs});
}

// Renders one channel c with its own count, ratio and position, so the two channels of a zone can
// run apart.
template <typename T>
bool CvSincStreamLane(CCorvelRTOscillator& o, CCorvelBuffer* out, CvSincBand b, int c, int n, float r, double& p) {
  const CvVectorSincKernel k{b.rows};
  if (gCvWide) return avx2::CvStreamLane<T>(o, out, k, c, n, r, p, avx2::CvSincGroup{b.rows, b.pairs});
  return sse::CvStreamLane<T>(o, out, k, c, n, r, p, sse::CvSincGroup{b.rows, b.pairs});
}

}  // namespace

// Asking for the wide form on a processor without AVX2 leaves it off, and the result tells the
// caller so. The helpers test the flag on every call, so a change applies from the next block
// rendered.
bool CorvelUseWideKernels(bool on) {
  gCvWide = on && CorvelCpuHasAvx2();
  return gCvWide;
}
bool CorvelWideKernels() { return gCvWide; }

UCvRTSSEOscillatorCreator::UCvRTSSEOscillatorCreator(const CCorvelRateTables* tables)
    : UCvRTOscillatorCreator(tables) {
  // The 16 extra bytes leave room to move the start up to a 16-byte boundary.
  rawScratch = gCorvelPlatform->Alloc(16 * sizeof(float) + 16);
  // Rounds up: a block at 0x1008 gives 0x1010, and the 64 bytes end at 0x1050, inside the 80
  // allocated. If the allocation fails, scratch stays null.
  if (rawScratch)
    scratch = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(rawScratch) + 15) & ~uintptr_t(15));
}

// Frees the address the allocator returned; scratch may point a few bytes further in and must not
// be passed to Free.
UCvRTSSEOscillatorCreator::~UCvRTSSEOscillatorCreator() { gCorvelPlatform->Free(rawScratch); }

// Copies the band for ratio r into the members. The pointers are null until the first call and
// stay on the old band when the ratio changes, so callers refresh them at the start of each block.
void CCorvelRTSSEOscillator::CacheKernel(float r) {
  const CvSincBand band = CvBand(bandLimitedTable, r);
  kernelRows = band.rows;
  kernelPairs = band.pairs;
  // The kernels in this file do not read these three fields: CvKernelRow and CvVectorSincKernel
  // use the constants 4096, a shift of 2 and 16384. A table of another size would need those
  // changed too.
  kernelPhases = static_cast<float>(bandLimitedTable->phases);
  kernelShift = bandLimitedTable->fourth;
  kernelMirror = bandLimitedTable->entries;
}

// Names the member bandLimitedTable, so it works only inside the oscillator's methods.
#define CV_ROWS(r) CvBand(bandLimitedTable, r)

// Mono passes the left data in both channel places; the Stereo argument is false.
void CCorvelRTSSEOscillator::SincMono16(CCorvelBuffer* out) {
  CvSincForward<int16_t, false>(*this, out, CV_ROWS(ratio), left16, 0, left16, framesPerRender, ratio, phase, 1);
}
void CCorvelRTSSEOscillator::SincMonoFloat(CCorvelBuffer* out) {
  CvSincForward<float, false>(*this, out, CV_ROWS(ratio), leftFloat, 0, leftFloat, framesPerRender, ratio, phase,
                                 1);
}
// One position and one ratio drive both channels, and the stride of 2 steps over left and right
// pairs.
void CCorvelRTSSEOscillator::SincStereo16(CCorvelBuffer* out) {
  CvSincForward<int16_t, true>(*this, out, CV_ROWS(ratio), left16, 0, right16, framesPerRender, ratio, phase, 2);
}
void CCorvelRTSSEOscillator::SincStereoFloat(CCorvelBuffer* out) {
  CvSincForward<float, true>(*this, out, CV_ROWS(ratio), leftFloat, 0, rightFloat, framesPerRender, ratio, phase,
                                2);
}
// A lane is one channel of interleaved output, hence a mono loop with stride 2. The pointer d goes
// on by value, so the caller's pointer is not changed here.
void CCorvelRTSSEOscillator::LaneSinc16(CCorvelBuffer* out, const int16_t*& d, int n, float r, double& p) {
  // Selects the edge copy that belongs to d. When both channels share the same data, or d is null,
  // channel 0 is used.
  const int c = d && d == right16 && right16 != left16 ? 1 : 0;
  CvSincForward<int16_t, false>(*this, out, CV_ROWS(r), d, c, d, n, r, p, 2);
}
void CCorvelRTSSEOscillator::LaneSincFloat(CCorvelBuffer* out, const float*& d, int n, float r, double& p) {
  const int c = d && d == rightFloat && rightFloat != leftFloat ? 1 : 0;
  CvSincForward<float, false>(*this, out, CV_ROWS(r), d, c, d, n, r, p, 2);
}

bool CCorvelRTSSEOscillator::StreamSincMono16(CCorvelBuffer* out) {
  return CvSincStream<int16_t, false>(*this, out, CV_ROWS(ratio));
}
bool CCorvelRTSSEOscillator::StreamSincMonoFloat(CCorvelBuffer* out) {
  return CvSincStream<float, false>(*this, out, CV_ROWS(ratio));
}
bool CCorvelRTSSEOscillator::StreamSincStereo16(CCorvelBuffer* out) {
  return CvSincStream<int16_t, true>(*this, out, CV_ROWS(ratio));
}
bool CCorvelRTSSEOscillator::StreamSincStereoFloat(CCorvelBuffer* out) {
  return CvSincStream<float, true>(*this, out, CV_ROWS(ratio));
}
// The band follows the lane's own ratio r rather than the member ratio.
bool CCorvelRTSSEOscillator::StreamLaneSinc16(CCorvelBuffer* out, int c, int n, float r, double& p) {
  return CvSincStreamLane<int16_t>(*this, out, CV_ROWS(r), c, n, r, p);
}
bool CCorvelRTSSEOscillator::StreamLaneSincFloat(CCorvelBuffer* out, int c, int n, float r, double& p) {
  return CvSincStreamLane<float>(*this, out, CV_ROWS(r), c, n, r, p);
}

#undef CV_ROWS


// The linear kernel has no band, so the reverse linear methods need no CacheKernel call and pass
// no vector group.
void CCorvelRTSSEOscillator::ReverseLinearMono16(CCorvelBuffer* out) {
  CvReverseLoop<int16_t, false>(*this, out, CvLinearKernel{}, left16, left16);
}
void CCorvelRTSSEOscillator::ReverseLinearStereo16(CCorvelBuffer* out) {
  CvReverseLoop<int16_t, true>(*this, out, CvLinearKernel{}, left16, right16);
}
void CCorvelRTSSEOscillator::ReverseLinearMonoFloat(CCorvelBuffer* out) {
  CvReverseLoop<float, false>(*this, out, CvLinearKernel{}, leftFloat, leftFloat);
}
void CCorvelRTSSEOscillator::ReverseLinearStereoFloat(CCorvelBuffer* out) {
  CvReverseLoop<float, true>(*this, out, CvLinearKernel{}, leftFloat, rightFloat);
}
void CCorvelRTSSEOscillator::ReverseSincMono16(CCorvelBuffer* out) {
  // Must come before the call below, whose arguments read the members this sets.
  CacheKernel(ratio);
  CvSincReverse<int16_t, false>(*this, out, {kernelRows, kernelPairs}, left16, left16);
}
void CCorvelRTSSEOscillator::ReverseSincMonoFloat(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvSincReverse<float, false>(*this, out, {kernelRows, kernelPairs}, leftFloat, leftFloat);
}
void CCorvelRTSSEOscillator::ReverseSincStereo16(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvSincReverse<int16_t, true>(*this, out, {kernelRows, kernelPairs}, left16, right16);
}
void CCorvelRTSSEOscillator::ReverseSincStereoFloat(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvSincReverse<float, true>(*this, out, {kernelRows, kernelPairs}, leftFloat, rightFloat);
}

// Speed mode: the 8-tap band is taken once per block from the pitch ratio.
void CCorvelRTSSEOscillator::SpeedLinearMono16(CCorvelBuffer* out) {
  // Each frame sums the active grains, which advance by ratio whatever the timeline's rate. With
  // null left data the loop clears the output and still moves the write cursor to the end.
  CvSpeedLoop<int16_t, false>(*this, out, CvLinearKernel{}, left16, left16);
}
// If left16 and right16 are the same pointer, the loop reads the edge copy of channel 0 for both
// sides.
void CCorvelRTSSEOscillator::SpeedLinearStereo16(CCorvelBuffer* out) {
  CvSpeedLoop<int16_t, true>(*this, out, CvLinearKernel{}, left16, right16);
}
void CCorvelRTSSEOscillator::SpeedLinearMonoFloat(CCorvelBuffer* out) {
  CvSpeedLoop<float, false>(*this, out, CvLinearKernel{}, leftFloat, leftFloat);
}
void CCorvelRTSSEOscillator::SpeedLinearStereoFloat(CCorvelBuffer* out) {
  CvSpeedLoop<float, true>(*this, out, CvLinearKernel{}, leftFloat, rightFloat);
}
// Grains sit at unrelated positions, so the kernel is called for one value at a time and no group
// is used. Every grain advances by ratio, so one band serves the whole block.
void CCorvelRTSSEOscillator::SpeedSincMono16(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvSpeedLoop<int16_t, false>(*this, out, CvVectorSincKernel{kernelRows}, left16, left16);
}
void CCorvelRTSSEOscillator::SpeedSincStereo16(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvSpeedLoop<int16_t, true>(*this, out, CvVectorSincKernel{kernelRows}, left16, right16);
}
void CCorvelRTSSEOscillator::SpeedSincMonoFloat(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvSpeedLoop<float, false>(*this, out, CvVectorSincKernel{kernelRows}, leftFloat, leftFloat);
}
void CCorvelRTSSEOscillator::SpeedSincStereoFloat(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvSpeedLoop<float, true>(*this, out, CvVectorSincKernel{kernelRows}, leftFloat, rightFloat);
}

// The result is true when fetching the grains at the start of the block raised any flag. If flag 2
// is among them, the block is silent and the grains stay put while the timeline runs on.
bool CCorvelRTSSEOscillator::StreamSpeedLinearMono16(CCorvelBuffer* out) {
  return CvStreamSpeedLoop<int16_t, false>(*this, out, CvLinearKernel{});
}
bool CCorvelRTSSEOscillator::StreamSpeedLinearMonoFloat(CCorvelBuffer* out) {
  return CvStreamSpeedLoop<float, false>(*this, out, CvLinearKernel{});
}
bool CCorvelRTSSEOscillator::StreamSpeedLinearStereo16(CCorvelBuffer* out) {
  return CvStreamSpeedLoop<int16_t, true>(*this, out, CvLinearKernel{});
}
bool CCorvelRTSSEOscillator::StreamSpeedLinearStereoFloat(CCorvelBuffer* out) {
  return CvStreamSpeedLoop<float, true>(*this, out, CvLinearKernel{});
}
// The loop checks only that the grain's frame lies in its segment, while this kernel reads from
// three frames before it to four after, so fetched data must be readable that far past both ends.
bool CCorvelRTSSEOscillator::StreamSpeedSincMono16(CCorvelBuffer* out) {
  CacheKernel(ratio);
  return CvStreamSpeedLoop<int16_t, false>(*this, out, CvVectorSincKernel{kernelRows});
}
bool CCorvelRTSSEOscillator::StreamSpeedSincMonoFloat(CCorvelBuffer* out) {
  CacheKernel(ratio);
  return CvStreamSpeedLoop<float, false>(*this, out, CvVectorSincKernel{kernelRows});
}
bool CCorvelRTSSEOscillator::StreamSpeedSincStereo16(CCorvelBuffer* out) {
  CacheKernel(ratio);
  return CvStreamSpeedLoop<int16_t, true>(*this, out, CvVectorSincKernel{kernelRows});
}
bool CCorvelRTSSEOscillator::StreamSpeedSincStereoFloat(CCorvelBuffer* out) {
  CacheKernel(ratio);
  return CvStreamSpeedLoop<float, true>(*this, out, CvVectorSincKernel{kernelRows});
}

// Only a flag of exactly 1 selects the vector class; every other value gives the plain one. The
// caller owns the returned object.
CCorvelRTOscillator* CorvelCreateRTOscillator(int flag, UCvRTOscillatorCreator* creator, int engineRate,
                                              int framesPerRender) {
  if (flag == 1) return new CCorvelRTSSEOscillator(creator, engineRate, framesPerRender);
  return new CCorvelRTOscillator(creator, engineRate, framesPerRender);
}

// Follows the same flag rule. The destructor is virtual, so deleting through the base pointer also
// frees the scratch block.
UCvRTOscillatorCreator* CorvelCreateRTOscillatorCreator(int flag, const CCorvelRateTables* tables) {
  if (flag == 1) return new UCvRTSSEOscillatorCreator(tables);
  return new UCvRTOscillatorCreator(tables);
}
