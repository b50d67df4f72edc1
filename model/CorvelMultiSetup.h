#pragma once
#include <cstdint>

#include "model/CorvelChunkUtil.h"
#include "model/CorvelEffect.h"
#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"

class CCorvelStream;

// One channel of a multisetup. Fields the program does not interpret are
// carried unchanged.
struct CorvelMultiPart {
  int16_t presetNumber = -1;  // bank × 128 + program, -1 none
  uint8_t volume = 127;
  int8_t pan = 0;
  uint16_t word4 = 0;
  uint8_t byte6 = 0;
  int8_t channelSetting = -1;
  int8_t controllers[16] = {};
  uint8_t pairFirst[4] = {0, 0, 127, 0};
  uint8_t pairSecond[4] = {};
  uint8_t filterSetting = 255;
  int8_t outputBus = 0;
};

// The mixer state of the whole instrument: what each of the 64 channels plays,
// the master effects and the tempo.
class CCorvelMultiSetup : public CCorvelObject {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("KVS1");
  static constexpr CorvelTag kCurrentTag = CorvelMakeTag("KVSl");
  static constexpr CorvelTag kLegacyTag = CorvelMakeTag("KVS0");
  static constexpr CorvelTag kVstTag = CorvelMakeTag("KVSt");
  static constexpr uint32_t kVersion = 0x30000;
  static constexpr int32_t kParts = 64;
  static constexpr int32_t kMasterEffects = 3;
  static constexpr int32_t kNameChars = 32;

  CCorvelMultiSetup() { SetDefaults(); }
  // Reads a body (the stream behind the object index) in the form the tag
  // names; it ends at bodyEnd (-1: at the end of the stream).
  CCorvelMultiSetup(CCorvelStream* stream, CorvelTag tag, int64_t bodyEnd = -1);
  CCorvelMultiSetup(const CCorvelMultiSetup& other);
  CCorvelMultiSetup& operator=(const CCorvelMultiSetup&) = delete;
  ~CCorvelMultiSetup() override;

  // "KVS1" and "KVSl" write the current body, any other tag the older one.
  virtual void Write(CCorvelStream* stream, CorvelTag tag);

  // Every field to its default; the master effect slots are emptied without
  // deleting anything.
  void SetDefaults();
  // At most 31 characters.
  void SetName(const char16_t* text, int32_t length);

  CCorvelEffect* GetMasterEffect(int32_t i) const { return i >= 0 && i < kMasterEffects ? masterEffects_[i] : nullptr; }
  // Takes over the record (count 1); deletes what the slot held.
  void SetMasterEffect(int32_t i, CCorvelEffect* effect);
  static bool IsCurrentForm(CorvelTag tag) { return tag == kTag || tag == kCurrentTag; }
  // Reads a part's (or a master effect's) setting by parameter id; sets go to the engine.
  void PartParam(int32_t partIndex, int32_t id, CorvelValue& value) const;

  char16_t name[kNameChars] = {};
  uint16_t headerWord = 0;
  uint8_t headerByte1 = 2;
  uint8_t headerByte2 = 0;
  int8_t masterOutputs[4] = {-1, -1, -1, -1};
  CorvelMultiPart parts[kParts];
  int32_t headerValue1 = -1;
  float tempo = 120.0f;
  int32_t headerValue2 = 0;
  int32_t headerValue3 = -1;
  uint8_t opaque1[48] = {};
  uint8_t opaque2[32] = {};
  uint8_t opaque3[224] = {};
  uint8_t insertEnables[kParts][2] = {};
  uint8_t masterEnables[kMasterEffects] = {};
  int16_t tempoLocks[kParts] = {};

 private:
  void ReadBody(CCorvelStream* stream, CorvelTag tag, int64_t bodyEnd);
  void ReadExtension(CCorvelStream* stream, int64_t bodyEnd);
  void WriteExtension(CCorvelStream* stream);

  CCorvelEffect* masterEffects_[kMasterEffects] = {};
};

class CCorvelMultiSetupList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject* item) override;
  CCorvelMultiSetup* GetMultiSetup(int32_t index) const { return GetAtAs<CCorvelMultiSetup>(index); }
  // Reads the multisetup of an object chunk (the stream behind its index) and
  // puts it at the chunk's index; null when the index cannot be used.
  CCorvelMultiSetup* ReadMultiSetup(CCorvelStream* stream, const CorvelObjectChunkHeader& header);
};
