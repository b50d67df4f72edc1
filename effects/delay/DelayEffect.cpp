// "Delay": a delay line of up to 2 seconds per side, fed back through a
// high-frequency damping filter, with four routings of the inputs and the
// feedback between the two lines.
#include "effects/framework/DelayRouting.h"
#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/WetDryMix.h"

namespace {

using fx::ParamSpec;

// Each frame goes through RouteDelays, which sends the inputs and the fed-back echoes into the two
// lines; a line's output is damped before it is heard or fed back. ParamChanged turns settings
// into delays, routing, damping, mix and feedback, and Process polls mix and feedback once per
// block before its frames run. The damped echoes carry over from frame to frame, so Reset clears
// them together with the lines.
enum DelayParam { kMix, kLeftDelay, kRightDelay, kMode, kFeedback, kHfDamping, kParamCount };
static_assert(kMode == fx::kDelayModeParam);

constexpr int32_t kContinuous = kFxKindContinuous;
// Rows stand in DelayParam order. The last number is the parameter's position in kInitial, one
// above its enum value because a float that is no parameter comes first there: kFeedback is 4 and
// its value is kInitial[5].
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Left Delay", u"msec", kContinuous, 0, 2000, 1, 250, u"Adjusts the length of the left side echoes", 2},
    {u"Right Delay", u"msec", kContinuous, 0, 2000, 1, 250, u"Adjusts the length of the right side echoes", 3},
    {u"Mode", u"", kFxKindList, 0, 3, 1, 0, u"Selects the topology of the inputs and feedback", 4},
    {u"Feedback", u"%", kContinuous, 0, 99.9f, 1, 0, u"Controls the amount of recirculation in the effect", 5},
    {u"HF Damping", u"", kContinuous, 0, 1, 0.01f, 1, u"Adjusts the high frequency content of repeating echoes", 6},
};

const fx::EnumSpec kEnums[] = {{kMode, 4, fx::kDelayModeNames}};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Feedback"};

struct DelaySpec {
  static constexpr int kFields = 7;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

const FxScalar DelaySpec::kInitial[kFields] = {{1.0f}, {25.0f}, {250.0f}, {250.0f}, {.i = 0}, {0.0f}, {1.0f}};
const fx::EffectSpec DelaySpec::kSpec = {
    u"Delay",
    {0x9d, 0x3a, 0x20, 0x03, 0x22, 0xf1, 0xe5, 0x42, 0xae, 0xba, 0xb0, 0x60, 0xe0, 0x8b, 0xc0, 0x0c},
    1,
    0,
    kParamCount,
    kParams,
    1,
    kEnums,
    2,
    kQuickNames,
    true};

using DelayDescriptor = fx::Descriptor<DelaySpec>;

// Two seconds of delay and 5 ms to spare.
constexpr double kLineSeconds = 2.005;

class DelayProcessor final : public fx::Processor<DelayDescriptor> {
 public:
  DelayProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block),
        left_(LineLength(rate)),
        right_(LineLength(rate)) {
    // SetCutoff derives its coefficient from this rate, so the rate has to be in place before the
    // first damping change.
    dampL_.sampleRate = dampR_.sampleRate = static_cast<float>(rate);
    mix_.Init(host_, rate);
    // Source 1 matches Feedback's position in kQuickNames. Base plus source is held to 0..1: a
    // base of 0.5 and a source of 0.7 give 1, not 1.2.
    feedback_.Init(host_, 1, 1, 0, 1);
  }

  bool Ready() const { return left_.Ok() && right_.Ok(); }

  void Process(float* frames) override {
    mix_.Poll();
    feedback_.Poll();
    const float fb = feedback_.output;
    mix_.Run(frames, blockFrames, guard_, [&](float& l, float& r, float& wetL, float& wetR) {
      // RouteDelays assigns eL_ and eR_ only after the step returns, so Damp still reads that
      // side's previous echo as its filter state.
      fx::RouteDelays(
          mode_, l, r, fb, eL_, eR_, [this](float x) { return Damp(dampL_, eL_, left_.Step(x)); },
          [this](float x) { return Damp(dampR_, eR_, right_.Step(x)); });
      wetL = eL_;
      wetR = eR_;
    });
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      case kLeftDelay:
        left_.SetDelay(Frames(v));
        break;
      case kRightDelay:
        right_.SetDelay(Frames(v));
        break;
      case kMode:
        // Only the routing changes here: echoes already in the lines play on under the new mode.
        mode_ = fx::ClampInt(desc->Int(index), 0, 3);
        break;
      case kFeedback:
        feedback_.SetBase(v / 100);
        break;
      case kHfDamping:
        dampL_.SetCutoff(fx::EchoDampingCutoff(v));
        dampR_.SetCutoff(fx::EchoDampingCutoff(v));
        break;
      default:
        break;
    }
  }

  void Reset() override {
    left_.Clear();
    right_.Clear();
    eL_ = eR_ = 0;
  }

 private:
  // Milliseconds to whole frames, truncated. A stored setting may hold any
  // bits: it is brought within the line (NaN to 0) before it becomes an integer.
  float Frames(float ms) const {
    // Both lines have the same length, so the left limit serves the right side too. At 44100 Hz, 1
    // ms is 44.1 frames and becomes 44; 0 ms gives 0, which SetDelay raises to 2.
    const double frames = fx::ClampD(static_cast<double>(sampleRate) * ms / 1000, 0, left_.maxDelay);
    return static_cast<float>(static_cast<int32_t>(frames));
  }

  // At 44100 Hz this gives 88420 frames, enough for the 88200 of the longest setting.
  static int32_t LineLength(int rate) { return static_cast<int32_t>(fx::ClampD(rate * kLineSeconds, 0, 1e8)); }

  // The damped echo of one side, which the damping keeps as its state.
  static float Damp(const fx::OnePoleDamping& d, float previous, float y) { return d.a * y + d.oneMinusA * previous; }

  fx::WetDryMix mix_;
  fx::AlternatingOffset guard_;
  fx::DelayLine left_, right_;
  fx::OnePoleDamping dampL_, dampR_;
  float eL_ = 0, eR_ = 0;
  int32_t mode_ = 0;
  fx::ClampedModValue feedback_;
};

}  // namespace

FX_EXPORT_FACTORIES(DelayDescriptor, DelayProcessor)
