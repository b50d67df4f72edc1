// "Tube": a stereo tube stage. Each channel is driven, offset by a bias that
// grows with the envelope of the summed input, soft-clipped with
// oversampling, freed of the bias's resting offset, optionally darkened by a
// presence resonator and scaled by the output level.
#include <cmath>

#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/FxMixEnvelope.h"

namespace {

using fx::ParamSpec;

enum TubeParam { kMix, kGain, kOutputLevel, kPresence, kCompression, kBias, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Gain", u"", kContinuous, 0.25f, 50, 0.25f, 1, u"Adjusts the input gain to the tube model", 2},
    {u"Output Level", u"", kContinuous, 0, 1, 0.01f, 0.4f, u"Controls the output volume of the tube model", 3},
    {u"Presence", u"", kContinuous, 0, 1, 0.05f, 1, u"Adjusts the high frequency content at the output of the tube",
     4},
    {u"Compression", u"", kContinuous, 0, 1, 0.01f, 0, u"Controls the amount of compression within the tube stage", 5},
    {u"Bias", u"", kContinuous, 0, 1, 0.01f, 0, u"Adjusts the DC bias on the tube", 6},
};

const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Gain", u"Output Level"};

struct TubeSpec {
  static constexpr int kFields = 7;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// The starting settings differ from the defaults in the parameter table: Mix starts at 100 where
// the table says 0, and Gain at 2 where it says 1. Position 0 belongs to no parameter.
const FxScalar TubeSpec::kInitial[kFields] = {{1.0f}, {100.0f}, {2.0f}, {0.4f}, {1.0f}, {0.0f}, {0.0f}};
const fx::EffectSpec TubeSpec::kSpec = {
    u"Tube",
    {0x91, 0x03, 0x76, 0x77, 0x61, 0xf6, 0x5d, 0x4f, 0xa5, 0x39, 0x33, 0xb9, 0x40, 0x7e, 0x42, 0x3f},
    1,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    3,
    kQuickNames,
    false};

using TubeDescriptor = fx::Descriptor<TubeSpec>;

class TubeProcessor final : public fx::Processor<TubeDescriptor> {
 public:
  TubeProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block) : Processor(host_, data_, rate, block) {
    const float fs = static_cast<float>(rate);
    envelope_.InitForRate(fs);
    clipL_.Init(rate);
    clipR_.Init(rate);
    for (fx::TwoPoleResonator* r : {&presenceL_, &presenceR_}) {
      r->sampleRate = fs;
      r->mode = 0;
      // The constant is 2 pi times 20000, so the resonators start at 20 kHz, about 2.62 radians
      // per frame at a rate of 48000.
      r->w = 125663.71f / fs;
      r->SetRadius(0.5f);
    }
    mix_.Init(host_, rate);
    gain_.Init(host_, 1, 49.75f, 0.25f, 50);
    level_.Init(host_, 2, 1, 0, 1);
  }

  bool Ready() const { return true; }

  void Process(float* frames) override {
    mix_.Poll();
    if (gain_.Poll()) gainValue_ = gain_.output;
    if (level_.Poll()) levelValue_ = level_.output;
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      mix_.StepLinear();
      const float l = frame[0];
      const float r = frame[1];
      // One envelope of the mono sum serves both channels, so left and right get the same bias and
      // the same drive.
      const float env = envelope_.Step(std::fabs((l + r) * 0.5f));
      const float u = env * bias_;
      // Compression blends plain gain with gain divided by the envelope, so quieter input is
      // driven harder. With Gain 2 and Compression 0.5, an envelope of 1 gives a drive of 2 and an
      // envelope of 0.5 gives 3. At Compression 0 the envelope has no influence.
      const float drive = ((1 / env) * compression_ + (1 - compression_)) * gainValue_;
      // The bias u rises with the envelope while dc_ is fixed, so the subtraction matches the bias
      // offset at the resting envelope and not at louder levels.
      float yL = clipL_.Process(drive * l + u) - dc_;
      float yR = clipR_.Process(drive * r + u) - dc_;
      // The guard offset is added only on the way into the resonators; the dry path below uses the
      // untouched l and r.
      if (presenceActive_) {
        const float guard = guard_.Next();
        yL = presenceL_.Step(yL + guard);
        yR = presenceR_.Step(yR + guard);
      }
      frame[0] = levelValue_ * yL * mix_.wet + l * mix_.dry;
      frame[1] = yR * levelValue_ * mix_.wet + r * mix_.dry;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      case kGain:
        gainValue_ = gain_.SetBase(v);
        break;
      case kOutputLevel:
        levelValue_ = level_.SetBase(v);
        break;
      case kPresence: {
        const float hz = fx::Clamp(v, 0, 1) * 18000;
        presenceL_.SetFrequency(hz);
        presenceR_.SetFrequency(hz);
        // The raw value decides: at 1 or above the resonators are skipped altogether instead of
        // running at 18 kHz. A Presence of 0.5 turns them on at 9 kHz.
        presenceActive_ = v < 1;
        break;
      }
      case kCompression:
        compression_ = fx::Clamp(v, 0, 1);
        break;
      case kBias: {
        bias_ = fx::Clamp(v, 0, 1);
        // What the clipper makes of the bias alone at the resting envelope,
        // taken off again so that silence stays silence.
        const float q = fx::Clamp(bias_ * fx::EnvelopeFollower::kFloor, -1, 1);
        // This repeats the clipper's curve for a constant input, so the two have to change
        // together. A q of 0.1 gives 0.19, and the sign of q is kept.
        dc_ = (2 - std::fabs(q)) * q;
        break;
      }
      default:
        break;
    }
  }

  // Clears signal history only; gain, bias, dc_ and the other settings survive, so the next block
  // plays with the same sound.
  void Reset() override {
    fx::ClearHistory(clipL_);
    fx::ClearHistory(clipR_);
    fx::ClearHistory(presenceL_);
    fx::ClearHistory(presenceR_);
    envelope_.Reset();
  }

 private:
  // Same values as the Gain and Output Level entries in TubeSpec::kInitial, so they hold even
  // before the first ParamChanged call.
  float gainValue_ = 2, levelValue_ = 0.4f;
  bool presenceActive_ = false;
  float compression_ = 0, bias_ = 0;
  fx::WetDryMix mix_;
  fx::OversampledSoftClipper clipL_, clipR_;
  fx::EnvelopeFollower envelope_;
  fx::TwoPoleResonator presenceL_, presenceR_;
  fx::AlternatingOffset guard_;
  float dc_ = 0;
  fx::ClampedModValue gain_, level_;
};

}  // namespace

FX_EXPORT_FACTORIES(TubeDescriptor, TubeProcessor)
