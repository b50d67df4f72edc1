#pragma once
// What the 8-bit source and destination ids of a patch cord stand for. A voice
// cord and a preset cord read the same source numbering (the preset knows only
// the channel's part of it) but drive different destinations. An id resolves to
// a slot: a named value or destination of the cord's owner, which the owner
// binds to its own members once (CCorvelRoutingMap); ids without an entry
// resolve to no slot at all.
#include <cstdint>

// Values (and two destinations) a cord can read.
enum CorvelSourceSlot : int16_t {
  kSrcNone = -1,
  kSrcXfadeRandom = 0,
  kSrcKey,
  kSrcVelocity,
  kSrcReleaseVelocity,
  kSrcGate,
  // Smoothed controllers in controller-lag order: 0..15 MIDI A..P, 16 pitch
  // wheel, 17 mod wheel, 18 pressure, 19 volume, 20 pan, 21 expression.
  kSrcControllerFirst,
  kSrcPitchWheel = kSrcControllerFirst + 16,
  kSrcModWheel,
  kSrcPressure,
  kSrcVolume,
  kSrcPan,
  kSrcExpression,
  kSrcPedal,
  kSrcFootswitchFirst,  // footswitch 1, 2, the third switch
  kSrcFlipFlopFirst = kSrcFootswitchFirst + 3,
  kSrcKeyGlide = kSrcFlipFlopFirst + 3,
  kSrcKeyCCWindow,
  kSrcModulatorFirst,  // output of the voice modulator of kind 0..25
  kSrcKeyRandomFirst = kSrcModulatorFirst + 26,
  kSrcLagInputFirst = kSrcKeyRandomFirst + 2,  // destinations read as sources
  kSrcChannelLag1 = kSrcLagInputFirst + 2,
  kSrcChannelRamp,
  kSrcChannelLag2,
  kSrcKeyTimer,
  kSrcDCOffset,
  kSrcSummingAmp,  // a destination read as a source
  kSrcFuncGenTriggerFirst,
  kSrcFuncGenGateFirst = kSrcFuncGenTriggerFirst + 3,
  kSourceSlots = kSrcFuncGenGateFirst + 3,
};

// What a voice cord drives.
enum CorvelVoiceDestinationSlot : int16_t {
  kDstNone = -1,
  kDstNothing = 0,  // an entry that deliberately connects nowhere
  kDstKeySustain,
  kDstLoopSelectContinuous,
  kDstLoopSelectJump,
  kDstFinePitch,
  kDstPitch,
  kDstGlideRate,
  kDstChorusAmount,
  kDstChorusInitialItd,
  kDstSampleStart,
  kDstSampleLoop,
  kDstSampleRetriggerMinus,
  kDstOscSpeed,
  kDstFilterFrequency,
  kDstFilterResonance,
  kDstRealtimeResonance,
  kDstSampleRetriggerPlus,
  kDstMainVolume,
  kDstControllerVolume,
  kDstLagVolume,
  kDstPan,
  kDstCrossfade,
  kDstSendFirst,  // main, aux 1..3
  // Envelope e (0 amplitude, 1 filter, 2 auxiliary), input k: 0 rates,
  // 1 attack, 2 decay, 3 release, 4 sustain, 5 trigger.
  kDstEnvelopeFirst = kDstSendFirst + 4,
  kDstLfoFrequencyFirst = kDstEnvelopeFirst + 18,
  kDstLfoTriggerFirst = kDstLfoFrequencyFirst + 2,
  kDstLagInputFirst = kDstLfoTriggerFirst + 2,
  kDstLagRateFirst = kDstLagInputFirst + 2,
  // Function generator g, input k: 0 rate, 1 retrigger, 2 length, 3 direction.
  kDstFuncGenFirst = kDstLagRateFirst + 2,
  kDstKeyTimerRate = kDstFuncGenFirst + 12,
  kDstWetDry,
  kDstSummingAmp,
  kDstUtilityFirst,  // switch, absolute value, diode, flip-flop, quantizer, 4x gain
  kDstCordAmountFirst = kDstUtilityFirst + 6,  // user cords 1..36
  kVoiceDestinationSlots = kDstCordAmountFirst + 36,
};

// What a preset cord drives.
enum CorvelPresetDestinationSlot : int16_t {
  kPDstNone = -1,
  kPDstSendFirst = 0,  // post-effect main, aux 1..3
  kPDstChannelLag1In = 4,
  kPDstChannelLag1Rate,
  kPDstChannelRampRate,
  kPDstChannelLag2In,
  kPDstChannelLag2Rate,
  kPDstEffectModFirst,  // 4 for insert A, then 4 for insert B
  kPresetDestinationSlots = kPDstEffectModFirst + 8,
};

// The source slot of the output of the voice modulator of a kind (0..25).
constexpr int CorvelModulatorSource(int kind) { return static_cast<int>(kSrcModulatorFirst) + kind; }

constexpr int kEnvelopeInputs = 6;
constexpr int kFuncGenInputs = 4;

struct CorvelSourceEntry {
  int16_t slot = kSrcNone;
  float offset = 0;
  const char* name = nullptr;  // the editor's text
};

struct CorvelDestinationEntry {
  int16_t slot = kDstNone;
  const char* name = nullptr;
};

namespace CorvelRoutingTables {

// Ids at or above these are never resolved by any cord.
constexpr int kSourceCount = 223;
constexpr int kDestinationCount = 204;
// The preset's own tables are shorter; ids past them resolve to nothing.
constexpr int kPresetSourceEntries = 204;
constexpr int kPresetDestinationEntries = 160;
constexpr int kVoiceUserCords = 36;
constexpr int kPresetCords = 16;

// The entry of an id; an id without one (or outside the table) gives slot none.
const CorvelSourceEntry& VoiceSource(int id);
const CorvelSourceEntry& PresetSource(int id);
// "Amp Volume" (64) drives one of three volume destinations by the cord's
// source: controllers, lags and timers, or everything else.
CorvelDestinationEntry VoiceDestination(int id, int sourceId);
const CorvelDestinationEntry& PresetDestination(int id);

// True for the slots a cord reads as a destination (evaluated first).
bool SourceIsDestination(int slot);

}  // namespace CorvelRoutingTables
