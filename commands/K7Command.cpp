#include "commands/K7Command.h"

#include <chrono>
#include <thread>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "host/audio/CorvelASIO.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "host/hub/CorvelMultisetupBridge.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelSampleAgents.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {
K7EngineLink* gInstalled = nullptr;

class HubLink : public K7EngineLink {
 public:
  explicit HubLink(CorvelNexus* hub) : hub_(hub) {}
  CCorvelDataManager* DataManager() override { return hub_->DataManager(); }
  bool HasEngine() override { return hub_->Engine() != nullptr; }
  bool HasExecution() override { return Exec() != nullptr; }
  void Silence() override {
    if (CCorvelEngine* e = hub_->Engine()) e->Silence(true);
  }
  void UpdateParameter(int32_t id, int32_t index) override {
    if (CCorvelExecution* x = Exec()) x->UpdateParameter(id, index);
  }
  void SetParameter(int32_t id, float value) override {
    if (CCorvelExecution* x = Exec()) x->SetParameter(id, value);
  }
  void SetParameterInt(int32_t id, int32_t value) override {
    if (CCorvelExecution* x = Exec()) x->SetParameterInt(id, value);
  }
  float MasterGain() override { return Exec() ? Exec()->MasterGain() : 1.0f; }
  float MasterTuning() override { return Exec() ? Exec()->MasterTuning() : 0.0f; }
  int32_t MasterTranspose() override { return Exec() ? Exec()->MasterTranspose() : 0; }
  bool LimitersOn() override { return Exec() && Exec()->Limiter(0).Enabled(); }
  int32_t LimiterSetting() override { return Exec() ? Exec()->Limiter(0).ReleaseSetting() : 0; }
  bool InsertEffectsPending() override { return hub_->Engine() && hub_->Engine()->InsertEffectsChanging(); }
  bool MasterEffectsPending() override { return hub_->Engine() && hub_->Engine()->MasterEffectsChanging(); }
  void SleepMs(int32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  bool BeginQuiesce(bool stopStreaming) override {
    auto guard = std::make_unique<EngineQuiesce>(hub_, stopStreaming);
    if (!guard->Held()) return false;
    guards_.push_back(std::move(guard));
    return true;
  }
  void EndQuiesce() override {
    if (!guards_.empty()) guards_.pop_back();
  }
  bool Quiesced() override { return !Exec() || Exec()->Paused(); }
  // The pause handshake alone: the bank stays attached and the voices play on.
  bool HoldRender() override { return !Exec() || Exec()->PauseBetweenBlocks(); }
  void ReleaseRender() override {
    if (CCorvelExecution* x = Exec()) x->Resume();
  }
  int32_t LoadBank(CCorvelFile* file, const std::u16string& name, bool merge,
                   CCorvelTocEntryList* entries) override {
    return Shown(hub_->LoadObjects(file, name, merge, entries));
  }
  int32_t LoadFile(const std::filesystem::path& path, bool merge, CCorvelTocEntryList* entries) override {
    return Shown(hub_->LoadFile(path, merge, entries));
  }
  void NewBank() override { hub_->NewBank(); }
  void EndPreviews() override {
    hub_->EndPreview();
    // The agent leaves a sample it is not auditioning alone.
    if (CorvelCurrentAuditionSample()) hub_->AuditionAgent().StopAudition();
  }
  CorvelProgressClient* Progress() override { return hub_->progress; }
  int32_t CurrentChannel() override { return hub_->CurrentMidiChannel(); }
  int32_t ChannelProgram(int32_t channel) override {
    // -1 for a channel that plays no preset, so that an undo gives it none again.
    return hub_->Engine() ? hub_->Engine()->GetChannelProgram(channel) : -1;
  }
  void SetChannelPreset(int32_t preset, int32_t channel) override { hub_->SetChannelPreset(preset, channel, true); }
  int32_t SampleRate() override { return Exec() ? Exec()->SampleRate() : 0; }
  void ReloadMultisetup() override {
    if (!guards_.empty()) {
      guards_.back()->Reattach(true);
      return;
    }
    CCorvelData* bank = hub_->DataManager() ? hub_->DataManager()->GetBank() : nullptr;
    if (bank && bank->currentMultiSetup) LoadLiveMix(*bank->currentMultiSetup);
  }
  bool CaptureLiveMix(CCorvelMultiSetup* into) override {
    CCorvelExecution* x = Exec();
    if (!x || !into) return false;
    CorvelMultisetupState live;
    CorvelEngineMultisetup(*into, &live);
    if (!x->TakeLiveMix(&live)) return false;
    CorvelStoreEngineMultisetup(live, into);
    return true;
  }
  void LoadLiveMix(const CCorvelMultiSetup& mix) override {
    if (!hub_->Engine()) return;
    CorvelMultisetupState state;
    CorvelEngineMultisetup(mix, &state);
    hub_->Engine()->LoadMultisetup(&state);
  }
  void SetMixValue(int32_t id, int32_t index, const CorvelValue& value) override {
    if (CCorvelEngine* e = hub_->Engine()) e->SetValue(id, index, value);
  }
  int32_t OutputPairBuffered(int32_t pair) override {
    CCorvelASIO* asio = hub_->Asio();
    if (!asio) return -1;
    const int buffers = asio->OutputBufferCount() + asio->InputBufferCount();
    for (int i = 0; i < buffers && i < CCorvelASIO::kMaxChannels; ++i) {
      const OsAsioBufferInfo& b = asio->BufferEntry(i);
      if (!b.isInput && b.channelNum / 2 == pair) return 1;
    }
    return 0;
  }
  void RestartDriver() override {
    hub_->SilenceAndStopDriver();
    if (CCorvelASIO* asio = hub_->Asio())
      if (asio->HasDriver()) asio->Start(static_cast<CCorvelMatrixEngine*>(hub_->Engine()));
  }

 private:
  // Whatever a load's outcome, the memory in use is shown afresh.
  int32_t Shown(int32_t status) {
    hub_->memoryChanged = true;
    return status;
  }
  CCorvelExecution* Exec() const { return hub_->Engine() ? hub_->Engine()->Execution() : nullptr; }
  CorvelNexus* hub_;
  std::vector<std::unique_ptr<EngineQuiesce>> guards_;
};
}  // namespace

void K7InstallEngineLink(K7EngineLink* link) { gInstalled = link; }

void K7ReleaseStream(CCorvelSample* sample) {
  if (!sample) return;
  sample->Unregister();
  sample->ReleaseBuffers();
}

K7Command::K7Command(CorvelNexus* hub) : hub_(hub) {
  if (hub_) {
    subscriber = hub_;
    own_ = std::make_unique<HubLink>(hub_);
  }
}

K7Command::~K7Command() = default;

K7EngineLink* K7Command::Link() const { return gInstalled ? gInstalled : own_.get(); }

K7ObjCommand::K7ObjCommand(CorvelNexus* hub, CorvelTag tag)
    : K7Command(hub), tag_(tag), dataManager_(Link() ? Link()->DataManager() : nullptr) {}

void K7ObjCommand::SetRecords(int32_t kind, int32_t index, int32_t sub, int32_t subSub) {
  for (ChangeRecord* r : {&doChange, &undoChange}) {
    r->kind = kind;
    r->address = ObjectAddress{tag_, index, sub, subSub};
    r->data = nullptr;
    r->count = 0;
  }
}

CCorvelData* K7ObjCommand::Bank() const { return dataManager_ ? dataManager_->GetBank() : nullptr; }

CCorvelPresetList* K7ObjCommand::Presets() const { return Bank() ? Bank()->presets : nullptr; }

CCorvelSampleList* K7ObjCommand::Samples() const { return Bank() ? Bank()->samples : nullptr; }

CCorvelPreset* K7ObjCommand::PresetAt(uint16_t preset) const {
  CCorvelPresetList* list = Presets();
  if (!list || preset >= static_cast<uint16_t>(list->GetCount())) return nullptr;
  return list->GetPreset(preset);
}

CCorvelVoice* K7ObjCommand::VoiceAt(uint16_t preset, uint16_t voice) const {
  CCorvelPreset* p = PresetAt(preset);
  CCorvelVoiceList* voices = p ? p->GetVoices() : nullptr;
  if (!voices || voice >= static_cast<uint16_t>(voices->GetCount())) return nullptr;
  return voices->GetVoice(voice);
}

CCorvelVoice* K7ObjCommand::LinkAt(uint16_t preset, uint16_t link) const {
  CCorvelPreset* p = PresetAt(preset);
  CCorvelVoiceList* links = p ? p->GetLinks() : nullptr;
  if (!links || link >= static_cast<uint16_t>(links->GetCount())) return nullptr;
  return links->GetVoice(link);
}

CCorvelSampleZone* K7ObjCommand::ZoneAt(uint16_t preset, uint16_t voice, uint16_t zone) const {
  CCorvelVoice* v = VoiceAt(preset, voice);
  if (!v || zone >= static_cast<uint16_t>(v->GetZoneCount())) return nullptr;
  return v->GetZone(zone);
}

K7LibCommand::K7LibCommand(CorvelNexus* hub) : K7Command(hub) {
  label = 0;
  undoable = false;
  modifiesDocument = true;
}
