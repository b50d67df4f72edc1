// "EQ - 4 Band": per channel a high shelf, two peaking bands and a low shelf
// in series, with a linear wet/dry mix. The four band gains are the quick
// parameters.
#include <cmath>

#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"

namespace {

using fx::ParamSpec;

// The order is that of kParams. The four gains are not evenly spaced (1, 3, 6, 9), which is why
// ParamChanged maps them to band numbers explicitly.
enum Eq4Param {
  kMix,
  kHighGain,
  kHighFrequency,
  kHiMidGain,
  kHiMidFrequency,
  kHiMidBandwidth,
  kLoMidGain,
  kLoMidFrequency,
  kLoMidBandwidth,
  kLowGain,
  kLowFrequency,
  kParamCount
};

constexpr int32_t kContinuous = kFxKindContinuous;
// Parameter i lives in field i + 1, after the reserved float.
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"High Gain", u"dB", kContinuous, -24, 15, 0.1f, 0, u"Adjusts the boost or cut of the high band filter", 2},
    {u"High Frequency", u"Hz", kContinuous, 4000, 16000, 1, 0,
     u"Adjusts the corner frequency of the high band filter", 3},
    {u"HiMid Gain", u"dB", kContinuous, -24, 15, 0.1f, 0, u"Adjusts the boost or cut of the high mid band filter",
     4},
    {u"HiMid Frequency", u"Hz", kContinuous, 1000, 8000, 1, 0,
     u"Adjusts the center frequency of the high mid band filter", 5},
    {u"HiMid Bandwidth", u"oct", kContinuous, 0.01f, 2, 0.01f, 0,
     u"Controls the bandwidth of the high mid band filter, in octaves", 6},
    {u"LoMid Gain", u"dB", kContinuous, -24, 15, 0.1f, 0, u"Adjusts the boost or cut of the low mid band filter",
     7},
    {u"LoMid Frequency", u"Hz", kContinuous, 200, 3000, 1, 0,
     u"Adjusts the center frequency of the low mid band filter", 8},
    {u"LoMid Bandwidth", u"oct", kContinuous, 0.01f, 2, 0.01f, 0,
     u"Controls the bandwidth of the low mid band filter, in octaves", 9},
    {u"Low Gain", u"dB", kContinuous, -24, 15, 0.1f, 0, u"Adjusts the boost or cut of the low band filter", 10},
    {u"Low Frequency", u"Hz", kContinuous, 40, 800, 1, 0, u"Adjusts the corner frequency of the low band filter",
     11},
};

// These stand in band order, high to low: position i goes with gains_[i] and Band(i).
const char16_t* const kQuickNames[] = {u"High Gain", u"HiMid Gain", u"LoMid Gain", u"Low Gain"};

struct Eq4Spec {
  static constexpr int kFields = 12;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// Field 1 starts the mix at 100 % and the four gains start at 0 dB. At 0 dB each section's
// numerator equals its denominator, so the fully wet signal is unchanged in level and phase.
const FxScalar Eq4Spec::kInitial[kFields] = {{1.0f},    {100.0f}, {0.0f}, {10000.0f}, {0.0f},   {3000.0f},
                                             {2.0f},    {0.0f},   {500.0f}, {2.0f},   {0.0f},   {100.0f}};
const fx::EffectSpec Eq4Spec::kSpec = {
    u"EQ - 4 Band",
    {0x81, 0x90, 0x5A, 0xAA, 0xF6, 0x06, 0x33, 0x49, 0xAA, 0xF1, 0xEF, 0x91, 0x5A, 0x6F, 0xBC, 0xCB},
    1,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    4,
    kQuickNames,
    true};

using Eq4Descriptor = fx::Descriptor<Eq4Spec>;

enum EqType { kPeaking = 0, kLowShelf = 1, kHighShelf = 2 };

// One second-order section in direct form II.
struct EqBiquad {
  float sampleRate = 44100;
  // Zero is no usable frequency, since Design divides by sin(w0); Init replaces it before a setter
  // can trigger a design.
  float frequency = 0;
  float bandwidth = 0.5f;
  float gain = 0;
  // These defaults pass the input straight through, which is how a section behaves until its first
  // Design.
  float b0 = 1, b1 = 0, b2 = 0;
  float a0 = 1, a1 = 0, a2 = 0;
  // The last two values of the inner signal w, not of the input or output. They survive a
  // redesign, so a setting can change while audio runs without restarting the filter.
  float z1 = 0, z2 = 0;
  int32_t type = kPeaking;

  // The cookbook biquads: peaking with its bandwidth in octaves, shelves with
  // a slope of 1. Designed in double, kept in float.
  void Design() {
    // A is the square root of the linear gain, because a band reaches A * A at its full effect:
    // +12 dB gives A = 1.995 and a gain of 3.98.
    const double A = std::pow(10.0, gain / 40.0);
    const double w0 = 2 * M_PI * frequency / sampleRate;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    // Converts octaves to the peaking section's width; w0 / s makes up for the frequency warping
    // of the digital filter. With 3000 Hz at a rate of 48000 and 2 octaves, w0 is 0.393 and alpha
    // about 0.296. The shelves do not use it.
    const double alpha = s * std::sinh(std::log(2.0) / 2 * bandwidth * w0 / s);
    // The shelf term for a slope of 1, where the general 2 * sqrt(A) * alpha reduces to sqrt(2 *
    // A) * sin(w0).
    const double beta = std::sqrt(2 * A) * s;
    double nb0, nb1, nb2, na0, na1, na2;
    switch (type) {
      // At zero frequency the numerator sums to 4 * A * A * (1 - c) and the denominator to 4 * (1
      // - c), so the gain is A * A; at half the rate it is 1.
      case kLowShelf:
        nb0 = A * ((A + 1) - (A - 1) * c + beta);
        nb1 = 2 * A * ((A - 1) - (A + 1) * c);
        nb2 = A * ((A + 1) - (A - 1) * c - beta);
        na0 = (A + 1) + (A - 1) * c + beta;
        na1 = -2 * ((A - 1) + (A + 1) * c);
        na2 = (A + 1) + (A - 1) * c - beta;
        break;
      // The low shelf mirrored: c changes sign throughout and the middle coefficients are negated,
      // which swaps the two ends of the spectrum.
      case kHighShelf:
        nb0 = A * ((A + 1) + (A - 1) * c + beta);
        nb1 = -2 * A * ((A - 1) + (A + 1) * c);
        nb2 = A * ((A + 1) + (A - 1) * c - beta);
        na0 = (A + 1) - (A - 1) * c + beta;
        na1 = 2 * ((A - 1) - (A + 1) * c);
        na2 = (A + 1) - (A - 1) * c - beta;
        break;
      // At the center frequency the response is alpha * A over alpha / A, so A * A; at zero and at
      // half the rate it is 1.
      default:
        nb0 = 1 + alpha * A;
        nb1 = -2 * c;
        nb2 = 1 - alpha * A;
        na0 = 1 + alpha / A;
        na1 = -2 * c;
        na2 = 1 - alpha / A;
        break;
    }
    // Dividing by na0 scales the denominator to start with 1. Step relies on this, as it never
    // reads a0.
    b0 = static_cast<float>(nb0 / na0);
    b1 = static_cast<float>(nb1 / na0);
    b2 = static_cast<float>(nb2 / na0);
    a1 = static_cast<float>(na1 / na0);
    a2 = static_cast<float>(na2 / na0);
    a0 = 1;
  }

  float Step(float x) {
    const float w = x - a1 * z1 - a2 * z2;
    const float y = b0 * w + b1 * z1 + b2 * z2;
    // z2 has to take the old z1 before z1 is overwritten.
    z2 = z1;
    z1 = w;
    return y;
  }
};

// One band: a left and a right section with the same settings.
struct EqBand {
  EqBiquad left, right;

  // No design happens here, so the band passes audio through until a setter is called. An eighth
  // of the rate (5512 Hz at 44100) is a placeholder at which a design is valid even if the gain
  // arrives before the frequency.
  void Init(int32_t rate, int32_t type) {
    for (EqBiquad* s : {&left, &right}) {
      *s = EqBiquad();
      s->sampleRate = static_cast<float>(rate);
      s->frequency = static_cast<float>(rate / 8);
      s->type = type;
    }
  }
  void SetGain(float dB) {
    left.gain = right.gain = dB;
    Redesign();
  }
  void SetFrequency(float hz) {
    left.frequency = right.frequency = hz;
    Redesign();
  }
  void SetBandwidth(float octaves) {
    left.bandwidth = right.bandwidth = octaves;
    Redesign();
  }
  void Redesign() {
    left.Design();
    right.Design();
  }
  void Clear() { left.z1 = left.z2 = right.z1 = right.z2 = 0; }
};

// Parameter changes and polled gains end in a band's setter, which redesigns both channels;
// Process then runs each channel through its own four sections, since each section carries its own
// history.
class Eq4Processor final : public fx::Processor<Eq4Descriptor> {
 public:
  Eq4Processor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block) {
    high_.Init(rate, kHighShelf);
    hiMid_.Init(rate, kPeaking);
    loMid_.Init(rate, kPeaking);
    low_.Init(rate, kLowShelf);
    // The 39 is the whole span from -24 to 15 dB.
    for (int i = 0; i < 4; ++i) gains_[i].Init(host_, i, 39.0f, -24.0f, 15.0f);
  }

  bool Ready() const { return true; }

  void Process(float* frames) override {
    // Done ahead of the frame loop because a redesign costs pow, sinh and other slow calls for
    // both channels; a band whose gain has not moved is skipped.
    for (int i = 0; i < 4; ++i)
      if (gains_[i].Poll()) Band(i).SetGain(gains_[i].output);
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      // Both channels share one offset value. It is added before the dry signal is taken, so wet
      // and dry contain it alike.
      const float d = offset_.Next();
      const float xL = frame[0] + d;
      const float xR = frame[1] + d;
      // The innermost call runs first: high, high mid, low mid, low.
      const float yL = low_.left.Step(loMid_.left.Step(hiMid_.left.Step(high_.left.Step(xL))));
      const float yR = low_.right.Step(loMid_.right.Step(hiMid_.right.Step(high_.right.Step(xR))));
      frame[0] = yL * wetGain_ + xL * dryGain_;
      frame[1] = yR * wetGain_ + xR * dryGain_;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        // The weights add up to 1: a setting of 25 gives 0.25 wet and 0.75 dry. They switch
        // without a ramp.
        mix_ = fx::Clamp(v, 0, 100) / 100;
        wetGain_ = mix_;
        dryGain_ = 1 - mix_;
        break;
      case kHighGain:
      case kHiMidGain:
      case kLoMidGain:
      case kLowGain: {
        const int band = index == kHighGain ? 0 : index == kHiMidGain ? 1 : index == kLoMidGain ? 2 : 3;
        // SetBase returns the gain to use now, so the band is redesigned here without waiting for
        // the next Poll.
        Band(band).SetGain(gains_[band].SetBase(v));
        break;
      }
      case kHighFrequency:
        high_.SetFrequency(BelowHalfTheRate(v, 4000, 16000));
        break;
      case kHiMidFrequency:
        hiMid_.SetFrequency(BelowHalfTheRate(v, 1000, 8000));
        break;
      case kHiMidBandwidth:
        // The lower limit keeps alpha above 0; at 0 the peaking section's poles would lie on the
        // unit circle.
        hiMid_.SetBandwidth(fx::Clamp(v, 0.01f, 2));
        break;
      case kLoMidFrequency:
        loMid_.SetFrequency(BelowHalfTheRate(v, 200, 3000));
        break;
      case kLoMidBandwidth:
        loMid_.SetBandwidth(fx::Clamp(v, 0.01f, 2));
        break;
      case kLowFrequency:
        low_.SetFrequency(BelowHalfTheRate(v, 40, 800));
        break;
      default:
        break;
    }
  }

  // Only the signal history goes; coefficients and settings stay valid and need no new design.
  void Reset() override {
    for (int i = 0; i < 4; ++i) Band(i).Clear();
  }

 private:
  // A band at half the rate has no design (the peaking section's sin(w0)
  // is 0 there) and a shelf's pole leaves the unit circle near it: at low
  // rates every band's range stops at 0.45 of the rate.
  float BelowHalfTheRate(float v, float lo, float hi) const {
    // The high band's rate serves for all, as Init gives the bands the same one. The lower limit
    // must drop with the upper or the range would be inverted: at 8000 Hz the top is 3600, so the
    // high band's 4000 to 16000 shrinks to the single value 3600.
    const float top = std::fmin(hi, 0.45f * high_.left.sampleRate);
    return fx::Clamp(v, std::fmin(lo, top), top);
  }
  EqBand& Band(int i) { return i == 0 ? high_ : i == 1 ? hiMid_ : i == 2 ? loMid_ : low_; }

  // Fully dry until the first kMix change arrives.
  float mix_ = 0, dryGain_ = 1, wetGain_ = 0;
  fx::AlternatingOffset offset_;
  EqBand high_, hiMid_, loMid_, low_;
  fx::ClampedModValue gains_[4];
};

}  // namespace

FX_EXPORT_FACTORIES(Eq4Descriptor, Eq4Processor)
