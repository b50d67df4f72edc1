#include "engine/filter/CorvelRTFilter.h"

#include <cmath>
#include <cstring>

#include "engine/filter/CorvelFilterPlugin.h"
#include "model/CorvelParamIds.h"

namespace {

// Ids of the voice filter block's parameters.
namespace Pid = CorvelParamId;

float Clamp01(float v) {
  if (!(v == v)) return 0.0f;  // NaN
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The lag table as the engine builds it for a block duration: entry 0 is 1,
// entry i is 2^(i/2) * (0.01 / duration).
void BuildLagStandIn(float* entries, int sampleRate, int blockSize) {
  const double duration =
      sampleRate > 0 && blockSize > 0 ? static_cast<double>(blockSize) / sampleRate : 1.0;
  entries[0] = 1.0f;
  for (int i = 1; i <= 20; ++i)
    entries[i] = static_cast<float>(std::exp2(i / 2.0) * (0.01 / duration));
}

// The lag table read at 1 % of its index range.
float LagAtOnePercent(const float* entries, int last) {
  const float p = static_cast<float>(last) * 0.01f;
  const int i = static_cast<int>(p);
  if (i < 0) return entries[0];
  if (i >= last) return entries[last];
  return entries[i] + (entries[i + 1] - entries[i]) * (p - static_cast<float>(i));
}

}  // namespace

CCorvelRTFilter::CCorvelRTFilter(const uint8_t* channelOverrides, int sampleRate, int blockSize,
                                 const CCorvelFilterPluginList* types, const float* lagTable,
                                 int lagLast)
    : mChannelOverrides(channelOverrides),
      mTypes(types),
      mBlockSize(blockSize > 0 ? blockSize : 1),
      mBlockReciprocal(1.0f / static_cast<float>(blockSize > 0 ? blockSize : 1)),
      mSampleRate(sampleRate) {
  mFrequency.rule = CorvelFilterInput::kClampedSum;
  mFrequency.base = 1.0f;
  mResonance.rule = CorvelFilterInput::kSum;
  mRealtimeResonance.rule = CorvelFilterInput::kSum;

  static constexpr float kFactors[16] = {1.0001f, 1.0001f, 0.996f, 0.99f, 0.92f, 0.5f,
                                         0.2f,    0.16f,   0.12f,  0.12f, 0.12f, 0.12f,
                                         0.12f,   0.12f,   0.12f,  0.12f};
  for (int i = 0; i < 16; ++i) {
    float f = kFactors[i];
    if (sampleRate > 65000) f = std::sqrt(f);
    if (sampleRate > 130000) f = std::sqrt(f);
    mGuardFactors[i] = f;
  }

  // Each filter keeps its own divisor, so engines of different rates in one
  // process never change each other's smoothing.
  float standIn[21];
  if (!lagTable || lagLast < 1) {
    BuildLagStandIn(standIn, sampleRate, blockSize);
    lagTable = standIn;
    lagLast = 20;
  }
  mSmoothDivisor = LagAtOnePercent(lagTable, lagLast);
  if (!(mSmoothDivisor >= 1.0f)) mSmoothDivisor = 1.0f;  // never amplify, never NaN
  mSmoothK = 1.0 / static_cast<double>(mSmoothDivisor);
  mAccumulator = static_cast<double>(static_cast<float>(mSmoothDivisor * mSmoothed));
}

CCorvelRTFilter::~CCorvelRTFilter() = default;

void CCorvelRTFilter::CommitTarget() {
  for (unsigned s = 0; s < mSectionCount; ++s)
    std::memcpy(mStart[s], mTarget[s], sizeof(mStart[s]));
}

void CCorvelRTFilter::LoadStart() {
  for (int s = 0; s < kMaxSections; ++s) std::memcpy(mCurrent[s].v, mStart[s], sizeof(mStart[s]));
}

void CCorvelRTFilter::SaveStart() { std::memcpy(mSaved, mStart, sizeof(mSaved)); }

void CCorvelRTFilter::LoadSaved() {
  for (int s = 0; s < kMaxSections; ++s) std::memcpy(mCurrent[s].v, mSaved[s], sizeof(mSaved[s]));
}

void CCorvelRTFilter::ComputeIncrements() {
  for (unsigned s = 0; s < mSectionCount; ++s)
    for (int j = 0; j < kCodesPerSection; ++j)
      mIncrement[s][j] = (mTarget[s][j] - mStart[s][j]) * mBlockReciprocal;
}

void CCorvelRTFilter::ClearIncrements() {
  for (unsigned s = 0; s < mSectionCount; ++s)
    for (int j = 0; j < kCodesPerSection; ++j) mIncrement[s][j] = 0.0f;
}

void CCorvelRTFilter::SmoothFrequency() {
  mAccumulator = mAccumulator - mAccumulator * mSmoothK;
  if (mFrequency.dirty) mFrequency.Evaluate();
  mAccumulator = static_cast<double>(mFrequency.value) + mAccumulator;
  if (mAccumulator > -0.0001 && mAccumulator < 0.0001) mAccumulator = 0.0;
  mSmoothed = static_cast<float>(mSmoothK * mAccumulator);
}

// One pass over the block: each section in turn, its output the next one's
// input. Coefficients are offsets from a double root at z = 1, see DecodeCoefficients.
template <int N, bool kStereo, bool kRamp>
void CCorvelRTFilter::RunKernel(const float* in, float* out) {
  float s1L[N], s2L[N], s1R[N], s2R[N];
  for (int s = 0; s < N; ++s) {
    s1L[s] = mLeftState[s][0];
    s2L[s] = mLeftState[s][1];
    if (kStereo) {
      s1R[s] = mRightState[s][0];
      s2R[s] = mRightState[s][1];
    }
  }
  const int frames = mBlockSize;
  for (int f = 0; f < frames; ++f) {
    float x = kStereo ? in[2 * f] : in[f];
    for (int s = 0; s < N; ++s) {
      const Coefficients& c = mCurrent[s];
      CorvelFilterSectionStep(s1L[s], s2L[s], c[0], c[1], c[2], c[3], c[4], x);
    }
    if (kStereo) {
      out[2 * f] = x;
      float r = in[2 * f + 1];
      for (int s = 0; s < N; ++s) {
        const Coefficients& c = mCurrent[s];
        CorvelFilterSectionStep(s1R[s], s2R[s], c[0], c[1], c[2], c[3], c[4], r);
      }
      out[2 * f + 1] = r;
    } else {
      out[f] = x;
    }
    if (kRamp) {
      for (int s = 0; s < N; ++s)
        for (int j = 0; j < kCodesPerSection; ++j) mCurrent[s][j] += mIncrement[s][j];
    }
  }
  for (int s = 0; s < N; ++s) {
    mLeftState[s][0] = s1L[s];
    mLeftState[s][1] = s2L[s];
    if (kStereo) {
      mRightState[s][0] = s1R[s];
      mRightState[s][1] = s2R[s];
    }
  }
}

void CCorvelRTFilter::Ramp1Mono(const float* in, float* out) { RunKernel<1, false, true>(in, out); }
void CCorvelRTFilter::Ramp1Stereo(const float* in, float* out) { RunKernel<1, true, true>(in, out); }
void CCorvelRTFilter::Ramp2Mono(const float* in, float* out) { RunKernel<2, false, true>(in, out); }
void CCorvelRTFilter::Ramp2Stereo(const float* in, float* out) { RunKernel<2, true, true>(in, out); }
void CCorvelRTFilter::Ramp3Mono(const float* in, float* out) { RunKernel<3, false, true>(in, out); }
void CCorvelRTFilter::Ramp3Stereo(const float* in, float* out) { RunKernel<3, true, true>(in, out); }
void CCorvelRTFilter::Ramp6Mono(const float* in, float* out) { RunKernel<6, false, true>(in, out); }
void CCorvelRTFilter::Ramp6Stereo(const float* in, float* out) { RunKernel<6, true, true>(in, out); }
void CCorvelRTFilter::Static1Mono(const float* in, float* out) { RunKernel<1, false, false>(in, out); }
void CCorvelRTFilter::Static1Stereo(const float* in, float* out) { RunKernel<1, true, false>(in, out); }
void CCorvelRTFilter::Static2Mono(const float* in, float* out) { RunKernel<2, false, false>(in, out); }
void CCorvelRTFilter::Static2Stereo(const float* in, float* out) { RunKernel<2, true, false>(in, out); }
void CCorvelRTFilter::Static3Mono(const float* in, float* out) { RunKernel<3, false, false>(in, out); }
void CCorvelRTFilter::Static3Stereo(const float* in, float* out) { RunKernel<3, true, false>(in, out); }
void CCorvelRTFilter::Static6Mono(const float* in, float* out) { RunKernel<6, false, false>(in, out); }
void CCorvelRTFilter::Static6Stereo(const float* in, float* out) { RunKernel<6, true, false>(in, out); }

void CCorvelRTFilter::AttachVoice(const CorvelVoiceFilterBlock* block, int channel) {
  mBlock = block;
  mMultiplier = 4.0f;
  mTypeOverride =
      mChannelOverrides && channel >= 0 && channel < 64 ? mChannelOverrides[channel] : 0xFF;
  mType = nullptr;
  mGuardOn = false;
  mFrequency.modulation = 0.0f;
  mResonance.modulation = 0.0f;
  mRealtimeResonance.modulation = 0.0f;
  mRealtimeResonance.base = 0.0f;
  mRealtimeResonance.dirty = true;
  mLastFrequency = 4294967296.0f;
  mLastPosition = 4294967296.0f;
  if (!block) {
    mSectionCount = 0;
    return;
  }
  mFrequency.base = block->frequency;
  mFrequency.Evaluate();
  mSmoothed = mFrequency.value;
  mResonance.base = block->resonance;
  mResonance.Evaluate();
  mResonanceValue = mResonance.value;
  const int id = mTypeOverride != 0xFF ? mTypeOverride : block->type;
  mType = mTypes ? mTypes->At(id) : nullptr;
}

void CCorvelRTFilter::Design() {
  if (mType && mBlock) mType->Design(*mBlock, *this);
}

void CCorvelRTFilter::DesignAtStart() {
  mResonance.Evaluate();
  mResonanceValue = mResonance.value;
  mRealtimeResonance.Evaluate();
  mLastPosition = mRealtimeResonance.value + mResonanceValue;
  mFrequency.Evaluate();
  mLastFrequency = mFrequency.value;
  mSmoothed = mFrequency.value;
  mAccumulator = static_cast<double>(static_cast<float>(mSmoothDivisor * mFrequency.value));
  ClearIncrements();
  if (mType && mBlock) {
    Design();
    ClearIncrements();
    InterpolateCodes();
    DecodeCoefficients(&mCodes[0][0], &mTarget[0][0]);
    CommitTarget();
    SaveStart();
  } else {
    mSectionCount = 0;
  }
}

void CCorvelRTFilter::BeginBlock() {
  SmoothFrequency();
  mStatic = false;
  const bool sameFrequency = !(mLastFrequency < mSmoothed) && !(mLastFrequency > mSmoothed);
  if (mRealtimeResonance.dirty) mRealtimeResonance.Evaluate();
  const float position = mRealtimeResonance.value + mResonanceValue;
  if (sameFrequency && mLastPosition == position) {
    mStatic = true;
    return;
  }
  mLastFrequency = mSmoothed;
  mLastPosition = position;
  InterpolateCodes();
  DecodeCoefficients(&mCodes[0][0], &mTarget[0][0]);
  ComputeIncrements();
}

void CCorvelRTFilter::InterpolateCodes() {
  const float x = Clamp01(mSmoothed);
  const float y = Clamp01(mResonanceValue + mRealtimeResonance.Value());
  // Differences of unsigned codes as signed integers; the product in single
  // precision truncated toward zero; the sum wraps modulo 65536.
  auto lerp = [](uint16_t a, uint16_t b, float t) -> uint16_t {
    const int diff = static_cast<int>(b) - static_cast<int>(a);
    const int step = static_cast<int>(static_cast<float>(diff) * t);
    return static_cast<uint16_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(step));
  };
  for (unsigned s = 0; s < mSectionCount; ++s) {
    for (int j = 0; j < kCodesPerSection; ++j) {
      const uint16_t lo = lerp(mCorners[kCornerA][s][j], mCorners[kCornerB][s][j], x);
      const uint16_t hi = lerp(mCorners[kCornerC][s][j], mCorners[kCornerD][s][j], x);
      mCodes[s][j] = lerp(lo, hi, y);
    }
  }
}

void CCorvelRTFilter::DecodeCoefficients(const uint16_t* codes, float* coefficients) const {
  for (unsigned s = 0; s < mSectionCount; ++s) {
    const uint16_t* q = codes + s * kCodesPerSection;
    float* c = coefficients + s * kCodesPerSection;
    const float q0 = DecodeCode(q[0]), q1 = DecodeCode(q[1]), q2 = DecodeCode(q[2]),
                q3 = DecodeCode(q[3]), q4 = DecodeCode(q[4]);
    c[0] = 4.0f * q0 + q1;
    c[1] = q1;
    c[2] = 4.0f * q2 + q3;
    c[3] = q3;
    c[4] = mMultiplier * q4;
  }
}

void CCorvelRTFilter::GuardPass(float* out, bool stereo) {
  float gain = mGuardGain;
  const int frames = mBlockSize;
  const int width = stereo ? 2 : 1;
  for (int f = 0; f < frames; ++f) {
    float* frame = out + f * width;
    float peak = std::fabs(frame[0]);
    if (stereo && std::fabs(frame[1]) > peak) peak = std::fabs(frame[1]);
    const float scaled = gain * peak;
    // A NaN or huge peak takes the strongest reduction.
    const int i = scaled < 15.0f ? static_cast<int>(scaled) : 15;
    gain *= mGuardFactors[i];
    if (gain >= 1.0f) {
      gain = 1.0f;
      continue;
    }
    for (int k = 0; k < width; ++k) frame[k] *= gain;
  }
  mGuardGain = gain;
}

void CCorvelRTFilter::Process(const CorvelFilterZoneState& zone, const float* in, float* out,
                              bool stereo, bool ended) {
  mLeftState = zone.left;
  mRightState = zone.right;
  bool ramp;
  if (ended) {
    LoadSaved();
    ramp = false;
  } else {
    LoadStart();
    ramp = !mStatic;
  }
  switch (mSectionCount) {
    case 1:
      if (ramp) stereo ? Ramp1Stereo(in, out) : Ramp1Mono(in, out);
      else stereo ? Static1Stereo(in, out) : Static1Mono(in, out);
      break;
    case 2:
      if (ramp) stereo ? Ramp2Stereo(in, out) : Ramp2Mono(in, out);
      else stereo ? Static2Stereo(in, out) : Static2Mono(in, out);
      break;
    case 3:
      if (ramp) stereo ? Ramp3Stereo(in, out) : Ramp3Mono(in, out);
      else stereo ? Static3Stereo(in, out) : Static3Mono(in, out);
      break;
    case 6:
      if (ramp) stereo ? Ramp6Stereo(in, out) : Ramp6Mono(in, out);
      else stereo ? Static6Stereo(in, out) : Static6Mono(in, out);
      break;
    default:
      if (in != out)
        std::memcpy(out, in, sizeof(float) * static_cast<size_t>(mBlockSize * (stereo ? 2 : 1)));
      break;
  }
  if (mGuardOn) GuardPass(out, stereo);
}

int CCorvelRTFilter::ProcessStereoRuns(const CorvelFilterRun*, int) { return 0; }

void CCorvelRTFilter::AdoptAddedSections(unsigned oldCount) {
  // Sections that a live edit adds have no history: they start from their
  // target instead of ramping in from stale coefficients.
  for (unsigned s = oldCount; s < mSectionCount; ++s) {
    std::memcpy(mStart[s], mTarget[s], sizeof(mStart[s]));
    std::memcpy(mSaved[s], mTarget[s], sizeof(mSaved[s]));
  }
}

void CCorvelRTFilter::OnParameterChanged(int id) {
  if (!mBlock) return;
  if (id == Pid::kFilterFrequency) {
    mFrequency.base = mBlock->frequency;
    mFrequency.dirty = true;
  } else if (id == Pid::kFilterGain) {
    mResonance.base = mBlock->resonance;
    mResonance.dirty = true;
    // The resonance value stays as read at the note's start; the realtime
    // input carries the difference, so the position becomes the new setting
    // (not the old one plus the new one).
    mRealtimeResonance.base = mBlock->resonance - mResonanceValue;
    mRealtimeResonance.dirty = true;
  } else if (Pid::kFilterMorph.Has(id)) {
    if (!mType) return;
    Design();
    InterpolateCodes();
    DecodeCoefficients(&mCodes[0][0], &mTarget[0][0]);
    CommitTarget();
  } else if (Pid::kFilterSections.Has(id)) {
    if (!mType) return;
    const unsigned oldCount = mSectionCount;
    Design();
    if (mSectionCount > oldCount) {
      InterpolateCodes();
      DecodeCoefficients(&mCodes[0][0], &mTarget[0][0]);
      AdoptAddedSections(oldCount);
    }
    mLastFrequency = mLastFrequency - 2.0f;
  }
}

float CCorvelRTFilter::ComputeResponse(float* frequencies, float* levels) {
  InterpolateCodes();
  DecodeCoefficients(&mCodes[0][0], &mTarget[0][0]);
  const float step = powf(10.0f, log10f(1000.0f) * 0.00012501562f);
  const float w = static_cast<float>(2.0 * M_PI) / static_cast<float>(mSampleRate);
  for (int i = 0; i < kResponsePoints; ++i) {
    frequencies[i] = powf(step, static_cast<float>(i)) * 20.0f;
    const double theta = static_cast<double>(w * frequencies[i]);
    const double c1 = std::cos(theta), s1 = std::sin(theta);
    const double c2 = std::cos(2.0 * theta), s2 = std::sin(2.0 * theta);
    double p = 1.0;
    for (unsigned s = 0; s < mSectionCount; ++s) {
      const float* c = mTarget[s];
      const double b1 = c[0] - 2.0, b2 = 1.0 - c[1], a1 = c[2] - 2.0, a2 = 1.0 - c[3];
      const double nr = 1.0 + b1 * c1 + b2 * c2, ni = -(b1 * s1 + b2 * s2);
      const double dr = 1.0 + a1 * c1 + a2 * c2, di = -(a1 * s1 + a2 * s2);
      const double g = c[4];
      p *= g * g * (nr * nr + ni * ni) / (dr * dr + di * di);
    }
    levels[i] = static_cast<float>(10.0 * std::log10(p));
  }
  return levels[kResponsePoints - 1];
}

void CCorvelRTFilter::SetFrequencyModulation(float sum) {
  mFrequency.modulation = sum;
  mFrequency.dirty = true;
}

void CCorvelRTFilter::SetResonanceModulation(float sum) {
  mResonance.modulation = sum;
  mResonance.dirty = true;
}

void CCorvelRTFilter::SetRealtimeResonanceModulation(float sum) {
  mRealtimeResonance.modulation = sum;
  mRealtimeResonance.dirty = true;
}

void CCorvelRTFilter::SetCornerCodes(int section, int corner, const uint16_t codes[5]) {
  if (section < 0 || section >= kMaxSections || corner < 0 || corner > 3) return;
  std::memcpy(mCorners[corner][section], codes, sizeof(uint16_t) * kCodesPerSection);
}

void CCorvelRTFilter::SetSectionCount(unsigned count) {
  mSectionCount = count == 1 || count == 2 || count == 3 || count == 6 ? count : 0;
}

void CCorvelRTFilter::EnableOutputGuard() {
  mGuardGain = 1.0f;
  mGuardOn = true;
}

float CCorvelRTFilter::ResonanceSum() {
  mRealtimeResonance.Evaluate();
  return mResonanceValue + mRealtimeResonance.value;
}
