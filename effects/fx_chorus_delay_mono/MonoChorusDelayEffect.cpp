// "Chorus / Delay (mono)": both inputs summed into one delay line of 10 ms
// to 1 s swept by a triangle LFO, with feedback; its output is panned into
// the stereo output, the pan optionally swept by the same LFO, and mixed
// with the dry input. Short delays make a chorus, long ones a moving echo.
#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/WetDryMix.h"

namespace {

using fx::ParamSpec;

// These values index kParams and arrive as the index in ParamChanged, so the enum and the table
// must keep the same order.
enum MonoChorusDelayParam { kMix, kInitialDelay, kDepth, kRate, kFeedback, kPan, kLfoToPan, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
// The last number of each row is the settings field, one above the parameter's index; no row names
// field 0, so it changes only when a whole state is set.
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 50, u"Adjusts the wet/dry mix", 1},
    {u"Initial Delay", u"ms", kContinuous, 10, 1000, 1, 250, u"Adjusts the initial delay time of the effect signal",
     2},
    {u"Modulation Depth", u"%", kContinuous, 0, 100, 1, 12,
     u"Adjusts the amount of LFO modulation of the delay time", 3},
    {u"Modulation Rate", u"Hz", kFxKindRate, 0, 15, 0.1f, 2, u"Adjusts the rate of the modulating LFO", 4},
    {u"Feedback", u"%", kContinuous, -99, 99, 1, 0, u"Controls the amount of recirculation in the effect", 5},
    {u"Pan", u"%", kContinuous, -100, 100, 1, 0, u"Adjusts the stereo position of the delayed signal", 6},
    {u"LFO -> Pan", u"%", kContinuous, 0, 100, 1, 0,
     u"Adjusts the amount of LFO modulation of the pan position of the delayed signal", 7},
};

const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Rate", u"Feedback", u"Pan"};

struct MonoChorusDelaySpec {
  static constexpr int kFields = 8;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// Ordered by field, not by parameter: 50 is the mix in field 1, 20 the feedback in field 5. A new
// descriptor starts from these values; the defaults in kParams are only reported to the host.
const FxScalar MonoChorusDelaySpec::kInitial[kFields] = {{0.1f}, {50.0f}, {250.0f}, {10.0f},
                                                         {1.0f}, {20.0f}, {0.0f},   {0.0f}};
const fx::EffectSpec MonoChorusDelaySpec::kSpec = {
    u"Chorus / Delay (mono)",
    {0x4b, 0xb7, 0xba, 0x73, 0xbe, 0xad, 0xfd, 0x4c, 0x85, 0xd7, 0xa8, 0x2d, 0xf9, 0xf1, 0x81, 0x17},
    1,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    4,
    kQuickNames,
    false};

using MonoChorusDelayDescriptor = fx::Descriptor<MonoChorusDelaySpec>;

// The longest initial delay and the deepest sweep beyond it.
constexpr double kLineSeconds = 1.011;

class MonoChorusDelayProcessor final : public fx::Processor<MonoChorusDelayDescriptor> {
 public:
  // At 48 kHz the line gets 48532 frames, while the longest delay plus the full sweep needs 48000
  // + 480.
  MonoChorusDelayProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block),
        line_(static_cast<int32_t>(fx::ClampD(rate * kLineSeconds + 4, 0, 1e8))) {
    // Starting values until ParamChanged replaces them: 1 Hz, 10 ms and half depth, which at 48
    // kHz is a delay of 480 frames swept by 240 either way.
    increment_ = fx::TriangleIncrement(1, rate);
    initialDelay_ = static_cast<float>(rate) * 10 / 1000;
    depth_ = static_cast<float>(rate) * 0.01f * 50 / 100;
    mix_.Init(host_, rate);
    // The second argument follows the order of kQuickNames, not the parameter indices: the rate is
    // quick parameter 1 but parameter 3.
    rate_.Init(host_, 1, 15, 0, 15);
    feedback_.Init(host_, 2, 1, -0.99f, 0.99f);
    panPosition_.Init(host_, 3, 2, -1, 1);
  }

  bool Ready() const { return line_.Ok(); }

  void Process(float* frames) override {
    mix_.Poll();
    if (rate_.Poll()) increment_ = fx::TriangleIncrement(rate_.output, sampleRate);
    if (feedback_.Poll()) SetFeedback(feedback_.output);
    // With an LFO amount of 0 the frame loop leaves the pan alone, so a moved position is applied
    // here; otherwise UpdatePan picks it up on the next frame.
    if (panPosition_.Poll() && amount_ == 0) pan_.Set(panPosition_.output);
    mix_.Run(frames, blockFrames, guard_, [&](float& l, float& r, float& wetL, float& wetR) {
      // The LFO steps first, so that the delay and the pan of a frame use the same value.
      lfo_ = fx::TriangleStep(phase_, increment_);
      line_.SetDelay(initialDelay_ + lfo_ * depth_);
      // l and r are only read, so the dry pair stays undelayed.
      const float y = line_.Tick((l + r) * 0.5f);
      if (amount_ != 0) UpdatePan();
      wetL = y * pan_.left;
      wetR = y * pan_.right;
    });
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    const float fs = static_cast<float>(sampleRate);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      case kInitialDelay:
        // The clamp keeps the delay within what the line was sized for; NaN gives 10 ms.
        initialDelay_ = fs * fx::Clamp(v, 10, 1000) / 1000;
        break;
      case kDepth:
        depth_ = fs * 0.01f * fx::Clamp(v, 0, 100) / 100;  // 100 % sweeps 10 ms either way
        break;
      case kRate:
        increment_ = fx::TriangleIncrement(rate_.SetBase(v), sampleRate);
        break;
      case kFeedback:
        SetFeedback(feedback_.SetBase(v / 100));
        break;
      case kPan:
        panPosition_.SetBase(v / 100);
        UpdatePan();
        break;
      case kLfoToPan:
        amount_ = fx::Clamp(v, 0, 100) / 100;
        // Also needed when the amount returns to 0: the frame loop then stops updating the pan,
        // which would stay wherever the sweep left it.
        UpdatePan();
        break;
      default:
        break;
    }
  }

  void Reset() override {
    // Clears the audio and recentres the sweep; settings stay. Phase and output must agree: 2^30
    // scaled by 2^-30, minus 1, is 0.
    line_.Clear();
    lfo_ = 0;
    phase_ = 1073741824;
  }

 private:
  void SetFeedback(float v) { line_.coefficient = fx::Clamp(v, -1, 1); }
  // With amount 0.5 and position 0.25, the LFO sweeps the pan from -0.25 to 0.75.
  void UpdatePan() { pan_.Set(amount_ * lfo_ + panPosition_.output); }

  fx::DelayLine line_;
  float lfo_ = 0;
  int32_t phase_ = 1073741824;  // 2^30: the LFO output is 0, the delay the initial one
  int32_t increment_ = 0;
  float initialDelay_ = 0;  // frames
  float depth_ = 0;         // frames
  fx::WetDryMix mix_;
  fx::PanLaw pan_;
  fx::AlternatingOffset guard_;
  float amount_ = 0;  // LFO to pan, [0, 1]
  fx::ClampedModValue rate_, feedback_, panPosition_;
};

}  // namespace

FX_EXPORT_FACTORIES(MonoChorusDelayDescriptor, MonoChorusDelayProcessor)
