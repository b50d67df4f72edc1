#pragma once
// One sounding instance of a bank voice for one key on one channel. The engine
// builds all of them with itself; notes only move them between its lists.
#include <cstdint>

#include "engine/base/CorvelNoise.h"
#include "engine/filter/CorvelRTFilter.h"
#include "engine/mod/CorvelRTEnvelope.h"
#include "engine/mod/CorvelRTFuncGen.h"
#include "engine/mod/CorvelRTLFO.h"
#include "engine/mod/CorvelRTLag.h"
#include "engine/mod/CorvelRTRouting.h"
#include "engine/mod/CorvelRoutingMap.h"
#include "engine/voice/CorvelRTSampleZone.h"
#include "model/CorvelRouting.h"
#include "platform/CorvelLinkList.h"

class CCorvelBuffer;
class CCorvelRenderContext;
class CCorvelMidiState;
class CCorvelPreset;
class CCorvelRateTables;
class CCorvelVoice;

// The voice's own block of output and what the block render carries from one
// block into the next for a voice that starts inside a block.
struct CCorvelVoiceBus {
  virtual ~CCorvelVoiceBus() {}
  CCorvelBuffer* buffer = nullptr;
  int startOffset = 0;
  float mainGain = 0, mainStep = 0;
  float bypassGain = 0, bypassStep = 0;
  float sendGain[3] = {}, sendStep[3] = {};
  bool split = false;
  bool finished = false;
};

// The buffers a voice's zones render through within one block: nothing in
// them outlives the block, so every voice a thread renders shares one pair.
struct CorvelVoiceScratch {
  CCorvelBuffer* oscillator = nullptr;
  CCorvelBuffer* filter = nullptr;
  // The audio thread's only: the bus of a voice mixed as soon as it is
  // rendered, which carries nothing into the next block.
  CCorvelBuffer* bus = nullptr;
};

// Controller lags of a voice, by index.
enum CorvelVoiceLag {
  kCorvelLagPitchWheel = 16,
  kCorvelLagModWheel = 17,
  kCorvelLagPressure = 18,
  kCorvelLagVolume = 19,
  kCorvelLagPan = 20,
  kCorvelLagExpression = 21,
  kCorvelLagMaster = 22,
  kCorvelLagAmpVolume = 23,
  kCorvelLagAmpPan = 24,
};

class CCorvelRTVoice : public CCorvelDoubleLinkObject {
 public:
  static constexpr int kLags = 25;
  static constexpr int kMaxCords = 38;
  static constexpr int kBuiltInCords = 2;
  static constexpr int kModulatorKinds = 26;

  // Takes the bus buffer and the filter; the oscillator and filter buffers are
  // the audio thread's scratch, shared with the other voices and not owned.
  // Zone players come from and go back to the pool. Without a filter (or its
  // buffer) the zones play unfiltered.
  CCorvelRTVoice(CCorvelRenderContext* engine, CCorvelMidiState* midi, const CCorvelRateTables* tables, int blockSize,
                 CCorvelBuffer* busBuffer, CCorvelBuffer* oscillatorBuffer, CCorvelRTSampleZoneList* zonePool,
                 CCorvelRTFilter* filter = nullptr, CCorvelBuffer* filterBuffer = nullptr);
  virtual ~CCorvelRTVoice();
  CCorvelRTVoice(const CCorvelRTVoice&) = delete;
  CCorvelRTVoice& operator=(const CCorvelRTVoice&) = delete;

  void Start(const CCorvelVoice* voice, const CCorvelPreset* preset, int channel, int key, int transpose,
             float velocity, int previousKey, float amplitude, float level, float pan, float tune, float random,
             CCorvelRTVoice* predecessor);
  void Retrigger(int key, int transpose, float velocity, int previousKey);
  void Release(float releaseVelocity);
  void Fade();
  void ClearZones();
  // Every zone player not already ending fades out and then goes back to the pool.
  void EndZones();
  void StartZones(float velocity);
  void ConfigureModulators();
  const CCorvelRTSampleZoneList& Zones() const { return zones_; }
  // Renders one block into the voice bus; true once the voice has finished.
  bool Render(CCorvelBuffer* bus);
  // The same render for any thread: zone players that stop are only set aside,
  // the shared zone pool and the samples' use counts stay untouched until the
  // audio thread calls ReturnSpentZones. A thread other than the audio thread
  // gives its own scratch buffers.
  bool RenderDeferred(CCorvelBuffer* bus, const CorvelVoiceScratch* scratch = nullptr);
  // Renders up to kGroup voices as RenderDeferred renders each, voice i into
  // outs[i] through scratch[i] (null: the voice's own buffers; no two voices
  // the same); true in finished[i] once voice i has finished. The filters of
  // the voices that play one filtered stereo zone run in shared passes.
  static constexpr int kGroup = 8;
  static void RenderGroup(CCorvelRTVoice* const* voices, CCorvelBuffer* const* outs,
                          const CorvelVoiceScratch* const* scratch, bool* finished, int count);
  void ReturnSpentZones();
  // Ask the caches for what the next Render reads, so that the loads of a
  // voice rendered later overlap the work before it; only hints, nothing is
  // changed. PrefetchState reads nothing of the voice (its own fields, the
  // destinations, the lags, its lists); PrefetchParts follows those lists (the
  // modulators, cords, buffers, zone players) and so pays off once the state
  // has arrived: a block loop asks for the state two voices ahead and for the
  // parts one voice ahead (PrefetchAhead).
  void PrefetchState() const;
  void PrefetchParts() const;

  void SetTempo(float bpm);
  // A voice edit, between blocks on the audio thread (the engine queues it there).
  void UpdateParameter(int id);
  void StepGlide();
  void ApplyPitch(float semitones);
  void ComputeLevels(float* gain, float* pan);
  void RetriggerSample();
  void UpdateKeyTimer();
  void UpdateCost();
  // Seeds the two key-random generators.
  void SeedNoise(uint64_t clock);
  // A controller change on the voice's channel: the lag glides to it.
  void SetLagTarget(int index, float value);
  // "Key Sustain" back to 0 and the hold cleared (engine reset).
  void ClearHold();

  // The routing of the voice, for the engine and for tests.
  CCorvelRoutingMap& Map() { return map_; }
  CCorvelRTFilter* Filter() const { return filter_; }
  const CorvelVoiceFilterBlock& FilterBlock() const { return filterBlock_; }
  int CordCount() const { return cordCount_; }
  CCorvelRTVoiceRouting& Cord(int i) { return cords_[i]; }
  int ModulatorCount() const { return modulatorCount_; }
  CCorvelRTModulator* ModulatorOfKind(int kind) const {
    return kind >= 0 && kind < kModulatorKinds ? byKind_[kind] : nullptr;
  }

  // The next voice of the list the voice is in (free, pending or a channel's).
  CCorvelRTVoice* Next() const { return static_cast<CCorvelRTVoice*>(next); }

  // Per-block results.
  int oscillatorCount = 0;
  float cost = 0;

  // Flags.
  bool gate = false, held = false, fading = false, fadeMark = false;
  bool releaseTriggerVoice = false, releaseTriggerArmed = false;
  bool latch = false, decibelLaw = true, lagsActive = false;
  // Speed mode: the timeline follows the engine tempo (the channel's tempo
  // follow), and the oscillator block's speed transposes the timeline.
  bool tempoFollow = false, speedTranspose = false;
  bool pending = false;  // on the pending list, not yet admitted
  bool counted = false;  // holds a place in its assign group's counter

  // Note data.
  int channel = 0, key = 0, group = 0, mode = 0;
  const CCorvelVoice* bankVoice = nullptr;
  const CCorvelPreset* preset = nullptr;
  float velocity = 0, releaseVelocity = 0, keyScaled = 0;
  int transpose = 0;
  int pitchKey = 0, glideStartKey = 0;
  float glidePitch = 0, glideRate = 0, glideOffset = 0;
  float amplitude = 0, levelFactor = 1, panOffset = 0, tuneOffset = 0, random = 0;
  float keyRandom[2] = {};
  float gateLevel = 0;
  float keyTimer = 0;
  double delayAmount = 0, delayThreshold = 0, delayIncrement = 0, delayElapsed = 0;

  // What the block render reads of the modulated sends, evaluated each block.
  float sendMain = 1, sendAux[3] = {}, effectAmount = 1;

  // Modulation destinations (see the voice routing tables for what drives them).
  CCorvelDestination keySustain, loopSelectContinuous, loopSelectJump, finePitch;
  CCorvelScaledDestination pitch, pitchWheel;
  CCorvelDestination glideRateInput, chorusAmount, chorusItd, sampleStart, sampleLoop;
  CCorvelDestination retriggerMinus, retriggerPlus, oscSpeed;
  CCorvelDestination filterFrequency, filterResonance, realtimeResonance;
  CCorvelDestination mainVolume{CCorvelDestination::kProduct, 1.0f}, controllerVolume, lagVolume;
  CCorvelDestination ampPan{CCorvelDestination::kSum, 0.5f}, ampCrossfade;
  CCorvelDestination sends[4];
  CCorvelDestination wetDry, keyTimerRate, summingAmp;
  CCorvelDestination envelopeGain{CCorvelDestination::kProduct, 1.0f};
  float lastRetriggerMinus = 0, lastRetriggerPlus = 0;

  CCorvelRTCCLag lags[kLags];
  // Modulators, by kind: envelopes 0..2 (amplitude, filter, auxiliary), LFOs
  // 3, 4, lags 5, 6, clocks 7..14, random 15, 16, utilities 17..22, function
  // generators 23..25.
  CCorvelRTEnvelope envelopes[3];
  CCorvelRTLFO lfos[2];
  CCorvelRTLag lagModulators[2];
  CCorvelRTLFO clocks[8];
  CCorvelRTRandom randoms[2];
  CCorvelRTSwitch switchModulator;
  CCorvelRTAbsoluteValue absoluteValue;
  CCorvelRTDiode diode;
  CCorvelRTFlipFlop flipFlop;
  CCorvelRTQuantizer quantizer;
  CCorvelRT4XGain gain4x;
  CCorvelRTFuncGen funcGens[3];
  float envelopeAmount = 1;
  float keyCCWindow = 0;
  float pedal = 0, footswitches[3] = {}, flipFlops[3] = {};

  CCorvelVoiceBus bus;
  // Levels of the previous block.
  float previousMain = 0, previousBypass = 0, previousEffect = 1, previousSend[3] = {};

 private:
  // One block's walk over the zones, in steps that a paired render can
  // interleave with another voice's.
  struct ZonePass {
    CCorvelBuffer* bus = nullptr;
    CCorvelBuffer* oscillator = nullptr;
    CCorvelBuffer* filter = nullptr;
    float gain = 0, pan = 0;
    bool filtered = false, anySounding = false, zonesChanged = false, written = false;
  };
  // The block's control work; false where no zone renders, with the result in finished.
  bool RenderControl(ZonePass& p, CCorvelBuffer* b, bool* finished);
  void BeginZonePass(ZonePass& p, const CorvelVoiceScratch* scratch);
  bool OscillateZone(ZonePass& p, CCorvelRTSampleZone* z);
  void FilterZone(ZonePass& p, CCorvelRTSampleZone* z);
  void FinishZone(ZonePass& p, CCorvelRTSampleZone* z, bool sounding);
  bool FinishPass(ZonePass& p);
  bool RenderZones(ZonePass& p);
  // The only zone, where the voice plays one through its filter.
  CCorvelRTSampleZone* PairableZone(const ZonePass& p) const;
  void TakeControllers();
  void ReturnZone(CCorvelRTSampleZone* z);
  void SetZoneAside(CCorvelRTSampleZone* z);
  void ConfigureFromBank(int transposeIn);
  void BindRouting();
  void ResetDestinations();
  void ConnectCords();
  void ListLiveCords();
  void TriggerModulators(CCorvelRTVoice* predecessor);
  void FillFilterBlock();
  void FeedFilter();
  void ApplyLoopModulation();
  void SelectLoops();
  void StartSpeedModes();
  bool SampleRetriggerDue();
  void TakeTailCount();
  float WindowOf(int value, const void* window) const;
  // The pitch key on the preset's tuning: the key scale the zones play from.
  float TunedPitchKey() const;
  float VolumeOf(float c7) const;

  CCorvelRenderContext* engine_;
  CCorvelMidiState* midi_;
  const CCorvelRateTables* tables_;
  int blockSize_;
  double blockReciprocal_;
  float lagStep_;
  CCorvelBuffer* oscillatorBuffer_;
  CCorvelRTSampleZoneList* pool_;
  CCorvelRTSampleZoneList zones_{true};
  // Zone players that stopped in a render, still holding their sample's use.
  CCorvelDoubleLinkList spent_;
  CCorvelRTFilter* filter_;
  CCorvelBuffer* filterBuffer_;
  // What each block walks, together; what only a note start reads follows.
  int modulatorCount_ = 0;
  int liveCordCount_ = 0;
  float dcOffset_ = 1.0f;
  CCorvelRTModulator* modulators_[kModulatorKinds] = {};
  CCorvelRTRouting* cordList_[kMaxCords] = {};  // the connected cords not settled, in order
  CCorvelRTVoiceRouting cords_[kMaxCords];
  int cordCount_ = 0;
  CCorvelRTModulator* byKind_[kModulatorKinds] = {};
  CorvelVoiceFilterBlock filterBlock_;
  CCorvelRoutingMap map_;
  // The records of the two built-in cords: amplitude envelope into the
  // envelope gain, pitch wheel into the bend destination.
  CCorvelRouting builtIn_[kBuiltInCords];
};

// Before the render of `v` in a walk of a voice list.
inline void PrefetchAhead(const CCorvelRTVoice* v) {
  if (const CCorvelRTVoice* next = v->Next()) {
    next->PrefetchParts();
    if (const CCorvelRTVoice* after = next->Next()) after->PrefetchState();
  }
}

inline CCorvelRTVoice* FirstVoice(const CCorvelRTVoiceList& list) {
  return static_cast<CCorvelRTVoice*>(list.GetFirst());
}
