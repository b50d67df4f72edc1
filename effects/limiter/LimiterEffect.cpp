// "Limiter": a stereo peak limiter with one gain for both channels. The gain
// falls by a factor chosen from four bands of how far the gained peak
// exceeds the threshold, and rises back toward 1 below it.
#include <cmath>

#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"

namespace {

using fx::ParamSpec;

enum LimiterParam { kThreshold, kAttack, kRelease, kOutputGain, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
// Two floats that are no parameters come first; the second is a wet/dry
// value that does not act on the sound.
const ParamSpec kParams[kParamCount] = {
    {u"Threshold", u"dB", kContinuous, -50, 20, 0.1f, 0, u"Adjusts the threshold", 2},
    {u"Attack", u"msec", kContinuous, 1, 200, 1, 20, u"Adjusts the attack time", 3},
    {u"Release", u"sec", kContinuous, 0.2f, 1, 0.01f, 0.5f, u"Adjusts the release time", 4},
    {u"Output Gain", u"dB", kContinuous, -24, 12, 0.1f, 0, u"Adjusts the final output level", 5},
};

struct LimiterSpec {
  static constexpr int kFields = 6;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

const FxScalar LimiterSpec::kInitial[kFields] = {{1.0f}, {100.0f}, {0.0f}, {20.0f}, {0.5f}, {0.0f}};
const fx::EffectSpec LimiterSpec::kSpec = {
    u"Limiter",
    {0xe3, 0x0a, 0xab, 0xc0, 0xb7, 0x46, 0xf6, 0x49, 0xa4, 0xf6, 0xbe, 0x73, 0xc8, 0x25, 0x43, 0x50},
    0,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    0,
    nullptr,
    true};

using LimiterDescriptor = fx::Descriptor<LimiterSpec>;

// The control offers thresholds up to 20 dB, yet stored settings up to
// 24 dB have always been honoured.
constexpr float kHighestThresholdDb = 24;

class LimiterProcessor final : public fx::Processor<LimiterDescriptor> {
 public:
  LimiterProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block), sampleRate_(static_cast<float>(rate)) {
    attack_ = FifthPerFrame(0.02f);
    release_ = 1 / FifthPerFrame(0.5f);
  }

  bool Ready() const { return true; }

  void Process(float* frames) override {
    const float t = threshold_.gain;
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      float l = frame[0];
      float r = frame[1];
      const float p = std::fmax(std::fabs(l), std::fabs(r));
      if (!(g_ == 1 && p < t)) {
        const float q = p * g_;
        if (q < t) {
          g_ *= release_;
          if (g_ > 1) g_ = 1;
        } else if (q < threshold_.gain2) {
          g_ *= attack_;
        } else if (q < threshold_.gain3) {
          g_ *= 0.92f;
        } else if (q < threshold_.gain4) {
          g_ *= 0.72f;
        } else {
          g_ *= 0.45f;
        }
        l *= g_;
        r *= g_;
      }
      frame[0] = l * outputGain_;
      frame[1] = r * outputGain_;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kThreshold:
        threshold_.Set(fx::Clamp(v, -50, kHighestThresholdDb));
        break;
      case kAttack:
        attack_ = FifthPerFrame(fx::Clamp(v / 1000, 0, 1));
        break;
      case kRelease:
        release_ = 1 / FifthPerFrame(fx::Clamp(v, 0, 1));
        break;
      case kOutputGain:
        outputGain_ = std::pow(10.0f, fx::Clamp(v, -24, 12) / 20);
        break;
      default:
        break;
    }
  }

  void Reset() override { g_ = 1; }

 private:
  // The factor per frame that moves the gain by 5 in t seconds.
  float FifthPerFrame(float t) const { return std::pow(0.2f, 1 / (fx::Clamp(t, 0.00001f, 10) * sampleRate_)); }

  float g_ = 1;
  fx::DecibelGain threshold_;
  float release_ = 1, attack_ = 1;
  float sampleRate_;
  float outputGain_ = 1;
};

}  // namespace

FX_EXPORT_FACTORIES(LimiterDescriptor, LimiterProcessor)
