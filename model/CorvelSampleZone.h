#pragma once
#include <cstdint>
#include <memory>

#include "model/CorvelTrapWin.h"
#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"
#include "platform/CorvelSharedField.h"
#include "platform/CorvelTypes.h"
#include "platform/CorvelValue.h"

class CCorvelSample;
class CCorvelStream;
class CCorvelVoice;

// What a zone asks of the bank that holds its samples. The bank container
// implements it; tests give a small fake.
class CCorvelZoneBank {
 public:
  virtual ~CCorvelZoneBank() = default;
  // Frame count of the bank's sample at `sampleIndex`; -1 when there is none.
  virtual int64_t GetZoneSampleFrames(int32_t sampleIndex) = 0;
  // Loads a streamed sample whole into memory (and marks it to be read whole
  // after a save). True when the sample is in memory afterwards or is not
  // streamed; also true for a missing sample.
  virtual bool MakeZoneSampleResident(int32_t sampleIndex) = 0;
  // Rebuilds the links between the sample and the zones that play it; -1 for
  // every sample.
  virtual void RebuildSampleZoneLinks(int32_t sampleIndex) = 0;

  // The answers for one sample object (null: no sample), for implementations.
  static int64_t FramesOf(CCorvelSample* sample);
  static bool MakeResident(CCorvelSample* sample);
};

// Plays one sample of the bank over a key and velocity window of its voice.
class CCorvelSampleZone : public CCorvelObject {
 public:
  static constexpr CorvelTag kHeaderTag = CorvelMakeTag("Zhdr");
  static constexpr CorvelTag kWindowListType = CorvelMakeTag("TWL ");
  static constexpr int32_t kPlayModeCount = 5;  // Forward .. One-shot

  // Parameter ids.
  enum : int32_t {
    kIdSampleIndex = 38,
    kIdOriginalKey = 44,
    kIdVolume = 306,
    kIdPan = 307,
    kIdFineTune = 308,
    kIdKeyLow = 309,  // 309..312 key window, 313..316 velocity window
    kIdVelocityHighFade = 316,
    kIdMute = 871,
    kIdSolo = 872,
    kIdMode = 873,
    kIdStartFrame = 874,
    kIdEndFrame = 875,
  };

  // Without windows the zone is about to be read: ReadWindows gives it both.
  explicit CCorvelSampleZone(bool withWindows = true);
  CCorvelSampleZone(const CCorvelSampleZone& other);
  CCorvelSampleZone& operator=(const CCorvelSampleZone&) = delete;
  ~CCorvelSampleZone() override = default;

  virtual void Write(CCorvelStream* stream, CorvelTag tag = 0) const;
  void WriteHeader(CCorvelStream* stream) const;
  void WriteWindows(CCorvelStream* stream) const;
  void ReadHeader(CCorvelStream* stream);
  void ReadWindows(CCorvelStream* stream);
  // The 22-byte record of the older bank format.
  void WriteK7(CCorvelStream* stream) const;

  void Param(int32_t id, CorvelValue& value, int32_t mode, CCorvelVoice* voice, CCorvelZoneBank* bank);
  bool EnsureSampleInMemory(CCorvelZoneBank* bank) const;

  CCorvelTrapWin* GetKeyWindow() const { return keyWindow_.get(); }
  CCorvelTrapWin* GetVelocityWindow() const { return velocityWindow_.get(); }
  void SetWindows(CCorvelTrapWin* key, CCorvelTrapWin* velocity) {
    keyWindow_.reset(key);
    velocityWindow_.reset(velocity);
  }

  // Both frames -1 (the whole sample) or both set.
  void ClearRange() { startFrame = endFrame = -1; }
  void SetMute(bool on) {
    CorvelStoreShared(mute, static_cast<uint8_t>(on ? 1 : 0));
    silenceFlags = (silenceFlags & ~1) | (on ? 1 : 0);
  }
  // The play mode limited to the named modes, for anything that looks it up.
  int32_t PlayMode() const { return mode < 0 ? 0 : (mode >= kPlayModeCount ? kPlayModeCount - 1 : mode); }

  int16_t sampleIndex = 0;
  float fineTune = 0.0f;
  uint8_t originalKey = 60;
  float gain = 1.0f;
  float pan = 0.5f;
  int32_t startFrame = -1;
  int32_t endFrame = -1;
  uint8_t mute = 0;
  int32_t silenceFlags = 0;
  uint8_t solo = 0;
  int32_t mode = 0;
  int32_t beatIndex = 0;
  double tempo = 0.0;

 protected:
  void SetStartFrame(int32_t value, CCorvelZoneBank* bank);
  void SetEndFrame(int32_t value, CCorvelZoneBank* bank);
  int32_t GetEndFrame(CCorvelZoneBank* bank) const;
  int64_t SampleFrames(CCorvelZoneBank* bank) const { return bank ? bank->GetZoneSampleFrames(sampleIndex) : -1; }

  std::unique_ptr<CCorvelTrapWin> keyWindow_;
  std::unique_ptr<CCorvelTrapWin> velocityWindow_;
};

// A voice's zones. At most 255: the count travels in one byte, so the list
// refuses more rather than losing zones when it is written.
class CCorvelSampleZoneList : public CCorvelList {
 public:
  static constexpr int32_t kMaxZones = 255;

  CCorvelSampleZoneList() = default;
  CCorvelSampleZoneList(const CCorvelSampleZoneList& other);

  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject* item) override;
  // Writes the zones that CountToWrite counts.
  void WriteItems(CCorvelStream* stream) override;

  CCorvelSampleZone* GetZone(int32_t index) const { return GetAtAs<CCorvelSampleZone>(index); }
  // False (the caller keeps the zone) when the list is full.
  bool AppendZone(CCorvelSampleZone* zone);
  // The zones a write emits: the non-empty entries among the first 255.
  int32_t CountToWrite() const;
};
