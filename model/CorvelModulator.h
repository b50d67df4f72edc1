#pragma once
#include <cstdint>

#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"
#include "platform/CorvelTypes.h"

class CCorvelStream;

// Modulator numbers, shared by the model, the cords and the engine.
enum CorvelModulatorNumber : uint32_t {
  kModAmpEnvelope = 0,
  kModFilterEnvelope = 1,
  kModAuxEnvelope = 2,
  kModLfo1 = 3,
  kModLfo2 = 4,
  kModLag1 = 5,
  kModLag2 = 6,
  kModClockFirst = 7,  // 7..14
  kModRandom1 = 15,
  kModRandom2 = 16,
  kModProcessorFirst = 17,  // 17..22
  kModFuncGen1 = 23,        // 23..25
  kModPresetLag1 = 127,
  kModPresetLag2 = 128,
  kModPresetRamp1 = 129,
  kModPresetRamp2 = 130,
};

// The time-varying sources of voices and presets. The base is also the plain
// processor; settings that travel in the owner's chunks write nothing here.
class CCorvelModulator : public CCorvelObject {
 public:
  explicit CCorvelModulator(uint32_t modulatorNumber = 0) : number(modulatorNumber) {}
  CCorvelModulator(const CCorvelModulator&) = default;
  CCorvelModulator& operator=(const CCorvelModulator&) = default;
  ~CCorvelModulator() override = default;

  virtual void Write(CCorvelStream* stream, CorvelTag tag = 0) const;

  float delay = 0.0f;  // 0..1 on the delay table
  uint8_t active = 0;
  uint32_t number = 0;
  uint8_t reserved = 0;
  uint8_t tempoSync = 0;
  uint8_t tempoDelay = 0;
};

struct CorvelEnvelopeSegment {
  float rate = 0.0f;   // 0..1 on the segment table
  float level = 0.0f;  // -1..+1
  uint8_t flag = 0;
};

class CCorvelEnvelope : public CCorvelModulator {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("K8Ev");
  static constexpr int32_t kSegments = 6;  // attack 1, 2, decay 1, 2, release 1, 2

  explicit CCorvelEnvelope(uint32_t modulatorNumber = 0);
  CCorvelEnvelope(CCorvelStream* stream, uint32_t modulatorNumber);
  CCorvelEnvelope(const CCorvelEnvelope&) = default;
  CCorvelEnvelope& operator=(const CCorvelEnvelope&) = default;

  void Write(CCorvelStream* stream, CorvelTag tag = 0) const override;
  // The 14-byte record of the older bank format.
  void WriteK7(CCorvelStream* stream) const;

  float SegmentSeconds(int32_t k) const;
  void SetSegmentFromTime(double seconds, int32_t k);
  void SetLevelKeepingTimes(float percent, int32_t k);
  void TimeParam(float& value, int32_t k, int32_t mode);
  void LevelParam(float& value, int32_t k, int32_t mode);
  void RawLevelParam(float& value, int32_t k, int32_t mode);
  void ModeParam(int32_t& value, int32_t mode);

  CorvelEnvelopeSegment segments[kSegments];
  uint8_t repeat = 0;
  uint8_t mode = 1;

 protected:
  void SetDefaults();
  // The level change the segment covers, 1 where there is none.
  double LevelChange(int32_t k) const;
};

class CCorvelLFO : public CCorvelModulator {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("K8LF");
  static constexpr uint8_t kRandomShape = 255;

  explicit CCorvelLFO(uint32_t modulatorNumber = 0) : CCorvelModulator(modulatorNumber) {}
  CCorvelLFO(CCorvelStream* stream, uint32_t modulatorNumber);
  CCorvelLFO(const CCorvelLFO&) = default;
  CCorvelLFO& operator=(const CCorvelLFO&) = default;

  void Write(CCorvelStream* stream, CorvelTag tag = 0) const override;

  void FrequencyParam(float& value, int32_t mode);
  void ShapeParam(int32_t& value, int32_t mode);
  void DelayParam(float& value, int32_t mode);
  void VariationParam(float& value, int32_t mode);
  void KeySyncParam(int32_t& value, int32_t mode);

  float frequency = 0.5f;  // 0..1 on the rate table
  uint8_t tempoRate = 16;  // note value 1..25
  uint8_t shape = 0;       // 0..15, 255 random; kept as stored
  float variation = 0.0f;
  uint8_t keySync = 0;
};

class CCorvelFuncGen : public CCorvelModulator {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("KFGn");
  static constexpr int32_t kSteps = 64;

  explicit CCorvelFuncGen(uint32_t modulatorNumber = 0) : CCorvelModulator(modulatorNumber) {}
  CCorvelFuncGen(CCorvelStream* stream, uint32_t modulatorNumber);
  CCorvelFuncGen(const CCorvelFuncGen&) = default;
  CCorvelFuncGen& operator=(const CCorvelFuncGen&) = default;

  void Write(CCorvelStream* stream, CorvelTag tag = 0) const override;

  void RateParam(float& value, int32_t mode);
  void SyncParam(int32_t& value, int32_t mode);
  void DirectionParam(int32_t& value, int32_t mode);
  void LengthParam(int32_t& value, int32_t mode);

  // Sync, direction and length are kept as stored; whoever indexes with them
  // takes these limited forms.
  int32_t LastStep() const { return length < 0 ? 0 : (length > kSteps - 1 ? kSteps - 1 : length); }
  int32_t SyncMode() const { return sync < 0 ? 0 : (sync > 2 ? 2 : sync); }
  int32_t DirectionMode() const { return direction < 0 ? 0 : (direction > 5 ? 5 : direction); }

  float rate = 0.5f;       // 0..1 on the rate table
  int32_t tempoRate = 16;  // note value minus 1, 0..24
  int32_t sync = 0;
  int32_t direction = 0;
  uint8_t smooth = 0;
  float stepValues[kSteps] = {};
  uint8_t stepTriggers[kSteps] = {};
  int32_t length = 0;
};

class CCorvelRamp : public CCorvelModulator {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("KRmp");

  explicit CCorvelRamp(uint32_t modulatorNumber = 0) : CCorvelModulator(modulatorNumber) {}
  CCorvelRamp(CCorvelStream* stream, uint32_t modulatorNumber);
  CCorvelRamp(const CCorvelRamp&) = default;
  CCorvelRamp& operator=(const CCorvelRamp&) = default;

  void Write(CCorvelStream* stream, CorvelTag tag = 0) const override;
  // Seconds on the segment table.
  void RateParam(float& value, int32_t mode);

  float rate = 0.25f;
  uint8_t flag = 0;
};

class CCorvelLag : public CCorvelModulator {
 public:
  explicit CCorvelLag(uint32_t modulatorNumber = 0) : CCorvelModulator(modulatorNumber) {}
  CCorvelLag(const CCorvelLag&) = default;
  CCorvelLag& operator=(const CCorvelLag&) = default;

  // Presented as 0..10.
  void RateParam(float& value, int32_t mode);
  // The file form: rate × 10, limited on reading to 0..10 (NaN gives 0).
  void SetRateFromFile(float tenths);

  float rate = 0.0f;
};

class CCorvelRandom : public CCorvelModulator {
 public:
  explicit CCorvelRandom(uint32_t modulatorNumber = 0, float randomLevel = 1.0f)
      : CCorvelModulator(modulatorNumber), level(randomLevel) {}
  CCorvelRandom(const CCorvelRandom&) = default;
  CCorvelRandom& operator=(const CCorvelRandom&) = default;

  float level = 1.0f;
};

// Owns its modulators unless made as a view (the active lists), which never
// deletes what it holds.
class CCorvelModulatorList : public CCorvelList {
 public:
  explicit CCorvelModulatorList(bool owning = true) : owning_(owning) {}
  ~CCorvelModulatorList() override;

  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }

  CCorvelModulator* GetModulator(int32_t index) const { return GetAtAs<CCorvelModulator>(index); }
  // Empties the list without deleting the modulators.
  void Forget();

 private:
  bool owning_;
};
