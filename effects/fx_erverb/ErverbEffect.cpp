// "Early Reflections Reverb": each side feeds a tapped delay of discrete
// reflections (ten profiles); the reflections pass input damping filters
// and feed the shared reverb tail; reflections and tail are blended, then
// wet and dry.
#include <new>

#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/ReverbControls.h"

namespace {

using fx::ParamSpec;

// This is the order of kParams, not that of the stored fields; ParamChanged switches on these
// values.
enum ErverbParam {
  kMix,
  kPreDelay,
  kErMode,
  kErRoomSize,
  kErSpread,
  kBalance,
  kHfDamping,
  kLfDamping,
  kTailDecay,
  kTailDiffusion,
  kTailRoomSize,
  kStereoMode,
  kParamCount
};

constexpr int32_t kContinuous = kFxKindContinuous;
constexpr int32_t kList = kFxKindList;
// The last number of a row is its field in kInitial, and here it does not follow the row order:
// Pre-Delay is the second row but lives in field 12, LF Damping in field 11. Insert a row without
// renumbering the fields.
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Pre-Delay", u"ms", kContinuous, 0, 200, 1, 1, u"Adjusts the delay until the onset of reverberant sound", 12},
    {u"Early Reflections Mode", u"", kList, 0, 9, 1, 0, u"Selects the early reflections profile", 2},
    {u"ER Room Size", u"", kContinuous, 0, 1, 0.1f, 0, u"Adjusts the spacing (density) of the early reflections", 3},
    {u"ER L/R Spread", u"%", kContinuous, -50, 50, 1, 0,
     u"Scales the spacing (density) of the left vs. the right early reflections", 4},
    {u"ER / Tail Balance", u"%", kContinuous, 0, 100, 1, 0,
     u"Blends the output of early reflections with the diffuse tail", 5},
    {u"HF Damping", u"", kContinuous, 0, 1, 0.01f, 1, u"Tailors the high frequency content of the reverb", 8},
    {u"LF Damping", u"", kContinuous, 0, 1, 0.01f, 1, u"Tailors the low frequency content of the reverb", 11},
    {u"Tail Decay", u"", kContinuous, 0, 0.95f, 0.01f, 0, u"Adjusts the decay time of the diffuse reverb tail", 6},
    {u"Tail Diffusion", u"", kContinuous, 0.15f, 0.85f, 0.01f, 0.72f,
     u"Controls the diffuse characteristics of the reverb", 7},
    {u"Tail Room Size", u"", kContinuous, 0.2f, 1, 0.01f, 1, u"Adjusts the spacing (density) of the tail reflections",
     9},
    {u"Tail Stereo Mode", u"", kList, 0, 2, 1, 0,
     u"Controls the interaction of the left and right sides of the stereo tail", 10},
};

const char16_t* const kProfileNames[] = {u"Hall 1", u"Hall 2", u"Hall 3",       u"Room",          u"Spiral",
                                         u"Multitap", u"6 Tap", u"12 Tap", u"12 Tap Rising", u"Up & Down"};
const char16_t* const kStereoModes[] = {u"Independent", u"Figure Eight", u"Matrix"};
const fx::EnumSpec kEnums[] = {{kErMode, 10, kProfileNames}, {kStereoMode, 3, kStereoModes}};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Decay", u"Diffusion"};

struct ErverbSpec {
  static constexpr int kFields = 14;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// Read by field number: field 1 is a 50 % mix, field 4 a spread of -12, field 11 an LF damping of
// 0.1 and field 12 a pre-delay of 50 ms. No parameter row refers to field 0 or 13.
const FxScalar ErverbSpec::kInitial[kFields] = {{0.1f}, {50.0f}, {.i = 0}, {0.5f}, {-12.0f}, {50.0f}, {0.5f},
                                                {0.5f}, {0.8f},  {0.7f},  {.i = 1}, {0.1f}, {50.0f}, {0.0f}};
const fx::EffectSpec ErverbSpec::kSpec = {
    u"Early Reflections Reverb",
    {0xE6, 0x49, 0x32, 0xF6, 0xE8, 0x46, 0x60, 0x4D, 0xBF, 0xA2, 0x14, 0x2E, 0xD9, 0xDA, 0x7A, 0xF0},
    1,
    0,
    kParamCount,
    kParams,
    2,
    kEnums,
    3,
    kQuickNames,
    true};

using ErverbDescriptor = fx::Descriptor<ErverbSpec>;

// Only the first count entries are used. The weights are relative, since Build scales them to a
// sum of 1.
struct Profile {
  int count;
  float times[16];  // ms
  float weights[16];
};

// Must stay in the order of kProfileNames, as the mode indexes both. The longest time, 747 ms,
// plus the largest pre-delay of 200 ms gives 947 ms, just inside the 950 ms ring; a longer tap
// would be cut to the ring's end.
const Profile kProfiles[10] = {
    {12, {50, 76, 136, 151, 207, 361, 371, 443, 503, 599, 637, 667}, {8, 5, 8, 6, 9, 8, 12, 8, 10, 8, 11, 7}},
    {16,
     {199, 271, 311, 331, 389, 411, 461, 499, 523, 577, 591, 641, 678, 699, 713, 747},
     {15, 9, 13, 7, 10, 7, 9, 8, 5, 7, 4, 6, 7, 3, 6, 4}},
    {16,
     {39, 89, 111, 187, 289, 311, 361, 412, 454, 472, 561, 565, 618, 691, 723, 741},
     {7, 11, 11, 13, 10, 9, 8, 13, 10, 7, 9, 6, 9, 10, 8, 7}},
    {8, {160, 199, 257, 311, 339, 391, 487, 531}, {7, 4, 6, 3, 9, 5, 8, 5}},
    {8, {150, 280, 390, 480, 550, 600, 630, 640}, {4, 5, 6, 7, 8, 9, 10, 11}},
    {8, {100, 110, 180, 190, 320, 330, 520, 530}, {12, 13, 14, 15, 16, 17, 18, 19}},
    {6, {100, 200, 300, 400, 500, 600}, {1, 1, 1, 1, 1, 1}},
    {12, {50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {12,
     {50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600},
     {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {7, {100, 200, 300, 400, 500, 600, 700}, {1, 2, 3, 4, 3, 2, 1}},
};

// The tapped delay of one side: a ring read at up to 32 taps.
class EarlyReflectionTaps {
 public:
  static constexpr int kMaxTaps = 32;

  // maxTap_ copies length_, which works because length_ is declared before it. The ring starts
  // zeroed; if it cannot be allocated it stays null, no taps are built and Ok() is false.
  explicit EarlyReflectionTaps(int32_t rate)
      : length_(static_cast<int32_t>(static_cast<double>(rate) * 0.95)), maxTap_(length_), sampleRate_(rate) {
    if (length_ > 0) ring_ = new (std::nothrow) float[static_cast<size_t>(length_)]();
    if (ring_) Build(0);
  }
  ~EarlyReflectionTaps() { delete[] ring_; }
  // The object owns ring_ through a raw pointer, so a copy would delete the same memory twice.
  EarlyReflectionTaps(const EarlyReflectionTaps&) = delete;
  EarlyReflectionTaps& operator=(const EarlyReflectionTaps&) = delete;

  bool Ok() const { return ring_ != nullptr; }

  // Recomputes all taps from the pattern, spread and pre-delay, so each setter can simply call it.
  // The ring is left alone: after a change the new taps read the audio already stored.
  void Build(int32_t p) {
    pattern_ = fx::ClampInt(p, 0, 10);
    const Profile& profile = kProfiles[pattern_ == 10 ? 0 : pattern_];
    tapCount_ = 0;
    for (int i = 0; i < profile.count && tapCount_ < kMaxTaps; ++i) {
      // The spread scales the profile's times but not the pre-delay, which shifts all taps
      // equally. A 50 ms tap with spread 0.44 and a 50 ms pre-delay lands at 72 ms, or frame 3456
      // at 48000 Hz.
      const double frames = (profile.times[i] * static_cast<double>(spread_) / 1000 + preDelay_) * sampleRate_;
      int32_t d = fx::RoundAway(fx::ClampD(frames, 0, maxTap_));
      // The clamp above still lets length_ itself through. A delay has to stay below it, because
      // Step wraps a read position only once.
      if (d >= length_) d = length_ - 1;
      delays_[tapCount_] = d;
      gains_[tapCount_] = profile.weights[i];
      ++tapCount_;
    }
    // With the weights summing to 1, profiles of 6 and 16 taps pass a steady signal at the same
    // level. The first profile's weights total 100, so its leading 8 becomes 0.08.
    float sum = 0;
    for (int i = 0; i < tapCount_; ++i) sum += gains_[i];
    if (sum != 0)
      for (int i = 0; i < tapCount_; ++i) gains_[i] *= 1 / sum;
  }

  void SetPreDelay(float seconds) {
    preDelay_ = fx::Clamp(seconds, 0, 0.2f);
    Build(pattern_);
  }

  void SetSpread(float spread) {
    spread_ = spread;
    Build(pattern_);
  }

  float Step(float x) {
    // Writing moves downwards, so a sample n frames old sits n places above write_, and a delay of
    // 0 reads the input just stored.
    if (--write_ < 0) write_ = length_ - 1;
    ring_[write_] = x;
    float sum = 0;
    for (int i = 0; i < tapCount_; ++i) {
      int32_t at = write_ + delays_[i];
      // In a ring of 100 with write_ at 98, a delay of 5 gives 103 and wraps to 3.
      if (at >= length_) at -= length_;
      sum += ring_[at] * gains_[i];
    }
    return sum;
  }

  // write_ and the taps keep their values; in a ring of zeros the position makes no difference.
  void Clear() {
    for (int32_t i = 0; i < length_; ++i) ring_[i] = 0;
  }

 private:
  float* ring_ = nullptr;
  int32_t length_;
  int32_t write_ = 0;
  int32_t maxTap_;
  int32_t delays_[kMaxTaps] = {};
  float gains_[kMaxTaps] = {};
  int32_t tapCount_ = 0;
  int32_t sampleRate_;
  int32_t pattern_ = 0;
  float preDelay_ = 0;
  float spread_ = 1.0f;
};

// The taps, the input filters and the tail run in that order on each frame. The filtered
// reflections are used twice, as the tail's input and as the audible early part, so input damping
// colors both.
class ErverbProcessor final : public fx::Processor<ErverbDescriptor> {
 public:
  ErverbProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block), erL_(rate), erR_(rate), tail_(rate, 0.000417f) {
    const float fs = static_cast<float>(rate);
    inputHf_.Init(fs, 1);
    inputLf_.Init(fs, 0);
    controls_.Init(host_, rate);
    // The tail is touched only once all three buffers are known to exist.
    if (Ready()) tail_.SetReflections(0);
  }

  bool Ready() const { return erL_.Ok() && erR_.Ok() && tail_.Ok(); }

  void Process(float* frames) override {
    controls_.Poll(tail_);
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      controls_.StepMix();
      // The inputs are copied first because the output overwrites the same frame, and the dry
      // share still needs them.
      const float inL = frame[0];
      const float inR = frame[1];
      const float eL = erL_.Step(inL * erInputGain_);
      const float eR = erR_.Step(inR * erInputGain_);
      // One noise value goes to both sides, after the taps, so it enters neither the rings nor the
      // dry signal.
      const float n = noise_.Next();
      const float hL = inputHf_.left.Step(eL + n);
      const float hR = inputHf_.right.Step(eR + n);
      // Subtracting the low-passed signal leaves the highs: this pair acts as a high-pass, with LF
      // damping setting its cutoff.
      const float xL = hL - inputLf_.left.Step(hL);
      const float xR = hR - inputLf_.right.Step(hR);
      float yL, yR;
      tail_.Step(xL, xR, yL, yR);
      frame[0] = (yL * tailLevel_ + xL * erLevel_) * controls_.wetGain + inL * controls_.dryGain;
      frame[1] = (yR * tailLevel_ + xR * erLevel_) * controls_.wetGain + inR * controls_.dryGain;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        controls_.SetMixPercent(v);
        break;
      case kPreDelay:
        erL_.SetPreDelay(v / 1000);
        erR_.SetPreDelay(v / 1000);
        break;
      case kErMode:
        erL_.Build(desc->Int(index));
        erR_.Build(desc->Int(index));
        break;
      case kErRoomSize:
      // Either parameter changes both sides, so both are read afresh whichever index arrived. A
      // negative spread shortens the left times, a positive one the right: -12 with a room size of
      // 0.5 gives 0.44 left and 0.5 right. At room size 0 the taps of a side coincide at the
      // pre-delay.
      case kErSpread: {
        const float a = fx::Clamp(desc->Float(kErSpread), -50, 50);
        const float room = desc->Float(kErRoomSize);
        erL_.SetSpread(fx::Clamp((a < 0 ? (a + 100) / 100 : 1) * room, 0, 1));
        erR_.SetSpread(fx::Clamp((a > 0 ? (100 - a) / 100 : 1) * room, 0, 1));
        break;
      }
      // The curves meet above one half so that the middle does not sag: a balance of 50 gives 0.75
      // to both parts, 0 the reflections alone and 100 the tail alone.
      case kBalance: {
        const float a = fx::Clamp(v, 0, 100) / 100;
        balance_ = a;
        erLevel_ = 1 - a * a;
        tailLevel_ = (2 - a) * a;
        break;
      }
      // The input filter and the tail's own damping take the same cutoff, so both must be updated
      // together.
      case kHfDamping: {
        const float fc = fx::ReverbControls::HfCutoff(v);
        inputHf_.SetCutoff(fc);
        tail_.SetHfDamping(fc);
        break;
      }
      case kLfDamping: {
        const float fc = fx::ReverbControls::LfCutoff(v);
        inputLf_.SetCutoff(fc);
        tail_.SetLfDamping(fc);
        erInputGain_ = 2.0f;
        break;
      }
      case kTailDecay:
        // Decay and diffusion go through controls_, which also gets the tail in Poll at the start
        // of each block; setting them on tail_ directly would bypass it.
        controls_.SetDecay(tail_, v);
        break;
      case kTailDiffusion:
        controls_.SetDiffusion(tail_, v);
        break;
      case kTailRoomSize:
        tail_.SetRoomSize(v);
        break;
      case kStereoMode:
        tail_.SetStereoMode(desc->Int(index));
        break;
      default:
        break;
    }
  }

  // Clears each stage that holds audio, from the rings to the tail, so that no stage can pass old
  // sound on to the next. Levels and tap positions are kept.
  void Reset() override {
    erL_.Clear();
    erR_.Clear();
    inputHf_.Clear();
    inputLf_.Clear();
    tail_.Clear();
  }

 private:
  EarlyReflectionTaps erL_, erR_;
  fx::OnePolePair inputHf_, inputLf_;
  float erInputGain_ = 2.0f;
  fx::NoiseGuard noise_;
  fx::TailNetwork tail_;
  // These levels match a balance of 0: reflections alone until the parameter arrives.
  float balance_ = 0, erLevel_ = 1, tailLevel_ = 0;
  fx::ReverbControls controls_;
};

}  // namespace

FX_EXPORT_FACTORIES(ErverbDescriptor, ErverbProcessor)
