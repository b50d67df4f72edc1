// "Delay (BPM)": a stereo delay whose left and right delay times are note
// lengths at the host's tempo. A change of length loads the idle one of two
// read taps and crossfades to it over 33 ms, so tempo and division changes
// do not click; a damping filter inside each line darkens the echoes, and
// four topologies route the inputs and the feedback between the lines.
#include <cmath>

#include "effects/framework/DelayRouting.h"
#include "effects/framework/FxBlocks2.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/NoteDivisions.h"
#include "effects/framework/WetDryMix.h"

namespace {

using fx::ParamSpec;

enum DelayBpmParam { kMix, kLeftDivision, kRightDivision, kMode, kFeedback, kHfDamping, kParamCount };
static_assert(kMode == fx::kDelayModeParam);

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 0, u"Adjusts the wet/dry mix", 1},
    {u"Left Delay Division", u"", kFxKindList, 0, 20, 1, 4, u"Adjusts the length of the left side echoes", 2},
    {u"Right Delay Division", u"", kFxKindList, 0, 20, 1, 4, u"Adjusts the length of the right side echoes", 3},
    {u"Mode", u"", kFxKindList, 0, 3, 1, 0, u"Selects the topology of the inputs and feedback", 4},
    {u"Feedback", u"%", kContinuous, 0, 99.9f, 1, 0, u"Controls the amount of recirculation in the effect", 5},
    {u"HF Damping", u"", kContinuous, 0, 1, 0.01f, 1, u"Adjusts the high frequency content of repeating echoes", 6},
};

const fx::EnumSpec kEnums[] = {
    {kLeftDivision, fx::kNoteDivisions, fx::kNoteDivisionNames, fx::NoteDivisionName},
    {kRightDivision, fx::kNoteDivisions, fx::kNoteDivisionNames, fx::NoteDivisionName},
    {kMode, 4, fx::kDelayModeNames},
};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Left Delay Division", u"Right Delay Division",
                                       u"Feedback"};

struct DelayBpmSpec {
  static constexpr int kFields = 7;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

const FxScalar DelayBpmSpec::kInitial[kFields] = {{1.0f}, {25.0f}, {.i = 4}, {.i = 4}, {.i = 0}, {0.0f}, {1.0f}};
const fx::EffectSpec DelayBpmSpec::kSpec = {
    u"Delay (BPM)",
    {0x28, 0xd2, 0xb7, 0xe4, 0x40, 0xf8, 0xb6, 0x44, 0x8a, 0xdf, 0xf4, 0x0c, 0xfd, 0x67, 0x2b, 0x7b},
    1,
    0,
    kParamCount,
    kParams,
    3,
    kEnums,
    4,
    kQuickNames,
    true};

using DelayBpmDescriptor = fx::Descriptor<DelayBpmSpec>;

// A delay line of about 4 seconds with two read taps. A new length goes to
// the idle tap and the output crossfades to it; a length asked for while a
// crossfade runs waits for its end, and of several such the last one wins.
class TempoDelayLine {
 public:
  static constexpr double kCrossfadeSeconds = 0.033;

  explicit TempoDelayLine(int32_t rate)
      : line_(static_cast<int32_t>(fx::ClampD(rate * 4.0 + 1.5, 0, 1e8))),
        sampleRate_(rate),
        crossfadeFrames_(static_cast<int32_t>(fx::ClampD(rate * kCrossfadeSeconds, 0, 1e8))) {
    damping_.sampleRate = static_cast<float>(rate);
    tapB_ = line_.readPos;
    current_ = static_cast<int32_t>(line_.maxDelay) - 2;
  }

  bool Ok() const { return line_.Ok(); }

  void SetDivision(int32_t entry) {
    division_ = fx::ClampDivision(entry);
    Update();
  }
  void SetTempo(float t) {
    tempo_ = t;
    Update();
  }
  // v in [-1, 1]: the note is 16 times longer at -1 and 16 times shorter at +1.
  void SetFactor(float v) {
    factor_ = std::ldexp(1.0f, 4 - fx::OctaveStep(v));
    Update();
  }
  void SetCutoff(float hz) { damping_.SetCutoff(hz); }

  float Tick(float x) {
    if (crossfading_) {
      if (remaining_ > 0)
        --remaining_;
      else
        crossfading_ = false;
      SetPosition(target_ - static_cast<float>(remaining_) * step_);
      if (!crossfading_ && pending_) SetLength(pending_);
    }
    line_.Advance(line_.readPos);
    line_.Advance(tapB_);
    line_.Advance(line_.writePos);
    const float out = (weightA_ * *line_.readPos + weightB_ * *tapB_) * damping_.a + damping_.oneMinusA * state_;
    state_ = out;
    line_.lastOut = out;
    *line_.writePos = x;
    return out;
  }

  // The audio history goes; a length still waiting for its turn is kept and
  // both taps take it.
  void Reset() {
    line_.Clear();
    state_ = 0;
    step_ = target_ = remaining_ = 0;
    crossfading_ = false;
    SetPosition(0);
    active_ = 0;
    if (pending_) current_ = pending_;
    pending_ = 0;
    line_.SetDelay(static_cast<float>(current_));
    tapB_ = TapAt(current_);
  }

  int32_t length() const { return current_; }

 private:
  // The note at the tempo in frames, halved until it fits the line. The
  // length stays a float until it fits, so no tempo, however slow, makes an
  // integer of a value out of range.
  void Update() {
    const float tempo = tempo_ >= 0.0001f ? tempo_ : 0.0001f;  // also for NaN
    float d = fx::kNoteLengths[division_] * 240 / tempo * factor_ * static_cast<float>(sampleRate_);
    if (!std::isfinite(d)) d = 0;
    while (d >= line_.maxDelay + 1) d *= 0.5f;
    SetLength(static_cast<int32_t>(d));
  }

  void SetLength(int32_t n) {
    n = fx::ClampInt(n, 2, static_cast<int32_t>(line_.maxDelay));
    if (crossfading_) {
      pending_ = n;
      return;
    }
    if (n == current_) {
      pending_ = 0;
      return;
    }
    active_ ^= 1;
    if (active_ == 1) {
      tapB_ = TapAt(n);
      target_ = 1;
    } else {
      line_.SetDelay(static_cast<float>(n));
      target_ = 0;
    }
    if (crossfadeFrames_ > 0) {
      remaining_ = crossfadeFrames_;
      step_ = (target_ - position_) / static_cast<float>(remaining_);
      crossfading_ = step_ != 0;
    } else {
      SetPosition(target_);
    }
    current_ = n;
    pending_ = 0;
  }

  float* TapAt(int32_t n) const {
    float* p = line_.writePos - fx::ClampInt(n, 2, static_cast<int32_t>(line_.maxDelay));
    return p < line_.buffer ? p + line_.size : p;
  }

  void SetPosition(float x) {
    position_ = x;
    weightA_ = 1 - x;
    weightB_ = x;
  }

  fx::DelayLine line_;  // its read position is tap A
  float* tapB_ = nullptr;
  fx::OnePoleDamping damping_;
  float state_ = 0;
  float position_ = 0, weightA_ = 1, weightB_ = 0;
  int32_t sampleRate_;
  int32_t pending_ = 0;  // 0: none
  int32_t current_;
  int32_t active_ = 0;  // 0 tap A, 1 tap B
  float step_ = 0, target_ = 0;
  int32_t remaining_ = 0;
  int32_t crossfadeFrames_;
  bool crossfading_ = false;
  int32_t division_ = 4;
  float tempo_ = 120;
  float factor_ = 1;
};

class DelayBpmProcessor final : public fx::Processor<DelayBpmDescriptor> {
 public:
  DelayBpmProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block), left_(rate), right_(rate) {
    mix_.Init(host_, rate);
    leftFactor_.Init(host_, 1, 1, -1, 1);
    rightFactor_.Init(host_, 2, 1, -1, 1);
    feedback_.Init(host_, 3, 1, 0, 1);
  }

  bool Ready() const { return left_.Ok() && right_.Ok(); }

  void Process(float* frames) override {
    if (tempo_.Poll(host)) {
      left_.SetTempo(tempo_.tempo);
      right_.SetTempo(tempo_.tempo);
    }
    mix_.Poll();
    if (leftFactor_.Poll()) left_.SetFactor(leftFactor_.output);
    if (rightFactor_.Poll()) right_.SetFactor(rightFactor_.output);
    feedback_.Poll();
    const float fb = feedback_.output;
    mix_.Run(frames, blockFrames, guard_, [&](float& l, float& r, float& wetL, float& wetR) {
      fx::RouteDelays(
          mode_, l, r, fb, outL_, outR_, [this](float x) { return left_.Tick(x); },
          [this](float x) { return right_.Tick(x); });
      wetL = outL_;
      wetR = outR_;
    });
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    switch (index) {
      case kMix:
        mix_.SetPercent(v);
        break;
      case kLeftDivision:
        left_.SetDivision(desc->Int(index));
        break;
      case kRightDivision:
        right_.SetDivision(desc->Int(index));
        break;
      case kMode:
        mode_ = fx::ClampInt(desc->Int(index), 0, 3);
        break;
      case kFeedback:
        feedback_.SetBase(v / 100);
        break;
      case kHfDamping:
        left_.SetCutoff(fx::EchoDampingCutoff(v));
        right_.SetCutoff(fx::EchoDampingCutoff(v));
        break;
      default:
        break;
    }
  }

  void Reset() override {
    left_.Reset();
    right_.Reset();
    outL_ = outR_ = 0;
  }

 private:
  fx::WetDryMix mix_;
  fx::TempoFollower tempo_;
  fx::AlternatingOffset guard_;
  TempoDelayLine left_, right_;
  float outL_ = 0, outR_ = 0;
  int32_t mode_ = 0;
  fx::ClampedModValue leftFactor_, rightFactor_, feedback_;
};

}  // namespace

FX_EXPORT_FACTORIES(DelayBpmDescriptor, DelayBpmProcessor)
