#pragma once
// The signal blocks of the reverbs, the equaliser and the tremolo: the two
// modulated values behind quick parameters, the circular delay, the allpass
// chain, the one-pole pair, the stereo reverb tail and the denormal guards.
// Each is a value owned by its processor; only construction allocates.
#include <cstdint>
#include <new>

#include "effects/FxPlugin.h"
#include "effects/framework/FxMath.h"

namespace fx {

// What both kinds of quick-parameter value hold: the host source that
// drives it, the base from the settings, the depth and the bounds.
struct ModulatedValue {
  CvFxRTMaster* host = nullptr;
  int32_t source = 0;
  float output = 0;
  float base = 0;
  float lastSource = 0;
  float depth = 1;
  float lower = 0, upper = 1;

  void Init(CvFxRTMaster* h, int32_t src, float d, float lo, float hi) {
    host = h;
    source = src;
    depth = d;
    lower = lo;
    upper = hi;
  }

  float Effective() const { return Clamp(base + depth * lastSource, lower, upper); }

  // Once per block: true when the source value moved (exact comparison).
  bool SourceMoved() {
    if (!host) return false;
    const float v = host->GetSourceValue(source);
    if (v == lastSource) return false;
    lastSource = v;
    return true;
  }
};

// A quick-parameter value whose effective value moves in a linear ramp.
struct SmoothedParam : ModulatedValue {
  float rampTime = 0.01f;
  float increment = 0;
  float current = 0;
  float target = 0;
  int32_t sampleRate = 0;
  int32_t remaining = 0;
  int32_t rampFrames = 0;
  bool ramping = false;

  // The ramp length is worked out in double: 48000 x 0.01 is 480 frames.
  void Init(CvFxRTMaster* h, int32_t src, float d, float lo, float hi, int32_t rate, double seconds = 0.01) {
    ModulatedValue::Init(h, src, d, lo, hi);
    sampleRate = rate;
    rampTime = static_cast<float>(seconds);
    rampFrames = static_cast<int32_t>(ClampD(rate * seconds, 0, 1e9));
  }

  float SetBase(float b) {
    base = b;
    StartRamp();
    return output;
  }

  void StartRamp() {
    const float t = Effective();
    target = t;
    if (rampTime > 0 && rampFrames > 0) {
      remaining = rampFrames;
      increment = (t - current) / static_cast<float>(rampFrames);
      ramping = increment != 0;
    } else {
      // No ramp to run: the owner reads the value at once.
      current = output = t;
      remaining = 0;
      increment = 0;
      ramping = false;
    }
  }

  // The owner's step at the start of each frame while ramping is set.
  float Step() {
    const int32_t r = remaining;
    remaining = r > 0 ? r - 1 : 0;
    ramping = r > 0;
    current = target - static_cast<float>(remaining) * increment;
    output = current;
    return output;
  }

  // Once per block: true when the source moved and a new ramp started.
  bool Poll() {
    if (!SourceMoved()) return false;
    StartRamp();
    return true;
  }
};

// A quick-parameter value that changes at once.
struct ClampedModValue : ModulatedValue {
  float SetBase(float b) {
    base = b;
    output = Effective();
    return output;
  }

  // Once per block: true when the source moved; the owner then recomputes
  // what depends on output.
  bool Poll() {
    if (!SourceMoved()) return false;
    output = Effective();
    return true;
  }
};

// The tempo a tempo-synced effect last used, read once per block.
struct TempoFollower {
  float tempo = 120.0f;

  // True when the host's tempo moved (exact comparison): the owner then
  // recomputes its tempo-dependent rates and lengths.
  bool Poll(CvFxRTMaster* host) {
    if (!host) return false;
    const float t = host->GetTempo();
    if (t == tempo) return false;
    tempo = t;
    return true;
  }
};

// A circular delay of whole frames (Step) or interpolated frames (Tick).
struct DelayLine {
  int32_t size = 0;
  float* buffer = nullptr;
  float* last = nullptr;
  float* writePos = nullptr;
  float* readPos = nullptr;
  float lastOut = 0;
  int32_t delay = 0;
  float fraction = 0;
  float coefficient = 0;
  float maxDelay = 0;

  DelayLine() = default;
  explicit DelayLine(int32_t longest) { Init(longest); }
  ~DelayLine() { delete[] buffer; }
  DelayLine(const DelayLine&) = delete;
  DelayLine& operator=(const DelayLine&) = delete;

  // The line always holds at least the two frames of its shortest delay.
  void Init(int32_t longest) {
    delete[] buffer;
    if (longest < 2) longest = 2;
    size = longest + 2;
    buffer = new (std::nothrow) float[static_cast<size_t>(size)]();
    coefficient = 0;
    lastOut = 0;
    if (!buffer) {
      size = 0;
      last = writePos = readPos = nullptr;
      return;
    }
    last = buffer + size - 1;
    writePos = buffer;
    maxDelay = static_cast<float>(size - 2);
    SetDelay(maxDelay);
  }

  bool Ok() const { return buffer != nullptr; }

  void SetDelay(float d) {
    d = Clamp(d, 2.0f, maxDelay);
    delay = static_cast<int32_t>(d);
    fraction = d - static_cast<float>(delay);
    if (!buffer) return;
    readPos = writePos - delay;
    if (readPos < buffer) readPos += size;
  }

  void Advance(float*& p) const {
    if (++p > last) p = buffer;
  }

  // Whole-frame step: the input comes out delay frames later.
  float Step(float x) {
    Advance(readPos);
    Advance(writePos);
    lastOut = *readPos;
    *writePos = x;
    return lastOut;
  }

  // Interpolated step: the input comes out delay + fraction frames later,
  // and coefficient feeds the output back into the line.
  float Tick(float x) {
    Advance(readPos);
    Advance(writePos);
    const float* older = readPos == buffer ? last : readPos - 1;
    const float h = (*older - *readPos) * fraction + *readPos;
    lastOut = h;
    *writePos = x + h * coefficient;
    return h;
  }

  void Clear() {
    for (int32_t i = 0; i < size; ++i) buffer[i] = 0;
    lastOut = 0;
  }
};

// Up to ten Schroeder allpass sections in series.
struct AllpassChain {
  static constexpr int kMaxSections = 10;
  DelayLine* sections[kMaxSections] = {};
  int32_t count = 0;
  float lastOut = 0;

  AllpassChain(int32_t n, const int32_t* lengths) {
    count = ClampInt(n, 0, kMaxSections);
    for (int i = 0; i < count; ++i) sections[i] = new (std::nothrow) DelayLine(lengths[i]);
  }
  ~AllpassChain() {
    for (DelayLine* s : sections) delete s;
  }
  AllpassChain(const AllpassChain&) = delete;
  AllpassChain& operator=(const AllpassChain&) = delete;

  bool Ok() const {
    for (int i = 0; i < count; ++i)
      if (!sections[i] || !sections[i]->Ok()) return false;
    return true;
  }

  float Step(float x) {
    for (int i = 0; i < count; ++i) {
      DelayLine& s = *sections[i];
      s.Advance(s.readPos);
      s.Advance(s.writePos);
      const float d = *s.readPos;
      const float w = d * s.coefficient + x;
      *s.writePos = w;
      x = d - s.coefficient * w;
      s.lastOut = x;
    }
    lastOut = x;
    return x;
  }

  void SetCoefficient(float c) {
    for (int i = 0; i < count; ++i) sections[i]->coefficient = c;
  }

  void Clear() {
    for (int i = 0; i < count; ++i) sections[i]->Clear();
    lastOut = 0;
  }
};

// One one-pole lowpass: y = g x + (1 - g) y_prev.
struct OnePole {
  float sampleRate = 0;
  float g = 1;
  float oneMinusG = 0;
  float state = 0;

  void Set(float rate, float coefficient) {
    sampleRate = rate;
    g = coefficient;
    oneMinusG = 1 - coefficient;
  }
  void SetCutoff(float fc) { Set(sampleRate, OnePoleCoefficient(fc, sampleRate)); }
  float Step(float x) {
    state = g * x + oneMinusG * state;
    return state;
  }
};

// Left and right one-pole lowpasses sharing one cutoff.
struct OnePolePair {
  OnePole left, right;

  void Init(float rate, float g) {
    left.Set(rate, g);
    right.Set(rate, g);
    left.state = right.state = 0;
  }
  void SetCutoff(float fc) {
    left.SetCutoff(fc);
    right.SetCutoff(fc);
  }
  void Clear() { left.state = right.state = 0; }
};

// The stereo reverb tail: a line and an allpass chain per side, damped, fed
// back into the lines through a gain matrix chosen by the stereo mode.
class TailNetwork {
 public:
  static constexpr int kSections = 6;
  static constexpr int32_t kLeftLengths[kSections] = {2015, 3075, 4710, 5950, 7545, 7895};
  static constexpr int32_t kRightLengths[kSections] = {1920, 3230, 4485, 6250, 7185, 8290};

  TailNetwork(int32_t rate, float lineSeconds)
      : sampleRate(rate),
        lineL(LineLength(rate, lineSeconds)),
        lineR(LineLength(rate, lineSeconds)),
        chainL(Build(rate, kLeftLengths)),
        chainR(Build(rate, kRightLengths)) {
    const float fs = static_cast<float>(rate);
    hfL.Set(fs, OnePoleCoefficient(fs * 0.5f, fs));
    hfR.Set(fs, OnePoleCoefficient(fs * 0.5f, fs));
    lfL.Set(fs, 0);
    lfR.Set(fs, 0);
    if (!Ok()) return;
    SetDiffusion(0.72f);
    SetDecay(0.5f);
    lineL.SetDelay(2);
    lineR.SetDelay(2);
  }
  ~TailNetwork() {
    delete chainL;
    delete chainR;
  }
  TailNetwork(const TailNetwork&) = delete;
  TailNetwork& operator=(const TailNetwork&) = delete;

  bool Ok() const {
    return lineL.Ok() && lineR.Ok() && chainL && chainR && chainL->Ok() && chainR->Ok();
  }

  // A section's longest delay at this rate.
  static int32_t ScaledLength(int32_t rate, int32_t length48k) {
    return static_cast<int32_t>(static_cast<int64_t>(rate) * length48k / 48000);
  }

  void SetDiffusion(float x) {
    coefficient = Clamp(-x, -1.0f, 1.0f);
    chainL->SetCoefficient(coefficient);
    chainR->SetCoefficient(coefficient);
  }

  void SetDecay(float x) {
    decay = Clamp(x, 0.0f, 0.95f);
    switch (stereoMode) {
      case 0:
        gainLL = gainRR = -decay;
        gainLR = gainRL = 0;
        break;
      case 1:
        gainLL = gainRR = 0;
        gainLR = gainRL = -decay;
        break;
      default:
        gainRR = 0.707f * decay;
        gainLL = gainLR = gainRL = -0.707f * decay;
        break;
    }
  }

  void SetStereoMode(int32_t m) {
    stereoMode = ClampInt(m, 0, 2);
    SetDecay(decay);
  }

  void SetHfDamping(float fc) {
    hfL.SetCutoff(fc);
    hfR.SetCutoff(fc);
  }
  void SetLfDamping(float fc) {
    lfL.SetCutoff(fc);
    lfR.SetCutoff(fc);
  }

  void SetRoomSize(float s) {
    roomSize = Clamp(s, 0.0f, 1.0f);
    for (int i = 0; i < kSections; ++i) {
      chainL->sections[i]->SetDelay(
          static_cast<float>(RoundAway(ScaledLength(sampleRate, kLeftLengths[i]) * static_cast<double>(roomSize))));
      chainR->sections[i]->SetDelay(
          static_cast<float>(RoundAway(ScaledLength(sampleRate, kRightLengths[i]) * static_cast<double>(roomSize))));
    }
  }

  // The delay of both lines in seconds: at least 2 frames, at most the lines'
  // longest delay.
  void SetPreDelay(float seconds) {
    const double frames = ClampD(static_cast<double>(sampleRate) * seconds, 0, lineL.maxDelay);
    const int32_t d = static_cast<int32_t>(frames);
    lineL.SetDelay(static_cast<float>(d));
    lineR.SetDelay(static_cast<float>(d));
  }

  void SetReflections(float x) {
    reflections = Clamp(x, 0.0f, 1.0f);
    tailGain = 1 - reflections * reflections;
    tapGain = (2 - reflections) * reflections;
    reflectionsOn = reflections != 0;
  }

  void Clear() {
    chainL->Clear();
    chainR->Clear();
    lineL.Clear();
    lineR.Clear();
    hfL.state = hfR.state = lfL.state = lfR.state = 0;
  }

  // One frame. Both lines take the chain outputs of the previous frame.
  void Step(float xL, float xR, float& yL, float& yR) {
    const float pL = chainL->lastOut;
    const float pR = chainR->lastOut;
    const float cL = lineL.Step(xL + gainLL * pL + gainLR * pR);
    const float hL = hfL.Step(cL);
    yL = chainL->Step(hL - lfL.Step(hL));
    const float cR = lineR.Step(xR + gainRL * pL + gainRR * pR);
    const float hR = hfR.Step(cR);
    yR = chainR->Step(hR - lfR.Step(hR));
    if (reflectionsOn) {
      float sL = 0, sR = 0;
      for (int i = 0; i < kSections; ++i) {
        sL += chainL->sections[i]->lastOut;
        sR += chainR->sections[i]->lastOut;
      }
      yL = yL * tailGain - sL * 0.55f * tapGain;
      yR = yR * tailGain - sR * 0.55f * tapGain;
    }
  }

  int32_t sampleRate;
  int32_t sections = kSections;
  DelayLine lineL, lineR;
  AllpassChain* chainL;
  AllpassChain* chainR;
  float gainLL = -0.5f, gainLR = 0, gainRR = -0.5f, gainRL = 0;
  float decay = 0.5f;
  float coefficient = -0.72f;
  int32_t stereoMode = 0;
  bool reflectionsOn = false;
  float roomSize = 1.0f;
  OnePole hfL, hfR;
  OnePole lfL, lfR;
  float reflections = 0, tailGain = 1, tapGain = 0;

 private:
  static int32_t LineLength(int32_t rate, float seconds) {
    return static_cast<int32_t>(ClampD(static_cast<double>(rate) * seconds, 0, 1e8));
  }
  static AllpassChain* Build(int32_t rate, const int32_t (&lengths)[kSections]) {
    int32_t scaled[kSections];
    for (int i = 0; i < kSections; ++i) scaled[i] = ScaledLength(rate, lengths[i]);
    return new (std::nothrow) AllpassChain(kSections, scaled);
  }
};

// Denormal guard: a tiny offset that changes sign every frame, starting
// negative, added to both inputs.
struct AlternatingOffset {
  float d = 3.7252903e-09f;  // 2^-28
  float Next() {
    d = -d;
    return d;
  }
};

// Denormal guard: a very quiet pseudo-random noise, one value per frame.
struct NoiseGuard {
  float scale = 1.4901161e-08f;  // 2^-26
  uint32_t state = 59;
  float Next() {
    state = state * 1926314165u + 907633515u;
    const int16_t upper = static_cast<int16_t>(state >> 16);
    return static_cast<float>(upper) * (1.0f / 32768.0f) * scale;
  }
};

}  // namespace fx
