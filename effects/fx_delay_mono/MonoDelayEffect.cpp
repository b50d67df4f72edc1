// "Delay (mono)": both inputs summed into one delay line of up to 2 seconds,
// fed back through a high-frequency damping filter; the damped echo is
// panned into the stereo output and mixed with the dry input.
#include "effects/framework/DelayRouting.h"
#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/WetDryMix.h"

namespace {

using fx::ParamSpec;

// The enumerators are both the row numbers of kParams and the indexes that ParamChanged receives,
// so a new parameter needs the same place in both lists.
enum MonoDelayParam { kMix, kDelayTime, kFeedback, kHfDamping, kPan, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Delay Time", u"msec", kContinuous, 0, 1999, 1, 250, u"Adjusts the length of the echoes", 2},
    {u"Feedback", u"%", kContinuous, 0, 99.9f, 1, 0, u"Controls the amount of recirculation in the effect", 3},
    {u"HF Damping", u"", kContinuous, 0, 1, 0.01f, 1, u"Adjusts the high frequency content of repeating echoes", 4},
    {u"Pan", u"%", kContinuous, -100, 100, 1, 0, u"Adjusts the stereo position of the delay signal", 5},
};

// The positions count: the constructor binds feedback_ to index 1 and panParam_ to index 2, where
// Feedback and Pan stand here.
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Feedback", u"Pan"};

struct MonoDelaySpec {
  static constexpr int kFields = 6;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

const FxScalar MonoDelaySpec::kInitial[kFields] = {{1.0f}, {20.0f}, {250.0f}, {0.0f}, {1.0f}, {0.0f}};
const fx::EffectSpec MonoDelaySpec::kSpec = {
    u"Delay (mono)",
    {0x73, 0x95, 0xae, 0x8c, 0xbf, 0xf0, 0x48, 0x45, 0xaf, 0x17, 0x4a, 0xa1, 0x47, 0x53, 0x20, 0x07},
    1,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    3,
    kQuickNames,
    false};

using MonoDelayDescriptor = fx::Descriptor<MonoDelaySpec>;

class MonoDelayProcessor final : public fx::Processor<MonoDelayDescriptor> {
 public:
  MonoDelayProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block),
        line_(static_cast<int32_t>(fx::ClampD(rate * 2.0 + 1.5, 0, 1e8))) {
    damping_.sampleRate = static_cast<float>(rate);
    mix_.Init(host_, rate);
    // The range ends at 0.999, the parameter's 99.9 %, so the echo fed back is scaled by less than
    // 1 on each pass.
    feedback_.Init(host_, 1, 1, 0, 0.999f);
    panParam_.Init(host_, 2, 2, -1, 1);
  }

  bool Ready() const { return line_.Ok(); }

  // Controls are polled once per block, so fb is constant within it, while the line and the
  // damping advance once per frame.
  void Process(float* frames) override {
    mix_.Poll();
    feedback_.Poll();
    if (panParam_.Poll()) pan_.Set(panParam_.output);
    const float fb = feedback_.output;
    mix_.Run(frames, blockFrames, guard_, [&](float& l, float& r, float& wetL, float& wetR) {
      // Halving the sum keeps two equal inputs of 0.4 at 0.4. e_ still holds the previous frame's
      // damped echo here, so this line has to run before e_ is updated.
      const float y = line_.Step((l + r) * 0.5f + fb * e_);
      // The filter sits inside the loop and ahead of the output: the first echo is damped once,
      // the second twice, and so on.
      e_ = damping_.a * y + damping_.oneMinusA * e_;
      wetL = e_ * pan_.left;
      wetR = e_ * pan_.right;
    });
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      // The value is in milliseconds: 33 ms at 44100 Hz is 1455.3 frames and gives a delay of
      // 1455. The clamp stays below the 2 seconds the line was sized for.
      case kDelayTime: {
        // Rounded to the nearest whole frame.
        seconds_ = fx::Clamp(v, 0, 1999) / 1000;
        line_.SetDelay(static_cast<float>(static_cast<int32_t>(static_cast<float>(sampleRate) * seconds_ + 0.5f)));
        break;
      }
      case kFeedback:
        feedback_.SetBase(v / 100);
        break;
      case kHfDamping:
        damping_.SetCutoff(fx::EchoDampingCutoff(v));
        break;
      case kPan:
        // SetBase returns the value to use now, so the pan gains follow at once and do not wait
        // for a Poll that reports a change.
        pan_.Set(panParam_.SetBase(v / 100));
        break;
      default:
        break;
    }
  }

  // Both stores of the loop must go: a leftover e_ would feed an old echo back into the cleared
  // line.
  void Reset() override {
    line_.Clear();
    e_ = 0;
  }

 private:
  float seconds_ = 0;
  fx::AlternatingOffset guard_;
  fx::WetDryMix mix_;
  fx::PanLaw pan_;
  fx::DelayLine line_;
  fx::OnePoleDamping damping_;
  float e_ = 0;
  fx::ClampedModValue feedback_, panParam_;
};

}  // namespace

FX_EXPORT_FACTORIES(MonoDelayDescriptor, MonoDelayProcessor)
