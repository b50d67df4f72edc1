// "Growl": a stereo delay whose delay time the signal itself moves. Each
// side passes a two-pole pre-filter whose output both enters that side's
// line and shifts its read position around the initial delay, in opposite
// directions on the two sides; the lines recirculate by the Color amount.
#include <cmath>

#include "effects/framework/FxBlocks.h"
#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/FxMixEnvelope.h"

namespace {

using fx::ParamSpec;

enum GrowlParam { kMix, kInitial, kDepth, kColor, kPreFilter, kParamCount };

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 50, u"Adjusts the wet/dry mix", 1},
    {u"Initial", u"ms", kContinuous, 0, 15, 1, 5, u"Adjusts the initial delay time of the effect", 2},
    {u"Depth", u"%", kContinuous, 0, 100, 1, 12, u"Adjusts the depth of the growl modulation", 3},
    {u"Color", u"%", kContinuous, -99, 99, 1, 0, u"Tailors the amount of recirculation in the effect", 4},
    {u"Pre-Filter", u"", kContinuous, 0, 1, 0.01f, 0.9f, u"Tames the wild aliasing lurking within the growler", 5},
};

const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Depth", u"Color"};

struct GrowlSpec {
  static constexpr int kFields = 6;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// The last number in each parameter row is its position in this list: Initial has 2 and finds 5.0,
// Depth has 3 and finds 12.0. Position 0 belongs to no parameter.
const FxScalar GrowlSpec::kInitial[kFields] = {{0.1f}, {50.0f}, {5.0f}, {12.0f}, {0.0f}, {0.9f}};
const fx::EffectSpec GrowlSpec::kSpec = {
    u"Growl",
    {0xb7, 0x7a, 0x35, 0xfe, 0xf4, 0x26, 0x86, 0x48, 0xb9, 0xa6, 0x30, 0x08, 0x53, 0x90, 0x99, 0xc7},
    1,
    0,
    kParamCount,
    kParams,
    0,
    nullptr,
    3,
    kQuickNames,
    true};

using GrowlDescriptor = fx::Descriptor<GrowlSpec>;

class GrowlProcessor final : public fx::Processor<GrowlDescriptor> {
 public:
  GrowlProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block) : Processor(host_, data_, rate, block) {
    // 32 ms, rounded half away from zero.
    const int32_t longest = fx::RoundAway(fx::ClampD(rate * 0.032, 0, 1e8));
    // At 48000 Hz this is 1536 frames. The largest Initial, 15 ms or 720 frames, at full Depth and
    // a filter output of 1 reads at 1440, so ordinary swings fit in the line.
    lineL_.Init(longest);
    lineR_.Init(longest);
    for (fx::TwoPoleResonator* f : {&filterL_, &filterR_}) {
      f->sampleRate = static_cast<float>(rate);
      f->mode = 0;
      f->SetRadius(0.5f);
      f->SetFrequency(0);
    }
    mix_.Init(host_, rate);
    depth_.Init(host_, 1, 1, 0, 1);
    color_.Init(host_, 2, 1, -1, 1);
  }

  bool Ready() const { return lineL_.Ok() && lineR_.Ok(); }

  void Process(float* frames) override {
    mix_.Poll();
    // Depth and Color are polled once per block, so both hold still within a block while the mix
    // moves with every frame.
    if (depth_.Poll()) UpdateDepth();
    if (color_.Poll()) UpdateColor();
    for (int32_t f = 0; f < blockFrames; ++f) {
      float* frame = frames + 2 * f;
      mix_.StepLinear();
      // Both sides share one offset per frame. Since l and r already contain it, it reaches the
      // dry path as well as the filters.
      const float guard = guard_.Next();
      const float l = frame[0] + guard;
      const float r = frame[1] + guard;
      // The signal moves the read position; SetDelay keeps any value, NaN
      // included, within the line.
      const float o = filterL_.Step(l);
      // The delay is set before Tick so that this frame's filter output decides where this frame
      // reads. With Initial 5 at 48000 Hz and Depth 12 the centre is 240 frames and the swing
      // 28.8, so an output of 0.5 on both sides gives 254.4 left and 225.6 right.
      lineL_.SetDelay(initialDelay_ + modDepth_ * o);
      const float hL = lineL_.Tick(o);
      const float p = filterR_.Step(r);
      lineR_.SetDelay(initialDelay_ - modDepth_ * p);
      const float hR = lineR_.Tick(p);
      frame[0] = hL * mix_.wet + l * mix_.dry;
      frame[1] = r * mix_.dry + hR * mix_.wet;
    }
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      case kInitial:
        // Stored in frames, not ms. The swing is a share of this delay, so it has to be recomputed
        // along with it.
        initialDelay_ = static_cast<float>(sampleRate) * fx::Clamp(v, 0, 15) / 1000;
        UpdateDepth();
        break;
      case kDepth:
        depth_.SetBase(v / 100);
        UpdateDepth();
        break;
      case kColor:
        color_.SetBase(v / 100);
        UpdateColor();
        break;
      case kPreFilter: {
        const float p = fx::Clamp(v, 0, 1);
        for (fx::TwoPoleResonator* f : {&filterL_, &filterR_}) {
          // The default of 0.9 gives a radius of 0.84 at 1350 Hz; the range runs from 0.3 at 0 Hz
          // to 0.9 at 1500 Hz.
          f->SetRadius(p * 0.6f + 0.3f);
          f->SetFrequency(p * 1500);
        }
        break;
      }
      default:
        break;
    }
  }

  // Drops the sound still held in the lines and filters but keeps delay, depth, color and mix
  // settings as they are.
  void Reset() override {
    lineL_.Clear();
    lineR_.Clear();
    fx::ClearHistory(filterL_);
    fx::ClearHistory(filterR_);
  }

 private:
  void UpdateDepth() { modDepth_ = depth_.output * initialDelay_; }
  // The factor 0.9 holds the recirculation below unity in both directions: Color 99 gives 0.891
  // and -99 gives -0.891.
  void UpdateColor() { lineL_.coefficient = lineR_.coefficient = fx::Clamp(0.9f * color_.output, -1, 1); }

  fx::DelayLine lineL_, lineR_;
  fx::TwoPoleResonator filterL_, filterR_;
  float initialDelay_ = 0, modDepth_ = 0;
  fx::WetDryMix mix_;
  fx::AlternatingOffset guard_;
  fx::ClampedModValue depth_, color_;
};

}  // namespace

FX_EXPORT_FACTORIES(GrowlDescriptor, GrowlProcessor)
