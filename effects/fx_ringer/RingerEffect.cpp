// "Ring Modulator": each channel is multiplied by a sine oscillator whose
// frequency follows an envelope follower of the input, and the product is
// mixed with the dry input.
#include <cmath>

#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/FxMixEnvelope.h"

namespace {

using fx::ParamSpec;

enum RingerParam { kMix, kFrequency, kEnvelopeAmount, kParamCount };

const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kFxKindContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Frequency", u"Hz", kFxKindRate, 0, 5000, 1, 125, u"Adjusts the initial frequency of the modulation oscillator",
     2},
    {u"Envelope follower", u"X", kFxKindContinuous, -10, 10, 0.1f, 0,
     u"Sets the depth of envelope follower modulation of the oscillator frequency", 3},
};

const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Frequency", u"Envelope Amount"};

struct RingerSpec {
  static constexpr int kFields = 5;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

const FxScalar RingerSpec::kInitial[kFields] = {{1.0f}, {100.0f}, {125.0f}, {0.0f}, {0.0f}};
const fx::EffectSpec RingerSpec::kSpec = {
    u"Ring Modulator",
    {0x51, 0x4a, 0xf1, 0x1c, 0xf6, 0x33, 0xfb, 0x4a, 0x88, 0xcc, 0x7f, 0x32, 0x6f, 0x56, 0xec, 0x9a},
    1,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    3,
    kQuickNames,
    false};

using RingerDescriptor = fx::Descriptor<RingerSpec>;

constexpr double kPiFloat = 3.1415927410125732;  // pi as a float, widened

class RingerProcessor final : public fx::Processor<RingerDescriptor> {
 public:
  RingerProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block), sampleRate_(rate), limit_(static_cast<float>(rate * 0.46)) {
    envelope_.attack = 1.009f;
    envelope_.release = 0.99999f;
    mix_.Init(host_, rate);
    frequencyParam_.Init(host_, 1, 5000, 0, 5000);
    amountParam_.Init(host_, 2, 10, -10, 10);
  }

  bool Ready() const { return true; }

  void Process(float* frames) override {
    mix_.Poll();
    if (frequencyParam_.Poll()) frequency_ = frequencyParam_.output;
    if (amountParam_.Poll()) amount_ = amountParam_.output;
    for (int32_t fr = 0; fr < blockFrames; ++fr) {
      float* frame = frames + 2 * fr;
      mix_.StepLinear();
      const float l = frame[0];
      const float r = frame[1];
      const float env = envelope_.Step(std::fabs((l + r) * 0.5f));
      float f = env * amount_ * frequency_ + frequency_;
      if (f > limit_) f = limit_ - (f - limit_);  // folded back once
      // Mirrored to positive and limited again; NaN from an endless input
      // envelope stands the oscillator still.
      const double hz = fx::ClampD(std::fabs(static_cast<double>(f)), 0, limit_);
      // The oscillator runs from its phase, so its amplitude stays one however
      // fast the follower moves its frequency (a recurrence drifts and can
      // grow without bound when its coefficient changes every frame).
      phase_ += 2 * hz * kPiFloat / sampleRate_;
      if (phase_ >= 2 * kPiFloat) phase_ -= 2 * kPiFloat;
      const double s = std::sin(phase_);
      const float m = static_cast<float>(s);
      frame[0] = m * l * mix_.wet + l * mix_.dry;
      frame[1] = m * r * mix_.wet + r * mix_.dry;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      case kFrequency:
        frequency_ = frequencyParam_.SetBase(v);
        break;
      case kEnvelopeAmount:
        amount_ = amountParam_.SetBase(v);
        break;
      default:
        break;
    }
  }

  void Reset() override {
    phase_ = 0;
    envelope_.Reset();
  }

 private:
  fx::WetDryMix mix_;
  fx::EnvelopeFollower envelope_;
  double sampleRate_;
  float limit_;
  double phase_ = 0;
  float frequency_ = 125, amount_ = 0;
  fx::ClampedModValue frequencyParam_, amountParam_;
};

}  // namespace

FX_EXPORT_FACTORIES(RingerDescriptor, RingerProcessor)
