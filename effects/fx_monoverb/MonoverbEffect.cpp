// "Reverb Lite (mono)": the summed input and the recirculated output enter
// a pre-delay; three allpass lines, scaled by the room size and slowly swept
// by triangle LFOs, diffuse it; a one-pole damping filter follows, whose
// output is fed back and panned into the mix.
#include <cstdint>

#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/FxMixEnvelope.h"
#include "effects/framework/ReverbControls.h"

namespace {

using fx::ParamSpec;

// The order is that of the rows in kParams and of the cases in ParamChanged; kParamCount must stay
// last because it sizes the table.
enum MonoverbParam { kMix, kPreDelay, kDecay, kDiffusion, kRoomSize, kHfDamping, kPan, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Pre Delay", u"msec", kContinuous, 10, 200, 1, 0, u"Adjusts the delay until the onset of reverberant sound", 2},
    {u"Decay", u"", kContinuous, 0, 0.95f, 0.01f, 0, u"Adjusts the decay time of the reverb tail", 3},
    {u"Diffusion", u"", kContinuous, 0.15f, 0.8f, 0.01f, 0.72f, u"Controls the diffuse characteristics of the reverb",
     4},
    {u"Room Size", u"", kContinuous, 0.2f, 1, 0.01f, 1, u"Adjusts the spacing (density) of the reflections", 5},
    {u"HF Damping", u"", kContinuous, 0, 1, 0.1f, 1, u"Tailors the high frequency content of the reverb", 6},
    {u"Pan", u"%", kContinuous, -100, 100, 1, 0, u"Controls the stereo position of the reverb signal", 7},
};

// No parameter is a list, yet the descriptor answers the list questions:
// 0 entries and an empty name for every index.
const fx::EnumSpec kNoLists[] = {{-1, 0, nullptr}};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Decay", u"Pan"};

struct MonoverbSpec {
  static constexpr int kFields = 8;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// Indexed by the last number of each kParams row, so element 1 is the mix of 25 percent and
// element 7 the centred pan. Element 0 belongs to no parameter.
const FxScalar MonoverbSpec::kInitial[kFields] = {{1.0f}, {25.0f}, {80.0f}, {0.3f},
                                                  {0.7f}, {0.42f}, {1.0f},  {0.0f}};
const fx::EffectSpec MonoverbSpec::kSpec = {
    u"Reverb Lite (mono)",
    {0xf3, 0x6d, 0x64, 0x21, 0x61, 0x63, 0x38, 0x4d, 0x81, 0x22, 0x9d, 0x30, 0x93, 0xea, 0x46, 0xc2},
    1,
    0,
    kParamCount,
    kParams,
    1,
    kNoLists,
    3,
    kQuickNames,
    true};

using MonoverbDescriptor = fx::Descriptor<MonoverbSpec>;

constexpr int kLines = 3;
constexpr int32_t kLengths48k[kLines] = {2000, 3220, 4660};
// In cycles per second. The rates differ, so the three sweeps drift against each other instead of
// moving together.
constexpr double kLfoRates[kLines] = {0.3, 0.7, 1.1};
constexpr float kLfoDepth = 10;  // frames

int32_t ScaledLength(int32_t rate, int i) { return fx::TailNetwork::ScaledLength(rate, kLengths48k[i]); }

// Gives chain_ an array of lengths inside the constructor's initialiser list. The temporary dies
// when that initialiser ends, so the pointer to v is good only during the call.
struct ScaledLengths {
  int32_t v[kLines];
  explicit ScaledLengths(int32_t rate) {
    for (int i = 0; i < kLines; ++i) v[i] = ScaledLength(rate, i);
  }
};

class MonoverbProcessor final : public fx::Processor<MonoverbDescriptor> {
 public:
  // The pre-delay line gets 0.205 seconds, a little more than the parameter's 200 ms maximum: 9840
  // frames at 48000 Hz where 9600 are needed.
  MonoverbProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block),
        preDelay_(static_cast<int32_t>(fx::ClampD(rate * 0.205, 0, 1e8))),
        chain_(kLines, ScaledLengths(rate).v) {
    damping_.sampleRate = static_cast<float>(rate);
    mix_.Init(host_, rate);
    decay_.Init(host_, 1, 1, 0, 0.95f);
    pan_.Init(host_, 2, 2, -1, 1);
    // The LFOs step once per block, so each step covers a whole block.
    for (int i = 0; i < kLines; ++i) {
      // The phase uses all 32 bits for one cycle. At 48000 Hz with 256-frame blocks the 0.7 Hz
      // line gives 179.2 / 48000 of a cycle per block, about 16 million counts. The 0.46 bound
      // keeps the result below 2^31, so the conversion to int32_t fits.
      const double a = fx::ClampD(kLfoRates[i] * block, 0, 0.46 * rate);
      lfoIncrement_[i] = rate > 0 ? static_cast<int32_t>(a / rate * 4294967296.0) : 0;
    }
  }

  bool Ready() const { return preDelay_.Ok() && chain_.Ok(); }

  void Process(float* frames) override {
    mix_.Poll();
    // The minus sign feeds the tail back inverted; ParamChanged must use the same sign, or the
    // loop would flip polarity between a knob move and a quick parameter change.
    if (decay_.Poll()) feedback_ = -decay_.output;
    if (pan_.Poll()) panLaw_.Set(pan_.output);
    for (int i = 0; i < kLines; ++i) {
      // Added as unsigned because the phase is meant to wrap at the end of a cycle, and signed
      // overflow would be undefined.
      lfoPhase_[i] = static_cast<int32_t>(static_cast<uint32_t>(lfoPhase_[i]) + static_cast<uint32_t>(lfoIncrement_[i]));
      // Scaling maps the phase to -2 up to 2, the absolute value folds it to 0 up to 2, and
      // subtracting 1 leaves a triangle from -1 to 1. Phase 0 gives -1, and 2^30 gives 0.
      lfo_[i] = std::fabs(static_cast<float>(lfoPhase_[i]) * 9.3132257e-10f) - 1;  // 2^-30
      // Room size takes effect here, at the next block. A line of 2000 frames at room size 0.42
      // swings between 830 and 850 frames.
      chain_.sections[i]->SetDelay(static_cast<float>(ScaledLength(sampleRate, i)) * roomSize_ + kLfoDepth * lfo_[i]);
    }
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      mix_.StepPower();
      const float n = noise_.Next();
      const float l = frame[0] + n;
      const float r = frame[1] + n;
      // fedBack_ still holds the previous frame's damped output at this point; it is replaced
      // further down, which closes the loop one frame late.
      const float p = preDelay_.Step((l + r) * 0.5f + feedback_ * fedBack_);
      float s = Diffuse(p);
      s = damping_.a * s + damping_.oneMinusA * dampingState_;
      dampingState_ = s;
      // Taken after the damping filter, so the tail is filtered again on every trip round the
      // loop.
      fedBack_ = s;
      // The frame is overwritten in place; l and r were copied beforehand, so the dry part does
      // not depend on the order of these two writes.
      frame[0] = s * panLaw_.left * mix_.wet + l * mix_.dry;
      frame[1] = s * panLaw_.right * mix_.wet + r * mix_.dry;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      case kPreDelay: {
        // Whole frames, bounded before the conversion whatever the stored value.
        const double frames = fx::ClampD(static_cast<double>(sampleRate) * v / 1000, 0, preDelay_.maxDelay);
        // 80 ms at 48000 Hz gives 3840 frames; 25.5 ms at 44100 Hz gives 1124.55, cut to 1124.
        preDelay_.SetDelay(static_cast<float>(static_cast<int32_t>(frames)));
        break;
      }
      case kDecay:
        feedback_ = -decay_.SetBase(v);
        break;
      case kDiffusion:
        // The coefficient is handed over negated, so a diffusion of 0.7 becomes -0.7; Diffuse
        // works with that sign.
        chain_.SetCoefficient(fx::Clamp(-fx::Clamp(v, 0.15f, 0.8f), -1, 1));
        break;
      case kRoomSize:
        roomSize_ = fx::Clamp(v, 0, 1);
        break;
      case kHfDamping:
        damping_.SetCutoff(fx::ReverbControls::HfCutoff(v));
        break;
      case kPan:
        // The percentage is brought to -1 up to 1, the range pan_ was given in the constructor.
        panLaw_.Set(pan_.SetBase(v / 100));
        break;
      default:
        break;
    }
  }

  void Reset() override {
    preDelay_.Clear();
    chain_.Clear();
    dampingState_ = 0;
    fedBack_ = 0;
    for (int i = 0; i < kLines; ++i) {
      lfo_[i] = 0;
      // A quarter of the way into the cycle, where the triangle crosses 0, so the phase agrees
      // with the cleared lfo_ value.
      lfoPhase_[i] = kLfoStart;
    }
  }

 private:
  static constexpr int32_t kLfoStart = 1073741824;  // 2^30

  // The allpass lines with interpolated reads, since their swept delays
  // carry fractions of a frame: the line's Tick writes x + g b, which is the
  // allpass's inner sum w.
  float Diffuse(float x) {
    for (int i = 0; i < kLines; ++i) {
      fx::DelayLine& s = *chain_.sections[i];
      const float b = s.Tick(x);
      // The bracket is w, so this is y = b - g w. With g = -0.7, an input of 1 into an empty line
      // gives 0.7 at once; when the stored 1 comes back with no new input, the output is 1 - 0.49
      // = 0.51.
      x = b - s.coefficient * (x + s.coefficient * b);
    }
    chain_.lastOut = x;
    return x;
  }

  fx::WetDryMix mix_;
  fx::PanLaw panLaw_;
  fx::DelayLine preDelay_;
  float feedback_ = 0, fedBack_ = 0, roomSize_ = 0;
  fx::AllpassChain chain_;
  fx::NoiseGuard noise_;
  fx::OnePoleDamping damping_;
  float dampingState_ = 0;
  float lfo_[kLines] = {};
  int32_t lfoPhase_[kLines] = {kLfoStart, kLfoStart, kLfoStart};
  int32_t lfoIncrement_[kLines] = {};
  fx::ClampedModValue decay_, pan_;
};

}  // namespace

FX_EXPORT_FACTORIES(MonoverbDescriptor, MonoverbProcessor)
