// "Chorus": one stereo chorus voice. One LFO lengthens the left delay while
// it shortens the right one; both lines recirculate by the feedback, and the
// delayed pair is mixed with the dry input.
#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/WetDryMix.h"

namespace {

using fx::ParamSpec;

enum ChorusParam { kMix, kInitialDelay, kDepth, kRate, kFeedback, kWaveform, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 50, u"Adjusts the wet/dry mix", 1},
    {u"Initial Delay", u"ms", kContinuous, 10, 50, 1, 15, u"Adjusts the initial delay time of the effect signal", 2},
    {u"Modulation Depth", u"%", kContinuous, 0, 100, 1, 12,
     u"Controls the amount of LFO modulation of the delay time", 3},
    {u"Modulation Rate", u"Hz", kFxKindRate, 0, 15, 0.1f, 2, u"Adjusts the rate of the modulating LFO", 4},
    {u"Feedback", u"%", kContinuous, -99, 99, 1, 0, u"Controls the amount of recirculation in the effect", 5},
    {u"LFO Waveform", u"", kFxKindList, 0, 1, 1, 0, u"Selects the modulating LFO waveform type", 6},
};

const char16_t* const kWaveforms[] = {u"Triangle", u"Sine"};
// Every entry but the first selects the sine, and is named so.
const char16_t* WaveformName(int32_t entry) { return kWaveforms[entry != 0]; }
const fx::EnumSpec kEnums[] = {{kWaveform, 2, kWaveforms, WaveformName}};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Rate", u"Feedback"};

struct ChorusSpec {
  static constexpr int kFields = 7;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

const FxScalar ChorusSpec::kInitial[kFields] = {{0.1f}, {50.0f}, {15.0f}, {12.0f}, {1.0f}, {0.0f}, {.i = 0}};
// The counts 1 and 3 belong to kEnums and kQuickNames and must be raised when an entry is added.
// The id bytes tie stored banks to this effect.
const fx::EffectSpec ChorusSpec::kSpec = {
    u"Chorus",
    {0xe0, 0x61, 0x78, 0xd5, 0x8d, 0x04, 0xa7, 0x42, 0xaf, 0xe9, 0x8a, 0x0b, 0x8c, 0x37, 0x10, 0xd3},
    1,
    0,
    kParamCount,
    kParams,
    1,
    kEnums,
    3,
    kQuickNames,
    true};

using ChorusDescriptor = fx::Descriptor<ChorusSpec>;

// The voice's lines hold the longest initial delay and the deepest sweep.
constexpr float kLineSeconds = 0.061f;

// ParamChanged turns milliseconds and percentages into frames and fractions for the voice, and
// Process refreshes rate and feedback once per block before running the voice on each frame.
class ChorusProcessor final : public fx::Processor<ChorusDescriptor> {
 public:
  ChorusProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block) : Processor(host_, data_, rate, block) {
    // The longest delay of 50 ms plus the full 10 ms sweep needs 60 ms, which leaves 1 ms to
    // spare. Widening either clamp in ParamChanged calls for longer lines.
    voice_.Init(rate, kLineSeconds);
    if (voice_.Ok()) voice_.SetFeedback(0);
    mix_.Init(host_, rate);
    rate_.Init(host_, 1, 15, 0, 15);
    // Feedback is kept as a fraction here, not as a percentage. Its size stays below 1, so the
    // recirculating signal dies away instead of growing.
    feedback_.Init(host_, 2, 1, -0.99f, 0.99f);
  }

  // Process uses the voice without checking it, so this has to be true before the first block is
  // run.
  bool Ready() const { return voice_.Ok(); }

  void Process(float* frames) override {
    mix_.Poll();
    if (rate_.Poll()) voice_.SetRate(rate_.output);
    if (feedback_.Poll()) voice_.SetFeedback(feedback_.output);
    mix_.Run(frames, blockFrames, guard_, [this](float& l, float& r, float& wetL, float& wetR) {
      // Tick works in place on the wet pair, so the input is copied first and the dry signal stays
      // intact for the mix.
      wetL = l;
      wetR = r;
      voice_.Tick(wetL, wetR);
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
        // At 48000 Hz, 15 ms is 720 frames. The lower clamp of 10 ms equals the deepest sweep, so
        // the shortened side cannot be asked for a negative delay.
        voice_.initialDelay = fs * fx::Clamp(v, 10, 50) / 1000;
        break;
      case kDepth:
        voice_.depth = fs * 0.01f * fx::Clamp(v, 0, 100) / 100;  // 100 % sweeps 10 ms either way
        break;
      case kRate:
        // SetBase returns the value to use now, and the clamp keeps the rate given to the voice
        // within 0 to 15 Hz.
        voice_.SetRate(fx::Clamp(rate_.SetBase(v), 0, 15));
        break;
      case kFeedback:
        voice_.SetFeedback(feedback_.SetBase(v / 100));
        break;
      case kWaveform:
        // The list value is read again as an integer, since v holds the float reading. Any entry
        // but 0 picks the sine, in step with WaveformName.
        voice_.shape = desc->Int(index) != 0 ? 1 : 0;
        break;
      default:
        break;
    }
  }

  // Emptying both lines stops old feedback from sounding on after a restart, and the fixed LFO
  // state makes the sweep begin at the same point each time. Delay, depth, rate and feedback keep
  // their settings.
  void Reset() override {
    voice_.left.Clear();
    voice_.right.Clear();
    voice_.lfo = 0;
    voice_.phase = 1073741824;
    voice_.x = 0;
    voice_.y = 0.999999;
  }

 private:
  fx::ChorusVoice voice_;
  fx::AlternatingOffset guard_;
  fx::WetDryMix mix_;
  fx::ClampedModValue rate_, feedback_;
};

}  // namespace

FX_EXPORT_FACTORIES(ChorusDescriptor, ChorusProcessor)
