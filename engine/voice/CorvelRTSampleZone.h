#pragma once
// A zone player plays one sample zone of a sounding voice: its oscillator (two
// with chorus), its share of the voice's filter state, and the zone's gain, fade
// and pan as it adds into the voice bus. All of them exist from the engine's
// construction; notes only move them between intrusive lists.
#include <cstdint>

#include "engine/filter/CorvelRTFilter.h"
#include "platform/CorvelLinkList.h"

class CCorvelBuffer;
class CCorvelFloatTable;
class CCorvelOscillator;
class CCorvelRateTables;
class CCorvelRTOscillator;
class CCorvelSample;
class CCorvelSampleZone;
class CCorvelOscillatorFactory;
class UCvRTOscillatorCreator;

class CCorvelRTSampleZone : public CCorvelDoubleLinkObject {
 public:
  enum FadeState : int32_t { kFadingIn = 0, kSteady = 6, kFadingOut = 7, kStopped = 8 };
  static constexpr int kFilterBlocks = 12;

  // The oscillators come from the factory, for its rate and block size.
  CCorvelRTSampleZone(CCorvelOscillatorFactory& factory, UCvRTOscillatorCreator* creator);
  ~CCorvelRTSampleZone() override;
  CCorvelRTSampleZone(const CCorvelRTSampleZone&) = delete;
  CCorvelRTSampleZone& operator=(const CCorvelRTSampleZone&) = delete;

  void Setup(const CCorvelSampleZone* zone, const CCorvelOscillator* block, CCorvelSample* sample, float key,
             float noteGain, bool decibelLaw, bool tempoSync);
  void Repitch(float key);
  float StepFade();
  float ComputeGains(float gain, float pan, float width, float* leftToLeft, float* rightToRight, float* leftToRight,
                     float* rightToLeft);
  // Adds the zone into the voice bus; with overwrite (the bus's first zone of
  // the block, the bus not cleared) writes it there instead.
  void Mix(float voiceGain, float pan, CCorvelBuffer* filtered, CCorvelBuffer* voiceBus, bool overwrite = false);

  CCorvelRTSampleZone* Next() const { return static_cast<CCorvelRTSampleZone*>(next); }

  const CCorvelRateTables* tables;
  const CCorvelSampleZone* zone = nullptr;
  const CCorvelOscillator* block = nullptr;
  CCorvelSample* sample = nullptr;
  CCorvelRTOscillator* oscillator1 = nullptr;
  CCorvelRTOscillator* oscillator2 = nullptr;
  float noteGain = 1;
  int32_t framesPerBlock;
  double framesReciprocal;
  float lastGain = 1;
  float leftToLeft = 1, rightToRight = 1, leftToRight = 0, rightToLeft = 0;
  float width = 1;
  bool chorus = false;
  bool ended = false;
  bool decibelLaw = false;
  float fadeLevel = 1;
  float fadeGain = 1;
  int32_t fadeState = kSteady;
  void* filterRaw[kFilterBlocks] = {};
  CorvelFilterZoneState filterState;

 private:
  float PanAt(const float* data, int last, float x) const;
  float FadeStep() const;

  // The pan shares of the last block before the gain, and what they came from.
  struct PanShares {
    float x = 0, w = 0;
    const CCorvelFloatTable* table = nullptr;
    bool twoInputs = false;
    float ll = 0, rr = 0, lr = 0, rl = 0;
  } panKey;
};

// The zone players of a voice hold a use count on their samples; the engine's
// pool does not.
class CCorvelRTSampleZoneList : public CCorvelDoubleLinkList {
 public:
  explicit CCorvelRTSampleZoneList(bool holdsUse = false) : holdsUse(holdsUse) {}
  ~CCorvelRTSampleZoneList() override;
  void Append(Node* node) override;
  bool Remove(Node* node) override;
  CCorvelRTSampleZone* First() const { return static_cast<CCorvelRTSampleZone*>(GetFirst()); }

  bool holdsUse;
};

// Voices move between the engine's lists the same way.
class CCorvelRTVoiceList : public CCorvelDoubleLinkList {};
