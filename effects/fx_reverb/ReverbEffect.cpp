// "Reverb": the shared reverb tail fed straight from the input, its lines
// serving as the pre-delay and its allpass taps blended in as early
// reflections.
#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/ReverbControls.h"

namespace {

using fx::ParamSpec;

// This is the row order of kParams, not the order of the stored fields: HF damping is row 6 but
// field 4, and room size is row 3 but field 5.
enum ReverbParam {
  kMix,
  kDecay,
  kDiffusion,
  kRoomSize,
  kEarlyReflections,
  kPreDelay,
  kHfDamping,
  kLfDamping,
  kStereoMode,
  kParamCount
};

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Decay", u"", kContinuous, 0, 0.95f, 0.01f, 0, u"Adjusts the decay time of the reverb tail", 2},
    {u"Diffusion", u"", kContinuous, 0.15f, 0.85f, 0.01f, 0.72f,
     u"Controls the diffuse characteristics of the reverb", 3},
    {u"Room Size", u"", kContinuous, 0.2f, 1, 0.01f, 1, u"Adjusts the spacing (density) of the reflections", 5},
    {u"Early Reflections", u"%", kContinuous, 0, 100, 1, 0,
     u"Blends the output of early reflections with the diffuse tail", 6},
    {u"Pre-Delay", u"msec", kContinuous, 1, 200, 1, 20, u"Adjusts the delay until the onset of reverberant sound",
     7},
    {u"HF Damping", u"", kContinuous, 0, 1, 0.01f, 1, u"Tailors the high frequency content of the reverb", 4},
    {u"LF Damping", u"", kContinuous, 0, 1, 0.01f, 1, u"Tailors the low frequency content of the reverb", 9},
    {u"Stereo Mode", u"", kFxKindList, 0, 2, 1, 0,
     u"Controls the interaction of the left and right sides of the stereo reverb", 8},
};

const char16_t* const kStereoModes[] = {u"Independent", u"Figure Eight", u"Matrix"};
// The entry count must stay one more than the maximum of 2 in the Stereo Mode row, and the names
// must keep the order of the values passed to SetStereoMode.
const fx::EnumSpec kEnums[] = {{kStereoMode, 3, kStereoModes}};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Decay", u"Diffusion"};

struct ReverbSpec {
  static constexpr int kFields = 10;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// Found through the last number of each kParams row: 36 percent mix in element 1, 80 ms pre-delay
// in element 7. Stereo mode in element 8 is a list entry, so it is set through the integer member.
const FxScalar ReverbSpec::kInitial[kFields] = {{0.1f}, {36.0f}, {0.58f}, {0.55f}, {0.4f},
                                                {0.4f}, {55.0f}, {80.0f}, {.i = 1}, {0.0f}};
const fx::EffectSpec ReverbSpec::kSpec = {
    u"Reverb",
    {0x3C, 0x19, 0xC2, 0x5C, 0xB5, 0x56, 0x85, 0x46, 0x84, 0xCB, 0x67, 0x2C, 0x78, 0xE0, 0xB6, 0x8B},
    1,
    0,
    kParamCount,
    kParams,
    1,
    kEnums,
    3,
    kQuickNames,
    true};

using ReverbDescriptor = fx::Descriptor<ReverbSpec>;

class ReverbProcessor final : public fx::Processor<ReverbDescriptor> {
 public:
  // The 0.201 lies just above 0.2, the largest value SetPreDelay gets from the 200 ms parameter
  // limit. Raising that limit calls for raising this too.
  ReverbProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block), tail_(rate, 0.201f) {
    controls_.Init(host_, rate);
  }

  bool Ready() const { return tail_.Ok(); }

  void Process(float* frames) override {
    // Takes tail_ because decay and diffusion, two of the three quick parameters, act on the tail
    // itself. It runs once per block, before the first frame is computed.
    controls_.Poll(tail_);
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      // Moves the mix on by one frame, so it must come before wetGain and dryGain are read below.
      controls_.StepMix();
      const float n = noise_.Next();
      // The same noise value goes to both channels, and it reaches the output through the dry path
      // as well as the tail.
      const float xL = frame[0] + n;
      const float xR = frame[1] + n;
      float yL, yR;
      // yL and yR are uninitialised until this call fills them in.
      tail_.Step(xL, xR, yL, yR);
      frame[0] = yL * controls_.wetGain + xL * controls_.dryGain;
      frame[1] = yR * controls_.wetGain + xR * controls_.dryGain;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        controls_.SetMixPercent(v);
        break;
      case kDecay:
        // Decay and diffusion go through controls_, which also serves their quick parameters;
        // settings without one go straight to tail_.
        controls_.SetDecay(tail_, v);
        break;
      case kDiffusion:
        controls_.SetDiffusion(tail_, v);
        break;
      case kRoomSize:
        tail_.SetRoomSize(v);
        break;
      case kEarlyReflections:
        // Percent to a fraction: 55 becomes 0.55.
        tail_.SetReflections(fx::Clamp(v, 0, 100) / 100);
        break;
      case kPreDelay:
        // Milliseconds to seconds: 80 becomes 0.08.
        tail_.SetPreDelay(v * 0.001f);
        break;
      case kHfDamping:
        // Both damping settings are knob positions from 0 to 1, turned into cutoffs before the
        // tail sees them.
        tail_.SetHfDamping(fx::ReverbControls::HfCutoff(v));
        break;
      case kLfDamping:
        tail_.SetLfDamping(fx::ReverbControls::LfCutoff(v));
        break;
      case kStereoMode:
        tail_.SetStereoMode(desc->Int(index));
        break;
      default:
        break;
    }
  }

  // Clears the tail only; the mix gains and the noise source carry on from where they are.
  void Reset() override { tail_.Clear(); }

 private:
  fx::NoiseGuard noise_;
  fx::TailNetwork tail_;
  fx::ReverbControls controls_;
};

}  // namespace

FX_EXPORT_FACTORIES(ReverbDescriptor, ReverbProcessor)
