#pragma once
// The bases of the bank edit commands, and the link through which they reach
// the engine. Everything here runs on the GUI thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/framework/Command.h"
#include "platform/CorvelValue.h"

class CorvelNexus;
class CCorvelData;
class CCorvelDataManager;
class CCorvelFile;
class CCorvelMultiSetup;
class CCorvelTocEntryList;
class CorvelProgressClient;
class CCorvelPreset;
class CCorvelPresetList;
class CCorvelSample;
class CCorvelSampleList;
class CCorvelSampleZone;
class CCorvelVoice;

// What the commands ask of the engine. The hub's own link goes to its engine;
// a test installs one of its own in its place (K7InstallEngineLink).
class K7EngineLink {
 public:
  virtual ~K7EngineLink() = default;
  virtual CCorvelDataManager* DataManager() = 0;
  virtual bool HasEngine() = 0;
  // The engine's real-time part, which takes parameter values.
  virtual bool HasExecution() = 0;
  // Silences every voice with the audition stopped.
  virtual void Silence() = 0;
  virtual void UpdateParameter(int32_t id, int32_t index) = 0;
  virtual void SetParameter(int32_t id, float value) = 0;
  virtual void SetParameterInt(int32_t id, int32_t value) = 0;
  // The master settings as the engine holds them.
  virtual float MasterGain() = 0;
  virtual float MasterTuning() = 0;  // a fraction: the setter stores value x 0.01
  virtual int32_t MasterTranspose() = 0;
  virtual bool LimitersOn() = 0;
  virtual int32_t LimiterSetting() = 0;
  // Whether an insert or a master effect slot still waits for the effect loader.
  virtual bool InsertEffectsPending() = 0;
  virtual bool MasterEffectsPending() = 0;
  virtual void SleepMs(int32_t ms) = 0;
  // The hub's quiesce guard: the engine held away from the bank between the
  // two. False when the engine could not be paused (a block did not end in
  // time): nothing is held, the caller leaves the bank as it is and does not
  // call EndQuiesce.
  virtual bool BeginQuiesce(bool stopStreaming) = 0;
  virtual void EndQuiesce() = 0;
  // Holds the render off between two blocks without taking the bank away:
  // the playing voices stay, and a value written meanwhile is never read by a
  // block beside the write. False when a block did not end in time; nothing
  // is held then and ReleaseRender does not follow. A link without an engine
  // has nothing to hold.
  virtual bool HoldRender() { return true; }
  virtual void ReleaseRender() {}
  // Whether the engine is held away from the bank now, by this link or
  // another command's (an import batch's first step holds it for the whole
  // batch); true for a link without an engine to hold.
  virtual bool Quiesced() { return true; }
  // Opens the bank file in place of the bank (merge false), or adds its
  // objects, all or the chosen entries (merge true), with the engine held
  // away from the bank meanwhile. Takes the file over; the data manager's
  // status (0 and 7 are success, 6 without a data manager or an engine).
  virtual int32_t LoadBank(CCorvelFile* file, const std::u16string& name, bool merge,
                           CCorvelTocEntryList* entries) = 0;
  // The same for the bank file at a path, read as the hub reads any file it
  // opens: the extension chooses the byte order of the older floppy banks,
  // and a folder stands for the bank saved inside it under its own name.
  virtual int32_t LoadFile(const std::filesystem::path& path, bool merge, CCorvelTocEntryList* entries) = 0;
  virtual void NewBank() = 0;
  // Ends a preview of another bank's object and a sample audition before the
  // bank changes: their objects are in the bank's lists meanwhile.
  virtual void EndPreviews() {}
  virtual CorvelProgressClient* Progress() = 0;
  // The channel the user plays, the program it has (bank x 128 + program),
  // and putting a preset on it (which marks the bank modified when the
  // current multisetup gives the channel another preset).
  virtual int32_t CurrentChannel() = 0;
  virtual int32_t ChannelProgram(int32_t channel) = 0;
  virtual void SetChannelPreset(int32_t preset, int32_t channel) = 0;
  // The rate the engine renders at; 0 without an engine.
  virtual int32_t SampleRate() { return 0; }

  // The live mix and the stored multisetups. Each has a default that does
  // nothing, for links that play no mix.
  // The bank's current multisetup into the engine again; inside the quiesce
  // guard it comes with the guard's re-attaching of the bank.
  virtual void ReloadMultisetup() {}
  // Fills the multisetup with the engine's live mix, copied at a block's end
  // by the audio thread; false, leaving it as it was, without the engine's
  // real-time part.
  virtual bool CaptureLiveMix(CCorvelMultiSetup* into) {
    (void)into;
    return false;
  }
  // The engine takes its mix from the multisetup.
  virtual void LoadLiveMix(const CCorvelMultiSetup& mix) { (void)mix; }
  virtual void SetMixValue(int32_t id, int32_t index, const CorvelValue& value) {
    (void)id;
    (void)index;
    (void)value;
  }
  // -1 without an ASIO-type device, else whether it has a buffer for the
  // output pair; and its restart, which builds buffers for the pairs in use.
  virtual int32_t OutputPairBuffered(int32_t pair) {
    (void)pair;
    return -1;
  }
  virtual void RestartDriver() {}
};

// A test's link in place of every hub's own; null gives the hubs theirs back.
void K7InstallEngineLink(K7EngineLink* link);

// Holds one of the link's holds on the engine for one scope, from the
// constructor to the end the hold names. Without a link there is no engine to
// hold and the scope counts as held.
class K7LinkScope {
 public:
  ~K7LinkScope() {
    if (link_ && held_) (link_->*end_)();
  }
  K7LinkScope(const K7LinkScope&) = delete;
  K7LinkScope& operator=(const K7LinkScope&) = delete;
  // False when the engine could not be held (a block did not end in time):
  // the command must fail without changing the bank.
  bool Held() const { return held_; }

 protected:
  K7LinkScope(K7EngineLink* link, bool held, void (K7EngineLink::*end)()) : link_(link), held_(held), end_(end) {}

 private:
  K7EngineLink* link_;
  bool held_;
  void (K7EngineLink::*end_)();
};

// The hub's quiesce guard: the engine away from the bank, every channel reset.
class K7QuiesceScope : public K7LinkScope {
 public:
  K7QuiesceScope(K7EngineLink* link, bool stopStreaming)
      : K7LinkScope(link, !link || link->BeginQuiesce(stopStreaming), &K7EngineLink::EndQuiesce) {}
};

// The render held off (HoldRender), the voices playing on: the bank edits of
// a parameter command are written in it, and the refresh of what they
// changed follows once the render runs again.
class K7RenderHold : public K7LinkScope {
 public:
  explicit K7RenderHold(K7EngineLink* link)
      : K7LinkScope(link, !link || link->HoldRender(), &K7EngineLink::ReleaseRender) {}
};

// A sample taken out of its bank slot into the detached list: it stops
// streaming (its pending reads dropped, out of the stream manager's list) but
// keeps its data stream, so that an Undo puts it back to play. Inside the
// quiesce guard, as every change of a streamed sample's buffers.
void K7ReleaseStream(CCorvelSample* sample);

// One parameter of a bank object and its value: the low 16 bits of the
// parameter identifier, the numbers the bank objects and the engine share.
struct ParamRecord {
  int32_t param = 0;
  CorvelValue value;
};
using ParamRecords = std::vector<ParamRecord>;

// A command tied to the hub (which may be absent).
class K7Command : public Command {
 public:
  explicit K7Command(CorvelNexus* hub);
  ~K7Command() override;
  CorvelNexus* Hub() const { return hub_; }
  // The engine's link; null without a hub (unless a test installed one).
  K7EngineLink* Link() const;

 private:
  CorvelNexus* hub_;
  std::unique_ptr<K7EngineLink> own_;
};

// A command on one bank object, named by its type tag.
class K7ObjCommand : public K7Command {
 public:
  K7ObjCommand(CorvelNexus* hub, CorvelTag tag);
  bool Undo() override { return false; }

  CorvelTag Tag() const { return tag_; }
  CCorvelDataManager* DataManager() const { return dataManager_; }
  CCorvelData* Bank() const;
  CCorvelPresetList* Presets() const;
  CCorvelSampleList* Samples() const;
  CCorvelPreset* PresetAt(uint16_t preset) const;
  CCorvelVoice* VoiceAt(uint16_t preset, uint16_t voice) const;
  CCorvelSampleZone* ZoneAt(uint16_t preset, uint16_t voice, uint16_t zone) const;
  // An entry of the preset's link list (links are voices naming a preset).
  CCorvelVoice* LinkAt(uint16_t preset, uint16_t link) const;

 protected:
  void SetRecords(int32_t kind, int32_t index, int32_t sub, int32_t subSub);

 private:
  CorvelTag tag_;
  CCorvelDataManager* dataManager_;
};

// The base of the audio-import steps: not undoable on its own, its batch is.
class K7LibCommand : public K7Command {
 public:
  explicit K7LibCommand(CorvelNexus* hub);
};
