// "Twin (mono)": a two-stage tube amplifier. The summed input is driven
// through a soft-clipping input stage, a compression that follows its
// envelope, a tone stack (treble, mid, bass), a second soft-clipping stage
// and a presence resonator, then scaled, panned and mixed with the dry input.
#include <cmath>

#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/FxMixEnvelope.h"

namespace {

using fx::ParamSpec;

// The values index kParams and select the case in ParamChanged, so a new parameter needs the same
// place here and in the table.
enum TwinParam {
  kMix,
  kVolume,
  kTreble,
  kMid,
  kBass,
  kSecondGain,
  kPresence,
  kMasterVolume,
  kPan,
  kCompression,
  kParamCount
};

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Volume", u"", kContinuous, 0, 10, 0.5f, 5, u"Controls the gain of the input tube stage", 2},
    {u"Treble", u"", kContinuous, 0, 10, 0.5f, 1, u"Adjusts the high frequency content of the signal", 3},
    {u"Mid", u"", kContinuous, 0, 10, 0.1f, 0, u"Adjusts the mid frequency content of the signal", 4},
    {u"Bass", u"", kContinuous, 0, 10, 0.1f, 1, u"Adjusts the low frequency content of the signal", 5},
    {u"2nd Stage Gain", u"", kContinuous, 0, 10, 0.1f, 1, u"Controls the gain of the 2nd tube stage", 6},
    {u"Presence", u"", kContinuous, 0, 10, 0.1f, 1, u"Tailors the high frequency content at the output of the model",
     7},
    {u"Master Volume", u"", kContinuous, 0, 10, 0.1f, 1, u"Controls the ultimate output level of the model", 8},
    {u"Pan", u"%", kContinuous, -100, 100, 1, 0, u"Controls the stereo positioning of the model's signal", 9},
    {u"Compression", u"", kContinuous, 0, 1, 0.01f, 0, u"Tailors the amount of tube compression within the model",
     10},
};

const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Gains 1 & 2", u"Master Volume", u"Pan"};

struct TwinSpec {
  static constexpr int kFields = 12;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

const FxScalar TwinSpec::kInitial[kFields] = {{1.0f}, {100.0f}, {4.0f}, {7.0f}, {1.5f},  {5.0f},
                                              {4.0f}, {6.0f},   {5.0f}, {0.0f}, {0.17f}, {0.0f}};
const fx::EffectSpec TwinSpec::kSpec = {
    u"Twin (mono)",
    {0x15, 0x6a, 0x2d, 0x6c, 0x42, 0x81, 0x5e, 0x45, 0x8a, 0x22, 0xd4, 0x4a, 0x78, 0x88, 0xf6, 0x2e},
    1,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    4,
    kQuickNames,
    true};

using TwinDescriptor = fx::Descriptor<TwinSpec>;

class TwinProcessor final : public fx::Processor<TwinDescriptor> {
 public:
  TwinProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block) : Processor(host_, data_, rate, block) {
    const float fs = static_cast<float>(rate);
    envelope_.InitForRate(fs);
    clip1_.Init(rate);
    clip2_.Init(rate);
    for (fx::TwoPoleResonator* r : {&mid_, &presence_}) {
      r->sampleRate = fs;
      r->mode = 0;
      r->w = 125663.71f / fs;  // 20 kHz
    }
    mid_.SetRadius(0.62f);
    presence_.SetRadius(0.5f);
    treble_.sampleRate = fs;
    // With these coefficients the low-pass state stays at 0 and the whole signal counts as high,
    // until the first Treble change sets a real cutoff.
    treble_.a = 0;
    treble_.oneMinusA = 1;
    mix_.Init(host_, rate);
    gains_.Init(host_, 1, 10, 0, 10);
    master_.Init(host_, 2, 1, 0, 1);
    pan_.Init(host_, 3, 2, -1, 1);
  }

  bool Ready() const { return true; }

  void Process(float* frames) override {
    mix_.Poll();
    if (gains_.Poll()) UpdateGains();
    // Squaring gives the master a curved taper: a setting of 5 is 0.5 here and becomes a gain of
    // 0.25, while 10 stays at 1.
    if (master_.Poll()) masterGain_ = master_.output * master_.output;
    if (pan_.Poll()) panLaw_.Set(pan_.output);
    const float c = compression_;
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      mix_.StepLinear();
      const float l = frame[0];
      const float r = frame[1];
      // Halving the sum keeps two equal channels at the level of one. From here to the pan stage
      // the signal is mono.
      const float s = clip1_.Process((l + r) * 0.5f * volumeGain_);
      const float env = envelope_.Step(std::fabs(s));
      // The envelope is taken after the first clipper and divides the compressed share of the
      // signal. With c at 0.17 and an envelope of 0.5 the factor is 0.34 + 0.83 = 1.17; with an
      // envelope of 1 it is 1.
      const float y = s * (c / env + (1 - c));
      const float res = mid_.Step(midGuard_.Next() + y);
      const float y3 = 3 * y;
      // One-pole low-pass of the tripled signal. Subtracting its state from the same input leaves
      // the part above the cutoff, so the state must be updated before high is taken.
      trebleState_ = treble_.a * y3 + treble_.oneMinusA * trebleState_;
      const float high = y3 - trebleState_;
      // Mid and Bass both scale the one resonator's output, and Treble crossfades that sum against
      // the high part. Treble 7, Mid 1.5 and Bass 5 give (0.0375 + 0.4) * 0.475, about 0.208, for
      // the resonator and 0.525 for the highs.
      const float tone = (midLevel_ * 0.25f + bass_ * 0.8f) * res * trebleComplement_ + high * trebleWeight_;
      const float s2 = clip2_.Process(tone * secondGain_);
      const float o = presence_.Step(presenceGuard_.Next() + s2) * masterGain_;
      frame[0] = o * panLaw_.left * mix_.wet + l * mix_.dry;
      frame[1] = o * panLaw_.right * mix_.wet + r * mix_.dry;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      case kVolume:
        // The raw setting is kept so that UpdateGains can add the current source value again on
        // each poll without accumulating it.
        rawVolume_ = v;
        UpdateGains();
        break;
      case kTreble:
        // The weight stops at 0.75, so the resonator path keeps at least a quarter of its level
        // even at Treble 10. The cutoff does not follow the setting; it is 7 kHz for every value.
        trebleWeight_ = fx::Clamp(v, 0, 10) * 0.75f / 10;
        trebleComplement_ = 1 - trebleWeight_;
        treble_.SetCutoff(7000);
        break;
      case kMid:
        midLevel_ = fx::Clamp(v, 0, 10) / 10;
        // Mid moves the resonator's frequency as well as its level: 1.5 gives a level of 0.15 at
        // 3000 Hz.
        mid_.SetFrequency(midLevel_ * 20000);
        break;
      case kBass:
        bass_ = fx::Clamp(v, 0, 10) / 10;
        break;
      case kSecondGain:
        rawSecondGain_ = v;
        UpdateGains();
        break;
      case kPresence:
        presence_.SetFrequency(fx::Clamp(v, 0, 10) * 20000 / 10);
        break;
      case kMasterVolume:
        master_.SetBase(v / 10);
        // SetBase changes the output at once, so the squared gain is refreshed here instead of
        // waiting for the next successful Poll.
        masterGain_ = master_.output * master_.output;
        break;
      case kPan:
        panLaw_.Set(pan_.SetBase(v / 100));
        break;
      case kCompression:
        compression_ = fx::Clamp(v, 0, 1);
        break;
      default:
        break;
    }
  }

  void Reset() override {
    envelope_.Reset();
    fx::ClearHistory(clip1_);
    fx::ClearHistory(clip2_);
    fx::ClearHistory(mid_);
    fx::ClearHistory(presence_);
    // The low-pass memory lives in this class and not in treble_, so it has to be cleared by hand.
    trebleState_ = 0;
  }

 private:
  // Volume and 2nd Stage Gain both move with the "Gains 1 & 2" source.
  void UpdateGains() {
    // The limit applies to the sum, not to the setting alone: Volume 8 with a source value of 5
    // gives 10 and not 13.
    const float v = fx::Clamp(rawVolume_ + gains_.output, 0, 10);
    volumeGain_ = v * v * 0.1f;
    const float g = fx::Clamp(rawSecondGain_ + gains_.output, 0, 10);
    // The second stage has the same square law at twice the gain: 4 gives 3.2 where Volume 4 gives
    // 1.6, and 10 gives 20.
    secondGain_ = g * g * 0.1f * 2;
  }

  float volumeGain_ = 0, masterGain_ = 0;
  float compression_ = 0;
  fx::WetDryMix mix_;
  fx::EnvelopeFollower envelope_;
  fx::OversampledSoftClipper clip1_, clip2_;
  float trebleWeight_ = 0, trebleComplement_ = 1, midLevel_ = 0, bass_ = 0;
  fx::TwoPoleResonator mid_;
  fx::AlternatingOffset midGuard_;
  fx::OnePoleDamping treble_;
  float trebleState_ = 0;
  float secondGain_ = 0;
  fx::TwoPoleResonator presence_;
  fx::AlternatingOffset presenceGuard_;
  fx::PanLaw panLaw_;
  float rawVolume_ = 0, rawSecondGain_ = 0;
  fx::ClampedModValue gains_, master_, pan_;
};

}  // namespace

FX_EXPORT_FACTORIES(TwinDescriptor, TwinProcessor)
