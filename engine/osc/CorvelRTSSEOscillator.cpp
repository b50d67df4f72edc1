#include "engine/osc/CorvelRTSSEOscillator.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>

#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelTables.h"
#include "engine/osc/CorvelRTOscillatorLoops.h"
#include "engine/osc/CorvelRTSliceGrainLoops.h"
#include "platform/CorvelPlatform.h"

namespace {

// One value from the 8-tap kernel as two 4-wide products: lane k pairs the left
// tap i - k (row of f) with the right tap i + 1 + k (the mirrored row), and the
// lanes are summed from the last to the first.
struct CvVectorSincKernel {
  const float* h;

  static float Sum(__m128 s) {
    alignas(16) float v[4];
    _mm_store_ps(v, s);
    return ((v[3] + v[2]) + v[1]) + v[0];
  }
  int Row(float f) const {
    // Reverse positions can carry a negative fraction; past 2^24 frames the
    // float fraction can also exceed 1.
    f = std::fabs(f);
    if (f > 1.0f) f = 1.0f;
    return static_cast<int>(f * 4096.0f) << 2;
  }
  float operator()(const float* x, float f) const {
    const int L = Row(f);
    const __m128 hl = _mm_load_ps(h + L);
    const __m128 hr = _mm_load_ps(h + (16384 - L));
    __m128 lo = _mm_loadu_ps(x - 3);
    lo = _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(0, 1, 2, 3));
    const __m128 hi = _mm_loadu_ps(x + 1);
    return Sum(_mm_add_ps(_mm_mul_ps(hl, lo), _mm_mul_ps(hr, hi)));
  }
  float operator()(const int16_t* x, float f) const {
    const int L = Row(f);
    const __m128 hl = _mm_load_ps(h + L);
    const __m128 hr = _mm_load_ps(h + (16384 - L));
    const __m128 lo = _mm_set_ps(x[-3], x[-2], x[-1], x[0]);
    const __m128 hi = _mm_set_ps(x[4], x[3], x[2], x[1]);
    return Sum(_mm_add_ps(_mm_mul_ps(hl, lo), _mm_mul_ps(hr, hi)));
  }
};

}  // namespace

UCvRTSSEOscillatorCreator::UCvRTSSEOscillatorCreator(const CCorvelRateTables* tables)
    : UCvRTOscillatorCreator(tables) {
  rawScratch = gCorvelPlatform->Alloc(16 * sizeof(float) + 16);
  if (rawScratch)
    scratch = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(rawScratch) + 15) & ~uintptr_t(15));
}

UCvRTSSEOscillatorCreator::~UCvRTSSEOscillatorCreator() { gCorvelPlatform->Free(rawScratch); }

void CCorvelRTSSEOscillator::CacheKernel(float r) {
  kernelRows = bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, r)];
  kernelPhases = static_cast<float>(bandLimitedTable->phases);
  kernelShift = bandLimitedTable->fourth;
  kernelMirror = bandLimitedTable->entries;
}

#define CV_BAND(r) CvVectorSincKernel { bandLimitedTable->tables[CorvelKernelBand(bandLimitedTable, r)] }

void CCorvelRTSSEOscillator::SincMono16(CCorvelBuffer* out) {
  CvForwardLoop<int16_t, false>(*this, out, CV_BAND(ratio), left16, 0, left16, framesPerRender, ratio, phase, 1);
}
void CCorvelRTSSEOscillator::SincMonoFloat(CCorvelBuffer* out) {
  CvForwardLoop<float, false>(*this, out, CV_BAND(ratio), leftFloat, 0, leftFloat, framesPerRender, ratio, phase, 1);
}
void CCorvelRTSSEOscillator::SincStereo16(CCorvelBuffer* out) {
  CvForwardLoop<int16_t, true>(*this, out, CV_BAND(ratio), left16, 0, right16, framesPerRender, ratio, phase, 2);
}
void CCorvelRTSSEOscillator::SincStereoFloat(CCorvelBuffer* out) {
  CvForwardLoop<float, true>(*this, out, CV_BAND(ratio), leftFloat, 0, rightFloat, framesPerRender, ratio, phase, 2);
}
void CCorvelRTSSEOscillator::LaneSinc16(CCorvelBuffer* out, const int16_t*& d, int n, float r, double& p) {
  const int c = d && d == right16 && right16 != left16 ? 1 : 0;
  CvForwardLoop<int16_t, false>(*this, out, CV_BAND(r), d, c, d, n, r, p, 2);
}
void CCorvelRTSSEOscillator::LaneSincFloat(CCorvelBuffer* out, const float*& d, int n, float r, double& p) {
  const int c = d && d == rightFloat && rightFloat != leftFloat ? 1 : 0;
  CvForwardLoop<float, false>(*this, out, CV_BAND(r), d, c, d, n, r, p, 2);
}
bool CCorvelRTSSEOscillator::StreamSincMono16(CCorvelBuffer* out) {
  return CvStreamLoop<int16_t, false>(*this, out, CV_BAND(ratio));
}
bool CCorvelRTSSEOscillator::StreamSincMonoFloat(CCorvelBuffer* out) {
  return CvStreamLoop<float, false>(*this, out, CV_BAND(ratio));
}
bool CCorvelRTSSEOscillator::StreamSincStereo16(CCorvelBuffer* out) {
  return CvStreamLoop<int16_t, true>(*this, out, CV_BAND(ratio));
}
bool CCorvelRTSSEOscillator::StreamSincStereoFloat(CCorvelBuffer* out) {
  return CvStreamLoop<float, true>(*this, out, CV_BAND(ratio));
}
bool CCorvelRTSSEOscillator::StreamLaneSinc16(CCorvelBuffer* out, int c, int n, float r, double& p) {
  return CvStreamLane<int16_t>(*this, out, CV_BAND(r), c, n, r, p);
}
bool CCorvelRTSSEOscillator::StreamLaneSincFloat(CCorvelBuffer* out, int c, int n, float r, double& p) {
  return CvStreamLane<float>(*this, out, CV_BAND(r), c, n, r, p);
}

#undef CV_BAND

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
  CacheKernel(ratio);
  CvReverseLoop<int16_t, false>(*this, out, CvVectorSincKernel{kernelRows}, left16, left16);
}
void CCorvelRTSSEOscillator::ReverseSincMonoFloat(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvReverseLoop<float, false>(*this, out, CvVectorSincKernel{kernelRows}, leftFloat, leftFloat);
}
void CCorvelRTSSEOscillator::ReverseSincStereo16(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvReverseLoop<int16_t, true>(*this, out, CvVectorSincKernel{kernelRows}, left16, right16);
}
void CCorvelRTSSEOscillator::ReverseSincStereoFloat(CCorvelBuffer* out) {
  CacheKernel(ratio);
  CvReverseLoop<float, true>(*this, out, CvVectorSincKernel{kernelRows}, leftFloat, rightFloat);
}

// Speed mode: the 8-tap band is taken once per block from the pitch ratio.
void CCorvelRTSSEOscillator::SpeedLinearMono16(CCorvelBuffer* out) {
  CvSpeedLoop<int16_t, false>(*this, out, CvLinearKernel{}, left16, left16);
}
void CCorvelRTSSEOscillator::SpeedLinearStereo16(CCorvelBuffer* out) {
  CvSpeedLoop<int16_t, true>(*this, out, CvLinearKernel{}, left16, right16);
}
void CCorvelRTSSEOscillator::SpeedLinearMonoFloat(CCorvelBuffer* out) {
  CvSpeedLoop<float, false>(*this, out, CvLinearKernel{}, leftFloat, leftFloat);
}
void CCorvelRTSSEOscillator::SpeedLinearStereoFloat(CCorvelBuffer* out) {
  CvSpeedLoop<float, true>(*this, out, CvLinearKernel{}, leftFloat, rightFloat);
}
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

CCorvelRTOscillator* CorvelCreateRTOscillator(int flag, UCvRTOscillatorCreator* creator, int engineRate,
                                              int framesPerRender) {
  if (flag == 1) return new CCorvelRTSSEOscillator(creator, engineRate, framesPerRender);
  return new CCorvelRTOscillator(creator, engineRate, framesPerRender);
}

UCvRTOscillatorCreator* CorvelCreateRTOscillatorCreator(int flag, const CCorvelRateTables* tables) {
  if (flag == 1) return new UCvRTSSEOscillatorCreator(tables);
  return new UCvRTOscillatorCreator(tables);
}
