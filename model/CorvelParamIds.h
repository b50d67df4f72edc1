#pragma once
#include <cstdint>

#include "platform/CorvelValue.h"

class CCorvelEffect;
class CCorvelMultiSetup;
class CCorvelPreset;

// Parameter ids are 16 bits: the low 12 the base number, the upper 4 the
// instance of a repeated block.
constexpr int32_t kCorvelParamInstanceStride = 4096;
// Parameter 0 (wet/dry) .. 24 of an effect record, per instance.
constexpr int32_t kCorvelEffectParamBase = 902;
constexpr int32_t kCorvelEffectParamCount = 25;

// The one table of parameter ids. The same numbers address the bank model,
// the engine's refreshes, the edit commands and the editor views, so they are
// named here once and every layer tests the names and spans below.
namespace CorvelParamId {

// A run of consecutive ids, optionally grouped `stride` ids at a time (a cord
// is source, destination and amount; an LFO five settings).
struct Span {
  int32_t first;
  int32_t last;
  int32_t stride = 1;
  constexpr bool Has(int32_t id) const { return id >= first && id <= last; }
  constexpr int32_t Offset(int32_t id) const { return id - first; }
  constexpr int32_t Group(int32_t id) const { return (id - first) / stride; }
  constexpr int32_t Field(int32_t id) const { return (id - first) % stride; }
};

// --- voice -------------------------------------------------------------------
inline constexpr int32_t kOscLinkTarget = 23;
// Older ids that reach what their twins reach.
inline constexpr int32_t kAmpLevelOld = 24;
inline constexpr int32_t kAmpPanOld = 25;
inline constexpr int32_t kOscTransposeOld = 26;
inline constexpr int32_t kOscFineTuneOld = 27;
inline constexpr Span kTriggerWindowsOld{28, 35};
inline constexpr int32_t kVoiceGroup = 37;
inline constexpr int32_t kAmpLevel = 39;
inline constexpr int32_t kAmpPan = 40;
inline constexpr int32_t kOscCoarseTune = 41;
inline constexpr int32_t kOscFineTune = 42;
inline constexpr int32_t kOscTranspose = 43;
// No field of the model behind it; the engine re-applies the pitch on it.
inline constexpr int32_t kPitchRefresh = 44;
// Key, velocity and third window: low, low fade, high, high fade.
inline constexpr Span kTriggerWindows{45, 56, 4};
inline constexpr int32_t kOscFixedPitch = 57;
inline constexpr int32_t kOscChorusAmount = 58;
inline constexpr int32_t kOscChorusWidth = 59;
inline constexpr int32_t kOscChorusItd = 60;
inline constexpr int32_t kOscKeyDelay = 61;
inline constexpr int32_t kOscSampleOffset = 62;
inline constexpr int32_t kOscGlideRate = 63;
inline constexpr int32_t kOscGlideCurve = 64;
inline constexpr int32_t kOscKeyMode = 65;
inline constexpr int32_t kOscKeyAssignGroup = 66;
inline constexpr int32_t kOscKeyLatch = 67;
inline constexpr int32_t kAmpEnvelopeDynamicRange = 68;
inline constexpr int32_t kAmpOutput = 69;
// Raw segment rate and level of the amp, filter and aux envelopes.
inline constexpr Span kAmpEnvelopeSegments{70, 81, 2};
inline constexpr Span kFilterEnvelopeSegments{93, 104, 2};
inline constexpr Span kAuxEnvelopeSegments{117, 128, 2};
inline constexpr int32_t kFilterFrequency = 83;
inline constexpr int32_t kFilterGain = 84;
inline constexpr Span kFilterMorph{85, 92};
// Frequency, shape, delay, variation, key sync of LFO 1 and LFO 2.
inline constexpr Span kLfos{105, 114, 5};
inline constexpr int32_t kLfo1Frequency = 105;
inline constexpr int32_t kLfo1Delay = 107;
inline constexpr int32_t kLfo1Variation = 108;
inline constexpr int32_t kLfo2Frequency = 110;
inline constexpr int32_t kLfo2Delay = 112;
inline constexpr int32_t kLfo2Variation = 113;
inline constexpr Span kLagRates{115, 116};
// The voice's 36 cords in three runs of source, destination, amount.
inline constexpr Span kVoiceCords1{129, 182, 3};
inline constexpr Span kVoiceCords2{272, 289, 3};
inline constexpr Span kVoiceCords3{555, 590, 3};
inline constexpr int32_t kVoiceCords2First = 18;
inline constexpr int32_t kVoiceCords3First = 24;
inline constexpr int32_t kCordAmountField = 2;
// No field of the model behind it; the engine re-applies the pitch on it.
inline constexpr int32_t kPitchRefresh2 = 308;
inline constexpr Span kOutputLevels{375, 378};
inline constexpr Span kFilterSections{380, 409};
// Five controller windows of five ids: four bounds and the controller.
inline constexpr Span kControllerWindows1{526, 550, 5};
inline constexpr Span kControllerWindows2{597, 621, 5};
inline constexpr int32_t kOscKeyDelayMode = 552;
inline constexpr int32_t kFilterType = 553;
inline constexpr int32_t kAmpClassicResponse = 554;
// Time and level of six segments of the amp, filter and aux envelopes.
inline constexpr Span kEnvelopeTimesLevels{630, 665, 12};
inline constexpr int32_t kBendUpRange = 666;
inline constexpr int32_t kBendDownRange = 667;
// Mode and repeat of the amp, filter and aux envelopes.
inline constexpr Span kEnvelopeModes{669, 674, 2};
inline constexpr Span kLfoTempoSync{675, 676};
inline constexpr int32_t kWetDry = 868;
inline constexpr int32_t kMute = 869;
inline constexpr int32_t kSolo = 870;
inline constexpr int32_t kOscSpeed = 876;
inline constexpr int32_t kOscLoopSelect = 877;
inline constexpr int32_t kOscLoopStart = 878;
// Function generator 1; generators 2 and 3 are the same ids one and two
// instances up.
inline constexpr int32_t kFuncGenTempoSync = 1000;
inline constexpr int32_t kFuncGenRate = 1001;
inline constexpr int32_t kFuncGenSync = 1002;
inline constexpr int32_t kFuncGenSmooth = 1003;
inline constexpr int32_t kFuncGenDirection = 1004;
inline constexpr int32_t kFuncGenLength = 1005;
inline constexpr int32_t kFuncGenSteps = 1006;  // 64 values, then 64 triggers
inline constexpr Span kFuncGen{1000, 1133};

// --- preset ------------------------------------------------------------------
inline constexpr int32_t kPresetTranspose = 0;
inline constexpr int32_t kPresetVolume = 1;
inline constexpr Span kInitialControllers1{2, 5};
inline constexpr Span kInitialControllers2{513, 524};
inline constexpr int32_t kTuningTable = 668;
inline constexpr Span kChannelLagRates{684, 685};
inline constexpr int32_t kChannelRampTime = 686;
inline constexpr int32_t kPolyKeyTimer = 687;
// Sixteen preset cords of source, destination, amount.
inline constexpr Span kPresetCords{688, 735, 3};
// The engine's preset players follow the first twelve of them.
inline constexpr Span kEnginePresetCords{688, 723, 3};
inline constexpr int32_t kInitialTempo = 750;
inline constexpr int32_t kLockTempo = 751;
inline constexpr int32_t kWindowEnable = 780;
inline constexpr int32_t kWindowLow = 781;
inline constexpr int32_t kWindowHigh = 782;
inline constexpr Span kPresetSends{896, 899};
inline constexpr int32_t kEffectAIndex = 900;
inline constexpr int32_t kEffectAType = 901;
inline constexpr int32_t kEffectBIndex = kEffectAIndex + kCorvelParamInstanceStride;
inline constexpr int32_t kEffectBType = kEffectAType + kCorvelParamInstanceStride;
inline constexpr Span kEffectAParams{kCorvelEffectParamBase, kCorvelEffectParamBase + kCorvelEffectParamCount - 1};
inline constexpr Span kEffectBParams{kEffectAParams.first + kCorvelParamInstanceStride,
                                     kEffectAParams.last + kCorvelParamInstanceStride};

// --- multisetup and engine-wide ----------------------------------------------
inline constexpr int32_t kTempo = 319;
inline constexpr int32_t kPartProgram = 321;
inline constexpr int32_t kPartSendMode = 322;
inline constexpr int32_t kPartVolume = 323;
inline constexpr int32_t kPartPan = 324;
// A part's sixteen controllers: twelve, then four more.
inline constexpr Span kPartControllers1{327, 338};
inline constexpr Span kPartControllers2{677, 680};
inline constexpr int32_t kPartFilterType = 551;
inline constexpr int32_t kPartOutputBus = 628;
inline constexpr int32_t kMasterOutput = 629;
inline constexpr int32_t kMasterTuning = 183;
inline constexpr int32_t kMasterTranspose = 184;
inline constexpr int32_t kMasterVolume = 681;
inline constexpr int32_t kLimiterEnable = 682;
inline constexpr int32_t kLimiterRelease = 683;
inline constexpr Span kPartInsertEnables{800, 801};
inline constexpr int32_t kPartTempoLock = 820;
inline constexpr Span kMasterEnables{864, 866};
// Master effects 1..3 are instances 2..4 of the effect ids.
inline constexpr int32_t kMasterEffectFirstInstance = 2;
inline constexpr int32_t kMasterEffectIndex = 900 + kMasterEffectFirstInstance * kCorvelParamInstanceStride;  // 9092
inline constexpr int32_t kMasterEffectType = kMasterEffectIndex + 1;

// --- predicates ----------------------------------------------------------------

// The master effect slot (0..2) of an instance-shifted id, or -1.
constexpr int32_t MasterInstanceOf(int32_t id, int32_t base) {
  for (int32_t m = 0; m < 3; ++m)
    if (id == base + m * kCorvelParamInstanceStride) return m;
  return -1;
}
constexpr bool IsMasterEffectIndex(int32_t id) { return MasterInstanceOf(id, kMasterEffectIndex) >= 0; }
constexpr bool IsMasterEffectType(int32_t id) { return MasterInstanceOf(id, kMasterEffectType) >= 0; }
constexpr bool IsMasterEffectParam(int32_t id) {
  for (int32_t m = 0; m < 3; ++m) {
    const int32_t shift = (kMasterEffectFirstInstance + m) * kCorvelParamInstanceStride;
    if (id >= kEffectAParams.first + shift && id <= kEffectAParams.last + shift) return true;
  }
  return false;
}
// A parameter of the insert effect record of slot A or B.
constexpr bool IsEffectParamA(int32_t id) { return kEffectAParams.Has(id); }
constexpr bool IsEffectParamB(int32_t id) { return kEffectBParams.Has(id); }
constexpr bool IsEffectParam(int32_t id) { return IsEffectParamA(id) || IsEffectParamB(id); }
constexpr bool IsEffectChoice(int32_t id) {
  return id == kEffectAIndex || id == kEffectAType || id == kEffectBIndex || id == kEffectBType;
}

// A setting of the voice's filter: frequency, gain, morph bytes, sections.
constexpr bool IsFilterParam(int32_t id) {
  return id == kFilterFrequency || id == kFilterGain || kFilterMorph.Has(id) || kFilterSections.Has(id);
}

// The voice cord (0..35) and its field (0 source, 1 destination, 2 amount).
constexpr bool VoiceCordOf(int32_t id, int32_t& cord, int32_t& field) {
  const Span runs[] = {kVoiceCords1, kVoiceCords2, kVoiceCords3};
  const int32_t firsts[] = {0, kVoiceCords2First, kVoiceCords3First};
  for (int32_t r = 0; r < 3; ++r) {
    if (!runs[r].Has(id)) continue;
    cord = firsts[r] + runs[r].Group(id);
    field = runs[r].Field(id);
    return true;
  }
  return false;
}
constexpr bool IsVoiceCordAmount(int32_t id) {
  int32_t cord = 0, field = 0;
  return VoiceCordOf(id, cord, field) && field == kCordAmountField;
}
constexpr bool IsPresetCordAmount(int32_t id) {
  return kPresetCords.Has(id) && kPresetCords.Field(id) == kCordAmountField;
}
// The initial controller (0..15) of a preset id, or -1.
constexpr int32_t InitialControllerOf(int32_t id) {
  if (kInitialControllers1.Has(id)) return kInitialControllers1.Offset(id);
  if (kInitialControllers2.Has(id)) return kInitialControllers2.Offset(id) + kInitialControllers1.Offset(kInitialControllers1.last) + 1;
  return -1;
}
// The part controller (0..15) of a multisetup id, or -1.
constexpr int32_t PartControllerOf(int32_t id) {
  if (kPartControllers1.Has(id)) return kPartControllers1.Offset(id);
  if (kPartControllers2.Has(id)) return kPartControllers2.Offset(id) + kPartControllers1.Offset(kPartControllers1.last) + 1;
  return -1;
}

}  // namespace CorvelParamId

// The type of the effect in a slot as its catalogue index (an integer) or its
// type code (a float); -1 or -1.0 when the slot is empty, the record has no
// definition or there is no catalogue.
CorvelValue CorvelEffectTypeValue(const CCorvelEffect* slot, bool asTypeCode);

// When the id names a parameter of an effect record (instance `firstInstance`
// .. firstInstance + count - 1), gives the instance offset and the record's
// parameter index.
bool CorvelEffectParamOfId(int32_t id, int32_t firstInstance, int32_t count, int32_t& which, int32_t& index);

// A preset's parameter wherever it lives: the records of effects A and B (an
// empty slot answers nothing), every other id in the preset.
void CorvelPresetParamById(CCorvelPreset& preset, int32_t id, CorvelValue& value, int32_t mode);
// The master effect records' parameters of a multisetup. False when the id is
// not one of them.
bool CorvelMasterEffectParam(CCorvelMultiSetup& multi, int32_t id, CorvelValue& value, int32_t mode);
