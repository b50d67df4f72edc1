// "Compressor": a stereo-linked peak compressor. A gain state follows the
// louder input sample so that the gained peak approaches the threshold; the
// gain applied is that state raised to 1 - 1/ratio, read from tables.
#include <cmath>

#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"

namespace {

using fx::ParamSpec;

enum CompressorParam { kThreshold, kAttack, kRelease, kRatio, kOutputGain, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
// Two floats that are no parameters come first.
const ParamSpec kParams[kParamCount] = {
    {u"Threshold", u"dB", kContinuous, -50, 6, 0.1f, 0, u"Adjusts the threshold", 2},
    {u"Attack", u"msec", kContinuous, 1, 200, 1, 20, u"Adjusts the attack time", 3},
    {u"Release", u"sec", kContinuous, 0.2f, 1, 0.01f, 0.5f, u"Adjusts the release time", 4},
    {u"Ratio", u": 1", kContinuous, 0.2f, 10, 0.1f, 2, u"Adjusts the compression ratio", 5},
    {u"Output Gain", u"dB", kContinuous, -24, 12, 0.1f, 0, u"Adjusts the final output level", 6},
};

struct CompressorSpec {
  static constexpr int kFields = 7;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

const FxScalar CompressorSpec::kInitial[kFields] = {{1.0f}, {100.0f}, {0.0f}, {20.0f}, {0.5f}, {2.0f}, {0.0f}};
const fx::EffectSpec CompressorSpec::kSpec = {
    u"Compressor",
    {0xc6, 0x0c, 0xaa, 0xb7, 0x52, 0xbb, 0x52, 0x48, 0xb6, 0x34, 0xe5, 0xc8, 0xe7, 0x01, 0xe0, 0xee},
    0,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    0,
    nullptr,
    true};

using CompressorDescriptor = fx::Descriptor<CompressorSpec>;

// The ratios the gain tables are built for: below 1 the tables expand.
constexpr float kMinRatio = 0.2f;
constexpr float kMaxRatio = 99.0f;
// An expander's gain rises as G falls without end: it stops at +24 dB, so a
// loud input under a low threshold cannot reach absurd levels.
constexpr float kMaxExpansionGain = 15.848932f;

class CompressorProcessor final : public fx::Processor<CompressorDescriptor> {
 public:
  static constexpr int kTable = 101;

  CompressorProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block), sampleRate_(static_cast<float>(rate)) {
    threshold_.Set(0);
    SetAttack(0.02f);
    SetRelease(0.5f);
    SetRatio(3);
  }

  bool Ready() const { return true; }

  void Process(float* frames) override {
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      float l = frame[0];
      float r = frame[1];
      const float peak = std::fmax(std::fabs(l), std::fabs(r));
      float gain = 1;
      if (threshold_.gain > g_ * peak) {
        g_ *= release_;
        if (g_ > 1) g_ = 1;
      } else {
        g_ *= attack_;
      }
      if (g_ < 1) gain = Lookup(g_);
      frame[0] = l * gain * outputGain_;
      frame[1] = r * gain * outputGain_;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kThreshold:
        threshold_.Set(fx::Clamp(v, -50, 6));
        break;
      case kAttack:
        SetAttack(fx::Clamp(v / 1000, 0, 1));
        break;
      case kRelease:
        SetRelease(fx::Clamp(v, 0, 1));
        break;
      case kRatio:
        SetRatio(fx::Clamp(v, kMinRatio, kMaxRatio));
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
  // The coefficient that moves G by a factor of 5 in t seconds.
  float FifthPerFrame(float t) const { return std::pow(0.2f, 1 / (fx::Clamp(t, 0.00001f, 10) * sampleRate_)); }
  void SetAttack(float t) { attack_ = FifthPerFrame(t); }
  void SetRelease(float t) { release_ = 1 / FifthPerFrame(t); }

  void SetRatio(float r) {
    ratio_ = r;
    const float x = 1 - 1 / r;
    for (int i = 0; i < kTable; ++i) {
      coarse_[i] = std::pow(i * 0.01f, x);
      middle_[i] = std::pow(i * 0.0001f, x);
      fine_[i] = std::pow(i * 0.000001f, x);
    }
    // Below a ratio of 1 the exponent is negative and 0 to its power is
    // infinite: the gain under the finest step holds the finest step's.
    if (x < 0) {
      coarse_[0] = middle_[0] = fine_[0] = fine_[1];
      for (float* table : {coarse_, middle_, fine_})
        for (int i = 0; i < kTable; ++i) table[i] = std::fmin(table[i], kMaxExpansionGain);
    }
  }

  static float Interpolate(const float* table, float h) {
    int i = static_cast<int>(h);
    if (i > kTable - 2) i = kTable - 2;
    return table[i] + (table[i + 1] - table[i]) * (h - static_cast<float>(i));
  }

  float Lookup(float g) const {
    if (g >= 0.01f) return Interpolate(coarse_, g * 100);
    if (g >= 0.0001f) return Interpolate(middle_, g * 10000);
    return Interpolate(fine_, g * 1000000);
  }

  float g_ = 1;
  fx::DecibelGain threshold_;
  float release_ = 1, attack_ = 1;
  float sampleRate_;
  float coarse_[kTable], middle_[kTable], fine_[kTable];
  float ratio_ = 3;
  float outputGain_ = 1;
};

}  // namespace

FX_EXPORT_FACTORIES(CompressorDescriptor, CompressorProcessor)
