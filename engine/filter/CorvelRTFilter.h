#pragma once
#include <cstdint>

class CCorvelFilterPlugin;
class CCorvelFilterPluginList;
class CCorvelRTFilter;

// The fields of a voice's filter block that the real-time filter and the filter
// types read. The bank keeps its bytes as stored; every reader here clamps a
// value where it indexes a table or feeds a designer.
struct CorvelVoiceFilterBlock {
  struct Stage {
    uint8_t shape = 0;  // 0 off, 1 EQ, 2 low-pass, 3 high-pass, 4 none
    uint8_t frequencyA = 0;
    int8_t gainA = 0;
    uint8_t frequencyB = 0;
    int8_t gainB = 0;
    uint8_t spare = 0;
  };
  uint8_t type = 127;       // 127: no filter
  float frequency = 1.0f;   // nominally 0..1
  float resonance = 0.0f;   // 0..1
  int8_t params[8] = {};    // p1..p8
  Stage stages[6];
};

// Per-zone filter state: for each channel six blocks, one per section, whose
// first two floats hold the section's delay values. The zone player owns them.
struct CorvelFilterZoneState {
  float* left[6] = {};
  float* right[6] = {};
};

// One frame through one section: c0..c3 shape the zeros and poles as offsets
// from a double root at z = 1, g is the gain; (s1, s2) is the section's state.
// V is a float, or a vector of floats run lane by lane (the compiler's vector
// types take the same operators), so that every width does the same sums; x
// comes in and the output goes out through it. Always inlined and by
// reference: a vector wider than the caller's build passes through no call.
template <class V>
[[gnu::always_inline]] inline void CorvelFilterSectionStep(V& s1, V& s2, const V& c0, const V& c1, const V& c2,
                                                           const V& c3, const V& g, V& x) {
  const V v = (s2 * c3 - s1 * c2) + x;
  x = ((s1 * c0 + v) - s2 * c1) * g;
  const V n1 = (2.0f * s1 + v) - s2;
  s2 = s1;
  s1 = n1;
}

// One modulatable input of the filter: a base value from the bank plus the sum
// of the cord contributions for this block.
struct CorvelFilterInput {
  enum Rule { kSum = 0, kClampedSum = 4 };
  int rule = kSum;
  float base = 0.0f;
  float modulation = 0.0f;
  float value = 0.0f;
  bool dirty = true;
  void Evaluate() {
    float v = base + modulation;
    if (rule == kClampedSum) v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    value = v;
    dirty = false;
  }
  float Value() {
    if (dirty) Evaluate();
    return value;
  }
};

// One zone's block for a shared filter pass.
struct CorvelFilterRun {
  CCorvelRTFilter* filter;
  const CorvelFilterZoneState* zone;
  const float* in;
  float* out;
  bool ended;
};

// The per-voice filter: a cascade of up to six second-order sections whose
// 16-bit coefficient codes a filter type writes at four corners (low/high
// frequency x low/high resonance). Once per block the codes are interpolated by
// the smoothed frequency and the resonance position, decoded, and the
// coefficients ramp linearly across the block. The delay state lives with each
// zone, so one cascade serves every zone of the voice.
class CCorvelRTFilter {
 public:
  static constexpr int kMaxSections = 6;
  static constexpr int kCodesPerSection = 5;
  static constexpr int kResponsePoints = 8000;
  enum Corner { kCornerA = 0, kCornerB = 1, kCornerC = 2, kCornerD = 3 };

  // channelOverrides: the engine's 64 per-channel filter type overrides (0xFF
  // none), or null. lagTable/lagLast: the lag lookup table whose value at 1 %
  // of its range divides the frequency smoother; null builds it from the rate
  // and block size.
  CCorvelRTFilter(const uint8_t* channelOverrides, int sampleRate, int blockSize,
                  const CCorvelFilterPluginList* types, const float* lagTable = nullptr,
                  int lagLast = 0);
  virtual ~CCorvelRTFilter();
  CCorvelRTFilter(const CCorvelRTFilter&) = delete;
  CCorvelRTFilter& operator=(const CCorvelRTFilter&) = delete;

  virtual void CommitTarget();
  virtual void LoadStart();
  virtual void SaveStart();
  virtual void LoadSaved();
  virtual void ComputeIncrements();
  virtual void ClearIncrements();
  virtual void SmoothFrequency();

  // Kernels: in and out hold one block (interleaved for stereo).
  virtual void Ramp1Mono(const float* in, float* out);
  virtual void Ramp1Stereo(const float* in, float* out);
  virtual void Ramp2Mono(const float* in, float* out);
  virtual void Ramp2Stereo(const float* in, float* out);
  virtual void Ramp3Mono(const float* in, float* out);
  virtual void Ramp3Stereo(const float* in, float* out);
  virtual void Ramp6Mono(const float* in, float* out);
  virtual void Ramp6Stereo(const float* in, float* out);
  virtual void Static1Mono(const float* in, float* out);
  virtual void Static1Stereo(const float* in, float* out);
  virtual void Static2Mono(const float* in, float* out);
  virtual void Static2Stereo(const float* in, float* out);
  virtual void Static3Mono(const float* in, float* out);
  virtual void Static3Stereo(const float* in, float* out);
  virtual void Static6Mono(const float* in, float* out);
  virtual void Static6Stereo(const float* in, float* out);

  void AttachVoice(const CorvelVoiceFilterBlock* block, int channel);
  void DesignAtStart();
  void BeginBlock();
  // Filters one zone for one block of the filter's block size.
  void Process(const CorvelFilterZoneState& zone, const float* in, float* out, bool stereo,
               bool ended);
  // Stereo zones of several voices (each its own filter) in shared passes,
  // each exactly as Process would filter it alone: takes runs from the front
  // of the list and returns how many it took; 0 where the first cannot share
  // a pass with the next, and the caller filters it on its own.
  virtual int ProcessStereoRuns(const CorvelFilterRun* runs, int count);
  // A live edit of the attached voice's filter block; call between blocks on
  // the thread that renders the voice.
  void OnParameterChanged(int id);
  void InterpolateCodes();
  void DecodeCoefficients(const uint16_t* codes, float* coefficients) const;
  // 8000 log-spaced frequencies from 20 Hz to 20 kHz and the cascade's level in
  // dB at each; returns the last level.
  float ComputeResponse(float* frequencies, float* levels);

  // Modulation inputs for the coming block: the sum of the cord contributions
  // into the frequency, resonance and realtime-resonance destinations.
  void SetFrequencyModulation(float sum);
  void SetResonanceModulation(float sum);
  void SetRealtimeResonanceModulation(float sum);

  // What the filter types write and read while they design.
  void SetCornerCodes(int section, int corner, const uint16_t codes[5]);
  const uint16_t* CornerCodes(int section, int corner) const { return mCorners[corner][section]; }
  void SetSectionCount(unsigned count);
  unsigned SectionCount() const { return mSectionCount; }
  void SetGainMultiplier(float multiplier) { mMultiplier = multiplier; }
  float GainMultiplier() const { return mMultiplier; }
  void EnableOutputGuard();
  bool OutputGuardEnabled() const { return mGuardOn; }
  // Resonance value plus the freshly evaluated realtime resonance, unclamped.
  float ResonanceSum();

  // Read-outs for the voice and for tests.
  const CCorvelFilterPlugin* TypeObject() const { return mType; }
  float SmoothedFrequency() const { return mSmoothed; }
  float SmoothingCoefficient() const { return static_cast<float>(mSmoothK); }
  bool StaticBlock() const { return mStatic; }
  int BlockSize() const { return mBlockSize; }
  int SampleRate() const { return mSampleRate; }
  float OutputGuardGain() const { return mGuardGain; }
  float OutputGuardFactor(int i) const { return mGuardFactors[i & 15]; }
  const uint16_t* InterpolatedCodes(int section) const { return mCodes[section]; }
  const float* StartCoefficients(int section) const { return mStart[section]; }
  const float* TargetCoefficients(int section) const { return mTarget[section]; }
  const float* SavedCoefficients(int section) const { return mSaved[section]; }
  const float* CurrentCoefficients(int section) const { return mCurrent[section]; }

  // The value of a 16-bit coefficient code, in [0, 1]. Inline: the build's
  // design of the code tables uses it without the rest of the filter.
  static float DecodeCode(uint16_t code) {
    const uint32_t v = static_cast<uint32_t>(code) + 1;
    if (v == 65536) return 1.0f;
    if (v == 1) return 0.0f;
    const int n = static_cast<int>((v >> 12) & 15);
    const int m = static_cast<int>(v & 0xFFF);
    // Both forms are exact in single precision: a 13-bit integer times a
    // power of two, taken from a table (the table design decodes codes by
    // the million).
    static constexpr float kScale[16] = {0x1p-27f, 0x1p-27f, 0x1p-26f, 0x1p-25f, 0x1p-24f, 0x1p-23f,
                                         0x1p-22f, 0x1p-21f, 0x1p-20f, 0x1p-19f, 0x1p-18f, 0x1p-17f,
                                         0x1p-16f, 0x1p-15f, 0x1p-14f, 0x1p-13f};
    return static_cast<float>(n == 0 ? m : m + 4096) * kScale[n];
  }

 protected:
  // Coefficient blocks: c0, c1, c2, c3, g and three floats of padding, so that
  // each section's first four values make one aligned vector.
  struct alignas(16) Coefficients {
    float v[8];
    float& operator[](int i) { return v[i]; }
    const float& operator[](int i) const { return v[i]; }
    operator float*() { return v; }
    operator const float*() const { return v; }
  };

  template <int N, bool kStereo, bool kRamp>
  void RunKernel(const float* in, float* out);
  void Design();
  void GuardPass(float* out, bool stereo);
  void AdoptAddedSections(unsigned oldCount);

  const uint8_t* mChannelOverrides;
  const CCorvelFilterPluginList* mTypes;
  const CorvelVoiceFilterBlock* mBlock = nullptr;
  const CCorvelFilterPlugin* mType = nullptr;
  int mBlockSize;
  float mBlockReciprocal;
  float mGuardGain = 1.0f;
  float mGuardFactors[16];
  bool mGuardOn = false;
  uint8_t mTypeOverride = 0xFF;
  bool mStatic = false;
  CorvelFilterInput mFrequency;
  CorvelFilterInput mResonance;
  float mResonanceValue = 0.0f;
  CorvelFilterInput mRealtimeResonance;
  float mLastFrequency = 4294967296.0f;
  float mLastPosition = 4294967296.0f;
  float mMultiplier = 4.0f;
  int mSampleRate;
  float mSmoothed = 1.0f;
  double mAccumulator = 0.0;
  float mSmoothDivisor = 1.0f;
  double mSmoothK = 1.0;
  uint16_t mCorners[4][kMaxSections][kCodesPerSection] = {};
  uint16_t mCodes[kMaxSections][kCodesPerSection] = {};
  unsigned mSectionCount = 0;
  Coefficients mCurrent[kMaxSections] = {};
  Coefficients mIncrement[kMaxSections] = {};
  float mStart[kMaxSections][kCodesPerSection] = {};
  float mTarget[kMaxSections][kCodesPerSection] = {};
  float mSaved[kMaxSections][kCodesPerSection] = {};
  float* const* mLeftState = nullptr;
  float* const* mRightState = nullptr;
};
