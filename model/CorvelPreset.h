#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "model/CorvelChunkUtil.h"
#include "model/CorvelEffect.h"
#include "model/CorvelK7Effect.h"
#include "model/CorvelModulator.h"
#include "model/CorvelRouting.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"

class CCorvelStream;

// The playable instrument of a bank: voices, links to other presets, preset
// cords, lags and ramps, two insert effects and the global settings.
class CCorvelPreset : public CCorvelObject {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("K8P1");
  static constexpr CorvelTag kLegacyTag = CorvelMakeTag("K7P1");
  static constexpr int32_t kNameChars = 32;
  static constexpr int32_t kControllers = 16;
  static constexpr int32_t kLabelChars = 16;
  static constexpr int32_t kCords = 16;
  static constexpr int32_t kEffectSlots = 2;
  static constexpr uint32_t kHeaderVersion = 3;
  static constexpr int32_t kLegacyHeaderBytes = 82;

  // A new preset with one default voice.
  CCorvelPreset();
  CCorvelPreset(const CCorvelPreset& other);
  CCorvelPreset& operator=(const CCorvelPreset&) = delete;
  ~CCorvelPreset() override;

  // "K8P1" writes the own body, any other tag the older body.
  virtual void Write(CCorvelStream* stream, CorvelTag tag);

  // Reads a body (the stream behind the object index) into a preset made with
  // MakeForReading; the body ends at bodyEnd.
  void ReadBody(CCorvelStream* stream, CorvelTag tag, int64_t bodyEnd);
  static CCorvelPreset* MakeForReading();

  void GetName(std::u16string& text) const;
  void GetCategory(std::u16string& text) const;
  void SetName(const char16_t* text, int32_t length);
  void SetCategory(const char16_t* text, int32_t length);

  void SetEffectByIndex(int32_t slot, int32_t catalogueIndex);
  void SetEffectByTypeCode(int32_t slot, float typeCode);
  CCorvelEffect* GetEffect(int32_t slot) const { return slot >= 0 && slot < kEffectSlots ? effects_[slot] : nullptr; }
  // Puts a record into a slot, taking one reference; releases the old one.
  void SetEffect(int32_t slot, CCorvelEffect* effect);

  void CreateModulators();
  void RebuildActiveModulators();
  void SeparateLinks();
  void UpdateVoiceSolo();
  void SplitVoiceByZone(int32_t voiceIndex);
  // 1 / (high - low), 0 when that is negative or not a number.
  void UpdateWindowScale();

  // Parameters by id: mode 0 reads into value, 1 sets from it, others do nothing.
  void Param(int32_t id, CorvelValue& value, int32_t mode);
  void EffectTypeIndex(int32_t slot, CorvelValue& value, int32_t mode);
  void EffectTypeCode(int32_t slot, CorvelValue& value, int32_t mode);
  void WindowLow(CorvelValue& value, int32_t mode);
  void WindowHigh(CorvelValue& value, int32_t mode);

  CCorvelVoiceList* GetVoices() const { return voices_.get(); }
  CCorvelVoiceList* GetLinks() const { return links_.get(); }
  CCorvelRoutingList* GetCords() const { return cords_.get(); }
  CCorvelModulatorList* GetModulators() const { return modulators_.get(); }
  CCorvelModulatorList* GetActiveModulators() const { return active_.get(); }
  CCorvelLag* GetLag(int32_t i) const { return i == 0 ? lag1_ : (i == 1 ? lag2_ : nullptr); }
  CCorvelRamp* GetRamp(int32_t i) const { return i == 0 ? ramp1_ : (i == 1 ? ramp2_ : nullptr); }
  CCorvelK7Effect* GetLegacyEffect(int32_t i) const { return i == 0 || i == 1 ? legacyEffects_[i].get() : nullptr; }

  char16_t name[kNameChars] = {};
  char16_t category[kNameChars] = {};
  uint32_t announcedVoiceCount = 0;  // while reading
  uint32_t headerVersion = 0;        // while reading
  int8_t transpose = 0;
  int8_t tuningTable = 0;
  float volume = 1.0f;  // linear gain
  float sends[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  uint8_t windowEnable = 0;
  int16_t windowLow = -1;
  int16_t windowHigh = -1;
  float windowScale = 0.0f;
  uint8_t lockTempo = 0;
  float initialTempo = 0.0f;
  int8_t initialControllers[kControllers] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  char16_t controllerLabels[kControllers][kLabelChars] = {};

 protected:
  struct Empty {};
  explicit CCorvelPreset(Empty);
  void ReadOwnBody(CCorvelStream* stream, int64_t bodyEnd);
  void ReadLegacyBody(CCorvelStream* stream, int64_t bodyEnd);
  void WriteOwnBody(CCorvelStream* stream);
  void WriteLegacyBody(CCorvelStream* stream);
  void ReadVoiceList(CCorvelStream* stream, const CCorvelTagReader& list);
  void ReadCordList(CCorvelStream* stream, const CCorvelTagReader& list);
  void ReadRamps(CCorvelStream* stream);

  friend class CCorvelPresetList;

  CCorvelEffect* effects_[kEffectSlots] = {};
  std::unique_ptr<CCorvelK7Effect> legacyEffects_[2];
  std::unique_ptr<CCorvelVoiceList> voices_;
  std::unique_ptr<CCorvelVoiceList> links_;
  CCorvelLag* lag1_ = nullptr;
  CCorvelLag* lag2_ = nullptr;
  CCorvelRamp* ramp1_ = nullptr;
  CCorvelRamp* ramp2_ = nullptr;
  std::unique_ptr<CCorvelModulatorList> modulators_;
  std::unique_ptr<CCorvelModulatorList> active_;
  std::unique_ptr<CCorvelRoutingList> cords_;
};

class CCorvelPresetList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject* item) override;

  CCorvelPreset* GetPreset(int32_t index) const { return GetAtAs<CCorvelPreset>(index); }
  // Reads the preset of an object chunk (the stream behind its index) and
  // puts it at the chunk's index; K8P1 reads the own body, any other tag the
  // older one. The stream ends behind the body. The preset, or null when the
  // index cannot be used.
  CCorvelPreset* ReadPreset(CCorvelStream* stream, const CorvelObjectChunkHeader& header);
};
