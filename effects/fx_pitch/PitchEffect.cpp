// "Pitch Shifter (mono)": a delay-line pitch shifter. Two voices sweep their
// read positions through a delay line at a rate that sets the pitch ratio,
// half a sweep apart, each faded by a sine window so that one is always
// heard while the other jumps back. The shifted signal can recirculate.
#include <cmath>

#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/FxMixEnvelope.h"

namespace {

using fx::ParamSpec;

enum PitchParam { kMix, kPitch, kFeedback, kPan, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Pitch Shift", u"semi", kContinuous, -36, 24, 0.01f, 0, u"Adjusts the pitch of the effected signal", 2},
    {u"Feedback", u"%", kContinuous, 0, 90, 1, 0, u"Controls the amount of recirculation in the effect", 3},
    {u"Pan", u"%", kContinuous, -100, 100, 1, 0, u"Controls the stereo position of the pitch shifted signal", 4},
};

const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Pitch", u"Feedback", u"Pan"};

struct PitchSpec {
  static constexpr int kFields = 5;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

const FxScalar PitchSpec::kInitial[kFields] = {{1.0f}, {50.0f}, {0.0f}, {0.0f}, {0.0f}};
const fx::EffectSpec PitchSpec::kSpec = {
    u"Pitch Shifter (mono)",
    {0xeb, 0x91, 0xd3, 0x67, 0xe4, 0x74, 0x42, 0x4a, 0xb4, 0x75, 0x63, 0x0d, 0xa0, 0x2f, 0x5f, 0x92},
    1,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    4,
    kQuickNames,
    true};

using PitchDescriptor = fx::Descriptor<PitchSpec>;

// One read position sweeping from the longest delay to the shortest, with a
// sine window that is 0 where it jumps back.
struct PitchShiftVoice {
  static constexpr int kWindow = 34;
  fx::DelayLine line;
  float centre = 0;
  float depth = 0;
  int32_t sampleRate = 0;
  float increment = 0;
  float phase = 0;
  float window[kWindow];

  void Init(int32_t rate, float startPhase) {
    sampleRate = rate;
    line.Init(rate / 8 + 10);
    centre = static_cast<float>(rate / 16 + 5);
    ResetDepth();
    phase = startPhase;
    for (int k = 0; k < kWindow; ++k) window[k] = std::sin(static_cast<float>(k) * 0.09817477f);
  }

  void ResetDepth() { depth = -static_cast<float>(sampleRate / 16); }

  float Process(float x) {
    phase += increment;
    if (phase >= 1)
      phase -= 2;
    else if (phase <= -1)
      phase += 2;
    line.SetDelay(depth * phase + centre);
    const float h = line.Tick(x);
    // Kept inside the window also when a huge increment overshoots the wrap.
    const float l = fx::Clamp((phase + 1) * 16, 0, kWindow - 2);
    const int i = static_cast<int>(l);
    const float w = window[i] + (window[i + 1] - window[i]) * (l - static_cast<float>(i));
    return w * h;
  }
};

class PitchProcessor final : public fx::Processor<PitchDescriptor> {
 public:
  PitchProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block) : Processor(host_, data_, rate, block) {
    voice1_.Init(rate, -1);
    voice2_.Init(rate, 0);
    mix_.Init(host_, rate);
    pitch_.Init(host_, 1, 24, -36, 24);
    feedback_.Init(host_, 2, 1, 0, 0.9f);
    pan_.Init(host_, 3, 2, -1, 1);
  }

  bool Ready() const { return voice1_.line.Ok() && voice2_.line.Ok(); }

  void Process(float* frames) override {
    mix_.Poll();
    if (pitch_.Poll()) UpdatePitch();
    if (feedback_.Poll()) UpdateFeedback();
    if (pan_.Poll()) panLaw_.Set(pan_.output);
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      mix_.StepPower();
      const float guard = guard_.Next();
      const float l = frame[0] + guard;
      const float r = frame[1] + guard;
      const float g = (l + r) * 0.5f + fedBack_ * feedbackCoefficient_;
      const float out = voice1_.Process(g) + voice2_.Process(g);
      fedBack_ = out;
      frame[0] = out * panLaw_.left * mix_.wet + l * mix_.dry;
      frame[1] = out * panLaw_.right * mix_.wet + r * mix_.dry;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      case kPitch:
        pitch_.SetBase(v);
        UpdatePitch();
        break;
      case kFeedback:
        feedback_.SetBase(v / 100);
        UpdateFeedback();
        break;
      case kPan:
        panLaw_.Set(pan_.SetBase(v / 100));
        break;
      default:
        break;
    }
  }

  void Reset() override {
    voice1_.line.Clear();
    voice2_.line.Clear();
    voice1_.phase = -1;
    voice2_.phase = 0;
    fedBack_ = 0;
  }

 private:
  // Each sweep of 2 / increment frames shortens the delay by an eighth of a
  // second, so the read position runs at 2^(s/12) times the input's speed.
  void UpdatePitch() {
    const float ratioMinusOne = static_cast<float>((std::pow(2.0, pitch_.output / 12.0) - 1) * 8);
    const float increment = static_cast<float>(static_cast<double>(ratioMinusOne) * 2 / sampleRate);
    for (PitchShiftVoice* v : {&voice1_, &voice2_}) {
      v->increment = increment;
      v->ResetDepth();
    }
  }

  // Close to unison the recirculation rings at the delay's own period, so it
  // is held lower there; it is fed back inverted.
  void UpdateFeedback() {
    float q = feedback_.output;
    const float p = std::fabs(pitch_.output);
    if (p < 0.4f) q *= p * 0.5f + 0.8f;
    feedbackCoefficient_ = -q;
  }

  fx::WetDryMix mix_;
  PitchShiftVoice voice1_, voice2_;
  fx::AlternatingOffset guard_;
  fx::PanLaw panLaw_;
  float feedbackCoefficient_ = 0, fedBack_ = 0;
  fx::ClampedModValue pitch_, feedback_, pan_;
};

}  // namespace

FX_EXPORT_FACTORIES(PitchDescriptor, PitchProcessor)
