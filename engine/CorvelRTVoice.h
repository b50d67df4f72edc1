#pragma once
// One sounding instance of a bank voice for one key on one channel. The engine
// builds all of them with itself; notes only move them between its lists.
#include <cstdint>

#include "engine/CorvelNoise.h"
#include "engine/mod/CorvelRTEnvelope.h"
#include "engine/render/CorvelRTSampleZone.h"
#include "platform/CorvelLinkList.h"

class CCorvelBuffer;
class CCorvelExecution;
class CCorvelMidi;
class CCorvelPreset;
class CCorvelRateTables;
class CCorvelVoice;
class UCorvelCreator;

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

  // Takes the two block buffers; zone players come from and go back to the pool.
  CCorvelRTVoice(CCorvelExecution* engine, CCorvelMidi* midi, const CCorvelRateTables* tables, int blockSize,
                 CCorvelBuffer* busBuffer, CCorvelBuffer* oscillatorBuffer, CCorvelRTSampleZoneList* zonePool);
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
  void StartZones(float velocity);
  void ConfigureModulators();
  const CCorvelRTSampleZoneList& Zones() const { return zones_; }
  // Renders one block into the voice bus; true once the voice has finished.
  bool Render(CCorvelBuffer* bus);

  void SetTempo(float bpm);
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

  // The next voice of the list the voice is in (free, pending or a channel's).
  CCorvelRTVoice* Next() const { return static_cast<CCorvelRTVoice*>(next); }

  // Per-block results.
  int oscillatorCount = 0;
  float cost = 0;

  // Flags.
  bool gate = false, held = false, fading = false, fadeMark = false;
  bool releaseTriggerVoice = false, releaseTriggerArmed = false;
  bool latch = false, decibelLaw = true, lagsActive = false;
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

  // Modulation destinations the render reads; until the modulation routing
  // feeds them they hold their bank bases.
  float sendMain = 1, sendAux[3] = {}, effectAmount = 1;
  float ampPan = 0.5f, ampCrossfade = 0, keySustain = 0, glideRateBase = 0;
  float pitchValue = 0, finePitch = 0, chorusValue = 0;
  float envelopeGain = 1, mainVolume = 1, controllerVolume = 0, lagVolume = 0;
  bool pitchDirty = true, glideDirty = false;
  bool sendsDirty = true;

  CCorvelRTCCLag lags[kLags];
  // Envelopes: amplitude, filter, auxiliary. LFOs, lags, clocks, random and
  // function generators join when the modulation routing drives them.
  CCorvelRTEnvelope envelopes[3];
  bool envelopeOn[3] = {};
  float envelopeAmount = 1;
  CCorvelNoise keyNoise[2];

  CCorvelVoiceBus bus;
  // Levels of the previous block.
  float previousMain = 0, previousBypass = 0, previousEffect = 1, previousSend[3] = {};

 private:
  void TakeControllers();
  void ReturnZone(CCorvelRTSampleZone* z);
  float PitchWheel() const;
  void ConfigureFromBank(int transposeIn);
  float WindowOf(int value, const void* window) const;
  float VolumeOf(float c7) const;

  CCorvelExecution* engine_;
  CCorvelMidi* midi_;
  const CCorvelRateTables* tables_;
  int blockSize_;
  double blockReciprocal_;
  float lagStep_;
  CCorvelBuffer* oscillatorBuffer_;
  CCorvelRTSampleZoneList* pool_;
  CCorvelRTSampleZoneList zones_{true};
};

inline CCorvelRTVoice* FirstVoice(const CCorvelRTVoiceList& list) {
  return static_cast<CCorvelRTVoice*>(list.GetFirst());
}
