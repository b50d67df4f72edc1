// "Flanger (BPM)": the stereo through-zero flanger whose LFO runs one cycle
// per chosen note length at the host's tempo. A trigger and a quick
// parameter restart the LFO; another quick parameter scales its rate by
// powers of two.
#include "effects/framework/FxBlocks3.h"
#include "effects/framework/FxDescriptor.h"
#include "effects/framework/FxFactory.h"
#include "effects/framework/NoteDivisions.h"

namespace {

using fx::FlangerControls;
using fx::ParamSpec;

// Names only the indices ParamChanged handles itself; the rest go to fl_.Apply first. The values
// are row positions in kParams, so moving a row means changing them too.
enum FlangerBpmParam { kDepth = 2, kDivision = 3, kSync = 6, kParamCount = 7 };

constexpr int32_t kContinuous = kFxKindContinuous;
const ParamSpec kParams[kParamCount] = {
    {u"Wet/Dry Mix", u"%", kContinuous, 0, 100, 1, 50, u"Adjusts the wet/dry mix", 1},
    {u"Initial Delay", u"ms", kContinuous, 0, 4, 0.05f, 1.1f, u"Adjusts the initial delay time of the effect signal",
     2},
    {u"Depth", u"%", kContinuous, 0, 100, 1, 50, u"Controls the amount of LFO modulation of the delay time", 3},
    {u"LFO Note Division", u"", kFxKindList, 0, 20, 1, 4, u"Adjusts the rate of the modulating LFO", 4},
    {u"Feedback", u"%", kContinuous, -99, 99, 1, -30, u"Controls the amount of recirculation in the effect", 5},
    {u"Through Zero", u"", kFxKindList, 0, 2, 1, 0, u"Enables the through-zero flanging effect", 6},
    {u"Sync (LFO Phase)", u"", kFxKindTrigger, 0, 1, 1, 0, u"Re-syncs the LFO at zero phase", -1},
};

// The trigger's button text, whatever the entry.
const char16_t* const kSyncNames[] = {u"Sync"};
const char16_t* SyncName(int32_t) { return kSyncNames[0]; }
const fx::EnumSpec kEnums[] = {
    {kDivision, fx::kNoteDivisions, fx::kNoteDivisionNames, fx::NoteDivisionName},
    {FlangerControls::kThroughZero, 3, fx::kThroughZeroNames, fx::ThroughZeroName},
    {kSync, 1, kSyncNames, SyncName},
};
const char16_t* const kQuickNames[] = {u"Wet/Dry Mix", u"Sync", u"Rate", u"Feedback"};

struct FlangerBpmSpec {
  static constexpr int kFields = 7;
  static const FxScalar kInitial[kFields];
  static const fx::EffectSpec kSpec;
};

// The last number of each kParams row is an index into this array: row Depth ends in 3 and finds
// 50, LFO Note Division ends in 4 and finds the integer 4. The trigger ends in -1 because it has
// no stored value.
const FxScalar FlangerBpmSpec::kInitial[kFields] = {{0.1f},    {50.0f},  {1.1f}, {50.0f},
                                                    {.i = 4}, {-30.0f}, {.i = 0}};
const fx::EffectSpec FlangerBpmSpec::kSpec = {
    u"Flanger (BPM)",
    {0xab, 0x22, 0xbe, 0x46, 0xa7, 0xfa, 0xb0, 0x41, 0xbe, 0x38, 0xbd, 0xdf, 0x36, 0x39, 0xce, 0x14},
    1,
    0,
    kParamCount,
    kParams,
    3,
    kEnums,
    4,
    kQuickNames,
    true};

using FlangerBpmDescriptor = fx::Descriptor<FlangerBpmSpec>;

class FlangerBpmProcessor final : public fx::Processor<FlangerBpmDescriptor> {
 public:
  FlangerBpmProcessor(CvFxRTMaster* host_, CFxData* data_, int rate, int block)
      : Processor(host_, data_, rate, block) {
    fl_.Init(host_, rate, fx::FlangerCore::kTempo);
    // The second argument is a position in kQuickNames, 1 for Sync and 2 for Rate, so reordering
    // those names must be matched here.
    sync_.Init(host_, 1, 1, 0, 1);
    rate_.Init(host_, 2, 1, -1, 1);
  }

  bool Ready() const { return fl_.core.Ok(); }

  void Process(float* frames) override {
    // Tempo and quick parameters are read once per block, before Run, so a change applies to the
    // whole block.
    if (tempo_.Poll(host)) fl_.core.SetTempo(tempo_.tempo);
    fl_.mix.Poll();
    // The LFO restarts once each time the source rises above 0.
    if (sync_.Poll()) {
      // Polled values 0, 0.4, 0.7, 0, 0.5 restart the LFO at 0.4 and at 0.5, but not at 0.7, since
      // the value before it was already above 0.
      if (previousSync_ <= 0 && sync_.output > 0) fl_.core.Resync();
      previousSync_ = sync_.output;
    }
    if (rate_.Poll()) fl_.core.SetRateMultiplier(rate_.output);
    fl_.PollFeedback();
    fl_.Run(frames, blockFrames);
  }

  void ParamChanged(int index) override {
    if (!desc) return;
    const float v = desc->Float(index);
    // Apply returns true for an index it has handled, which ends the call; depth, division and
    // sync are left for the lines below.
    if (fl_.Apply(index, v, desc->Int(index))) return;
    if (index == kDepth) fl_.core.SetDepth(fx::Clamp(v, 0, 100) / 100);
    if (index == kDivision) fl_.core.SetDivision(desc->Int(index));
    // A change of the trigger restarts the LFO whatever its value, and leaves previousSync_ alone,
    // so the edge test in Process is not disturbed.
    if (index == kSync) fl_.core.Resync();
  }

  void Reset() override { fl_.core.Clear(); }

 private:
  FlangerControls fl_;
  fx::ClampedModValue sync_, rate_;
  fx::TempoFollower tempo_;
  // Starting at 0 makes a source that is already above 0 at its first poll count as a rise.
  float previousSync_ = 0;
};

}  // namespace

FX_EXPORT_FACTORIES(FlangerBpmDescriptor, FlangerBpmProcessor)
