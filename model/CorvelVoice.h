#pragma once
#include <cstdint>
#include <memory>

#include "model/CorvelAmp.h"
#include "model/CorvelFilter.h"
#include "model/CorvelModulator.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelRouting.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelTrapWin.h"
#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"

class CCorvelPreset;
class CCorvelStream;
class CCorvelTagReader;

// The working value of a parameter access: the float or the integer its id presents.
struct CorvelParamLocal {
  float f = 0.0f;
  int32_t i = 0;
};

// One output of a voice: slot 0 the main output, 1..3 the aux sends.
struct CorvelVoiceOutput {
  uint8_t output = 0;  // carried unchanged
  float level = 0.0f;  // fraction
};

// One layer of a preset: its zones over key and velocity ranges and the
// blocks that shape them. The voice owns every block; the modulator getters
// point into the modulator list, which owns the modulators.
class CCorvelVoice : public CCorvelObject {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("K8V1");
  static constexpr int32_t kCords = 36;
  static constexpr int32_t kControllerWindows = 5;
  static constexpr int32_t kClockLfos = 8;
  static constexpr int32_t kProcessors = 6;
  static constexpr int32_t kFuncGens = 3;
  static constexpr int32_t kOutputs = 4;

  // A new voice with its complete default contents.
  CCorvelVoice();
  // Reads one "K8V1" chunk; another tag gives a default voice and status 6.
  explicit CCorvelVoice(CCorvelStream* stream);
  // A deep copy, zones included.
  CCorvelVoice(const CCorvelVoice& other);
  // A voice that plays one zone of another voice: the zone's level, pan, fine
  // tune and windows move into the voice. Takes over the zone.
  CCorvelVoice(const CCorvelVoice& voice, CCorvelSampleZone* zone);
  CCorvelVoice& operator=(const CCorvelVoice&) = delete;
  ~CCorvelVoice() override;

  virtual void Write(CCorvelStream* stream, CorvelTag tag = 0);
  // The voice record of the older bank format.
  void WriteLegacy(CCorvelStream* stream);

  void InitDefaults();
  // Fills a voice without blocks with copies of the other's blocks, not its zones.
  void AssignFrom(const CCorvelVoice* other);
  void CreateModulators();
  void EnsureFuncGens();
  void RebuildActiveModulators();
  void SetDefaultCords();
  void UpdateZoneSolo();
  void AdoptSingleZoneWindows();

  // Parameters by id: mode 0 reads into value, 1 sets from it, others do
  // nothing. bank and preset may be null.
  void Param(int32_t id, CorvelValue& value, int32_t mode, CCorvelZoneBank* bank = nullptr,
             CCorvelPreset* preset = nullptr);
  static bool IsFloatParam(int32_t id);
  // direction 0: local into value; 1: value into local.
  static void ConvertParamValue(int32_t id, CorvelParamLocal& local, CorvelValue& value, int32_t direction);
  void FuncGenStepParam(int32_t id, CorvelValue& value, int32_t mode);

  // Moving settings between a voice and its zones.
  static void MergeWindows(CCorvelTrapWin* window, const CCorvelTrapWin* other);
  static void FoldIntoZone(CCorvelSampleZone* zone, const CCorvelVoice* voice);
  void PushLevelsToZones();
  bool CombineWith(CCorvelVoice* other);

  // Blocks.
  CCorvelTrapWin* GetKeyWindow() const { return keyWindow_.get(); }
  CCorvelTrapWin* GetVelocityWindow() const { return velocityWindow_.get(); }
  CCorvelTrapWin* GetThirdWindow() const { return thirdWindow_.get(); }
  CCorvelCCTrapWin* GetControllerWindow(int32_t i) const { return ValidIndex(i, kControllerWindows) ? ccWindows_[i].get() : nullptr; }
  CCorvelOscillator* GetOscillator() const { return oscillator_.get(); }
  CCorvelAmp* GetAmp() const { return amp_.get(); }
  CCorvelFilter* GetFilter() const { return filter_.get(); }
  // 0 amp, 1 filter, 2 aux.
  CCorvelEnvelope* GetEnvelope(int32_t i) const { return ValidIndex(i, 3) ? envelopes_[i] : nullptr; }
  CCorvelLFO* GetLFO(int32_t i) const { return ValidIndex(i, 2) ? lfos_[i] : nullptr; }
  CCorvelLFO* GetClockLFO(int32_t i) const { return ValidIndex(i, kClockLfos) ? clockLfos_[i] : nullptr; }
  CCorvelLag* GetLag(int32_t i) const { return ValidIndex(i, 2) ? lags_[i] : nullptr; }
  CCorvelRandom* GetRandom(int32_t i) const { return ValidIndex(i, 2) ? randoms_[i] : nullptr; }
  CCorvelModulator* GetProcessor(int32_t i) const { return ValidIndex(i, kProcessors) ? processors_[i] : nullptr; }
  CCorvelFuncGen* GetFuncGen(int32_t i) const { return ValidIndex(i, kFuncGens) ? funcGens_[i] : nullptr; }
  CCorvelRoutingList* GetCords() const { return cords_.get(); }
  CCorvelModulatorList* GetModulators() const { return modulators_.get(); }
  CCorvelModulatorList* GetActiveModulators() const { return active_.get(); }
  CCorvelSampleZoneList* GetZones() const { return zones_.get(); }
  CCorvelSampleZone* GetZone(int32_t i) const { return zones_ ? zones_->GetZone(i) : nullptr; }
  int32_t GetZoneCount() const { return zones_ ? zones_->GetCount() : 0; }
  bool IsLink() const { return oscillator_ && oscillator_->linkFlag == 1; }
  void SetMute(bool on) {
    mute = on ? 1 : 0;
    silenceFlags = (silenceFlags & ~1) | (on ? 1 : 0);
  }

  uint8_t zoneCount = 1;
  uint8_t group = 0;  // group minus 1
  uint8_t classicResponse = 0;
  float bendUpRange = 2.0f;
  float bendDownRange = 2.0f;
  CorvelVoiceOutput outputs[kOutputs];
  float wetDry = 1.0f;
  uint8_t mute = 0;
  int32_t silenceFlags = 0;
  uint8_t solo = 0;

 protected:
  struct Empty {};
  // A voice without blocks, for the readers.
  explicit CCorvelVoice(Empty) { SetScalarDefaults(); }

  static bool ValidIndex(int32_t i, int32_t n) { return i >= 0 && i < n; }
  void SetScalarDefaults();
  // Puts a modulator into a field, replacing (and deleting) what the field held.
  template <typename T>
  void Install(T*& field, T* modulator);
  // Gives every block that is still missing its default.
  void CompleteBlocks();
  CCorvelModulator* ModulatorOfSource(uint8_t code) const;
  CCorvelModulator* ModulatorOfDestination(uint8_t code) const;
  void ReadChunk(CCorvelStream* stream);
  void ReadList(CCorvelStream* stream, const CCorvelTagReader& list, CorvelTag type);
  CCorvelEnvelope* NewAmpEnvelope() const;

  std::unique_ptr<CCorvelTrapWin> keyWindow_, velocityWindow_, thirdWindow_;
  std::unique_ptr<CCorvelCCTrapWin> ccWindows_[kControllerWindows];
  std::unique_ptr<CCorvelOscillator> oscillator_;
  std::unique_ptr<CCorvelAmp> amp_;
  std::unique_ptr<CCorvelFilter> filter_;
  CCorvelEnvelope* envelopes_[3] = {};
  CCorvelLFO* lfos_[2] = {};
  CCorvelLFO* clockLfos_[kClockLfos] = {};
  CCorvelLag* lags_[2] = {};
  CCorvelRandom* randoms_[2] = {};
  CCorvelModulator* processors_[kProcessors] = {};
  CCorvelFuncGen* funcGens_[kFuncGens] = {};
  std::unique_ptr<CCorvelRoutingList> cords_;
  std::unique_ptr<CCorvelModulatorList> modulators_;
  std::unique_ptr<CCorvelModulatorList> active_;
  std::unique_ptr<CCorvelSampleZoneList> zones_;

  friend class CCorvelK7Voice;
};

// Defined here: the voice readers of other formats install their own modulators.
template <typename T>
void CCorvelVoice::Install(T*& field, T* modulator) {
  if (field) {
    const int32_t at = modulators_->IndexOf(field);
    if (at >= 0) delete modulators_->RemoveAt(at);
    if (active_) active_->Forget();
  }
  field = nullptr;
  if (modulators_->Append(modulator))
    field = modulator;
  else
    delete modulator;
}

class CCorvelVoiceList : public CCorvelList {
 public:
  CCorvelVoiceList() = default;
  CCorvelVoiceList(const CCorvelVoiceList& other);

  CCorvelObject* CreateItem() override { return nullptr; }
  // A copy of the voice with a copy of its zones.
  CCorvelObject* CloneItem(CCorvelObject* item) override;
  void WriteItems(CCorvelStream* stream) override;

  CCorvelVoice* GetVoice(int32_t index) const { return GetAtAs<CCorvelVoice>(index); }
};
