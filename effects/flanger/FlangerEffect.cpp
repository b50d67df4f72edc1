// "Flanger": the stereo through-zero flanger swept by a triangle LFO at a
// rate in Hz, with feedback; mix, depth, rate and feedback are the quick
// parameters.
#include "effects/framework/FxBlocks3.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"

namespace {

using fx::FlangerControls;
using fx::ParamSpec;

// Depth and rate are handled here, while the other parameters and the audio itself go through the
// shared FlangerControls. Both values combine a base from the settings with a host source, and the
// core is given the combined result whenever either part changes. Process polls every source
// before running the block, so a block uses one depth and one rate throughout.
enum FlangerParam { kDepth = 2, kRate = 3, kParamCount = 6 };

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 50, u"Adjusts the wet/dry mix", 1},
    {u"Initial Delay", u"ms", kContinuous, 0, 4, 0.05f, 1.1f, u"Adjusts the initial delay time of the effect signal",
     2},
    {u"Depth", u"%", kContinuous, 0, 100, 1, 50, u"Controls the amount of LFO modulation of the delay time", 3},
    {u"Rate", u"Hz", kFxKindRate, 0, 20, 0.01f, 0.4f, u"Adjusts the rate of the modulating LFO", 4},
    {u"Feedback", u"%", kContinuous, -99, 99, 1, -30, u"Controls the amount of recirculation in the effect", 5},
    {u"Through Zero", u"", kFxKindList, 0, 2, 1, 0, u"Enables the through-zero flanging effect", 6},
};

const fx::EnumSpec kEnums[] = {{FlangerControls::kThroughZero, 3, fx::kThroughZeroNames, fx::ThroughZeroName}};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Depth", u"Rate", u"Feedback"};

struct FlangerSpec {
  static constexpr int kFields = 7;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// Entry 0 is no parameter, so kDepth, which is 2, has its value at index 3.
const FxScalar FlangerSpec::kInitial[kFields] = {{0.1f}, {50.0f}, {1.1f}, {50.0f}, {0.4f}, {-30.0f}, {.i = 0}};
const fx::EffectSpec FlangerSpec::kSpec = {
    u"Flanger",
    {0xd5, 0x38, 0x58, 0x46, 0x71, 0x99, 0x41, 0x41, 0x97, 0xe0, 0x83, 0xb4, 0x9e, 0x10, 0x9c, 0x27},
    1,
    0,
    kParamCount,
    kParams,
    1,
    kEnums,
    4,
    kQuickNames,
    false};

using FlangerDescriptor = fx::Descriptor<FlangerSpec>;

class FlangerProcessor final : public fx::Processor<FlangerDescriptor> {
 public:
  FlangerProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block) : Processor(host_, data_, rate, block) {
    fl_.Init(host_, rate, fx::FlangerCore::kFree);
    depth_.Init(host_, 1, 1, 0, 1);
    // Source 2 is Rate's position in kQuickNames. The source is scaled by 20 to span the range in
    // Hz: a base of 0.4 and a source of 0.1 give 2.4 Hz.
    rate_.Init(host_, 2, 20, 0, 20);
  }

  bool Ready() const { return fl_.core.Ok(); }

  void Process(float* frames) override {
    fl_.mix.Poll();
    // Poll is true only when the source value moved, so the core is not set again for an unchanged
    // depth.
    if (depth_.Poll()) fl_.core.SetDepth(depth_.output);
    if (rate_.Poll()) fl_.core.SetRate(rate_.output);
    fl_.PollFeedback();
    fl_.Run(frames, blockFrames);
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    // A true result means the shared controls took the parameter; depth and rate have to fall
    // through to the lines below.
    if (fl_.Apply(index, v, desc->Int(index))) return;
    // SetBase returns the base plus the last source value, clamped, so a settings change keeps the
    // current modulation: 50 % with a source of 0.3 sets 0.8.
    if (index == kDepth) fl_.core.SetDepth(depth_.SetBase(fx::Clamp(v, 0, 100) / 100));
    if (index == kRate) fl_.core.SetRate(rate_.SetBase(v));
  }

  // Depth and rate keep their bases and last source values, so the settings survive a reset.
  void Reset() override { fl_.core.Clear(); }

 private:
  FlangerControls fl_;
  fx::ClampedModValue depth_, rate_;
};

}  // namespace

FX_EXPORT_FACTORIES(FlangerDescriptor, FlangerProcessor)
