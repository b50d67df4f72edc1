// "Gribble": a lo-fi effect. Every P frames it captures the input and holds
// it for H frames (a periodic sample-and-hold), and it can cut the wet
// signal's word length to between 1 and 12 bits.
#include <cstdint>

#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/FxMixEnvelope.h"

namespace {

using fx::ParamSpec;

// These values index kParams and select the case in ParamChanged, so the enum and the table must
// keep the same order.
enum GribbleParam { kMix, kFrequency, kDepth, kResolution, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Frequency", u"", kContinuous, 0, 100, 1, 0, u"Adjusts the frequency of the Gribble pitch shift effect", 2},
    {u"Depth", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the depth of the Gribble pitch shift effect", 3},
    {u"Resolution", u"", kFxKindList, 0, 10, 1, 10, u"Selects the amount of lo-fi decimation of the signal", 4},
};

constexpr int kResolutions = 11;
const char16_t* const kResolutionNames[kResolutions] = {u"1 bit",  u"2 bits", u"3 bits",  u"4 bits",
                                                        u"5 bits", u"6 bits", u"7 bits",  u"8 bits",
                                                        u"10 bits", u"12 bits", u"High Resolution"};
// Runs parallel to kResolutionNames: entry 8 is "10 bits" and gives 10. The 32 of the last entry
// is above 12, which makes Process skip the reduction.
constexpr int32_t kResolutionBits[kResolutions] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 32};
const fx::EnumSpec kEnums[] = {{kResolution, kResolutions, kResolutionNames}};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Frequency", u"Depth"};

struct GribbleSpec {
  static constexpr int kFields = 5;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// Plain braces fill the float member of the union; the list index has to name .i to be stored as
// an integer.
const FxScalar GribbleSpec::kInitial[kFields] = {{1.0f}, {100.0f}, {50.0f}, {50.0f}, {.i = 10}};
// Stored banks identify the effect through its id bytes, so changing them would cut existing banks
// off from it. The counts before kEnums and kQuickNames must change along with those arrays.
const fx::EffectSpec GribbleSpec::kSpec = {
    u"Gribble",
    {0x2c, 0x8b, 0xf1, 0x7b, 0xb5, 0xa8, 0xd9, 0x4e, 0x8f, 0xea, 0xa1, 0x9b, 0xdc, 0x6c, 0x73, 0x01},
    1,
    0,
    kParamCount,
    kParams,
    1,
    kEnums,
    3,
    kQuickNames,
    true};

using GribbleDescriptor = fx::Descriptor<GribbleSpec>;

// The largest float below 65536: times 32768 it still fits an int32.
constexpr float kLargestWet = 65535.996f;

// The wet signal is the captured frame while holdRemaining_ lasts and the live input after that,
// until countdown_ brings the next capture. Period and hold are set both from ParamChanged and
// from the values polled at the start of a block.
class GribbleProcessor final : public fx::Processor<GribbleDescriptor> {
 public:
  GribbleProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block) : Processor(host_, data_, rate, block) {
    mix_.Init(host_, rate);
    frequencyParam_.Init(host_, 1, 100, 0, 100);
    depthParam_.Init(host_, 2, 100, 0, 100);
  }

  bool Ready() const { return true; }

  void Process(float* frames) override {
    mix_.Poll();
    if (frequencyParam_.Poll()) SetPeriod(frequencyParam_.output);
    if (depthParam_.Poll()) SetHold(depthParam_.output);
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      mix_.StepLinear();
      const float l = frame[0];
      const float r = frame[1];
      // The capture frame reloads the countdown, so captures lie exactly period_ frames apart. It
      // also counts as the first held frame: a hold of 5 covers it and the next four.
      if (--countdown_ <= 0) {
        heldL_ = l;
        heldR_ = r;
        holdRemaining_ = hold_;
        countdown_ = period_;
      }
      float wL = l, wR = r;
      // When hold_ is at least period_, the next capture reloads the count before it runs out, and
      // the wet signal is held throughout.
      if (holdRemaining_-- > 0) {
        wL = heldL_;
        wR = heldR_;
      }
      if (holdRemaining_ < 0) holdRemaining_ = 0;  // it never counts down past 0 for ever
      if (bits_ <= 12) {
        wL = Reduce(wL);
        wR = Reduce(wR);
      }
      frame[0] = l * mix_.dry + wL * mix_.wet;
      frame[1] = r * mix_.dry + wR * mix_.wet;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    switch (index) {
      case kMix:
        mix_.SetPercent(desc->Float(index));
        break;
      case kFrequency:
        SetPeriod(frequencyParam_.SetBase(desc->Float(index)));
        break;
      case kDepth:
        SetHold(depthParam_.SetBase(desc->Float(index)));
        break;
      case kResolution: {
        // An entry the list does not have keeps the full word length.
        const int32_t entry = desc->Int(index);
        bits_ = entry >= 0 && entry < kResolutions ? kResolutionBits[entry] : 32;
        // For 12 bits this clears the low 4 of 16 bits. The test keeps the shift count from going
        // negative at 32 bits, where the old mask can stay because it is not used.
        if (bits_ < 16) mask_ = static_cast<int32_t>(~((1u << (16 - bits_)) - 1));
        break;
      }
      default:
        break;
    }
  }

  // The next frame then captures at once and reloads the held pair and the hold count, so those
  // need no clearing here.
  void Reset() override { countdown_ = 0; }

 private:
  // Frequency 0 gives 36 frames, 50 gives 20 and 100 gives 3, so the divisor of the capture rate
  // never reaches 0 within the range. A new period counts from the next capture.
  void SetPeriod(float f) { period_ = 36 - static_cast<int32_t>(f * 0.33333331f); }
  // Depth 100 holds 10 frames and 55 holds 5; below 10 the hold is 0 and the wet signal follows
  // the input.
  void SetHold(float d) { hold_ = static_cast<int32_t>(d * 0.1f); }

  // Truncated to 16 bits, then rounded down to the word length; a value
  // beyond +-1 keeps its integer part, NaN becomes silence.
  float Reduce(float x) const {
    if (!(x == x)) x = 0;
    x = fx::Clamp(x, -kLargestWet, kLargestWet);
    // The mask rounds towards minus infinity: at 4 bits 0.3 becomes 9830, then 8192, which is
    // 0.25, while -0.1 becomes -0.125. At 1 bit, 0.3 gives 0 and -0.3 gives -1.
    return static_cast<float>(static_cast<int32_t>(x * 32768) & mask_) * (1.0f / 32768);
  }

  fx::WetDryMix mix_;
  int32_t period_ = 36, hold_ = 0;
  int32_t countdown_ = 0, holdRemaining_ = 0;
  float heldL_ = 0, heldR_ = 0;
  int32_t bits_ = 32, mask_ = -1;
  fx::ClampedModValue frequencyParam_, depthParam_;
};

}  // namespace

FX_EXPORT_FACTORIES(GribbleDescriptor, GribbleProcessor)
