#pragma once
// The top of the tree and the part of it that mirrors the bank in memory.
// These nodes own nothing of the bank: they hold an object number and find the
// object through the hub on every use, so no node outlives what it names.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/CorvelNode.h"
#include "commands/framework/Command.h"

class CCorvelData;
class CCorvelList;
class CCorvelMultiSetup;
class CCorvelPreset;
class CCorvelSample;
class CorvelNexus;
class SampleEditSubject;
struct CorvelExternalEditState;
struct CorvelExternalEditDeleter {
  void operator()(CorvelExternalEditState* state) const;
};

class CorvelRootNode final : public CorvelNode {
 public:
  explicit CorvelRootNode(CorvelNexus* hub = nullptr);
  ~CorvelRootNode() override;

  int GetKind() const override { return kNodeRoot; }
  std::u16string GetPath() const override { return {}; }
  bool Populate() override;
  const std::vector<CorvelNodeUiClient*>* UiClients() const override { return &clients_; }

  CorvelNexus* Hub() const { return hub_; }
  void SetHub(CorvelNexus* hub) { hub_ = hub; }
  // The start-up's steps once the hub exists: the hub is taken, the tree is
  // populated and the instrument node hears every change record of the hub.
  void ConnectHub(CorvelNexus* hub);

  void AddClient(CorvelNodeUiClient* client);
  void RemoveClient(CorvelNodeUiClient* client);

 private:
  CorvelNexus* hub_;
  std::vector<CorvelNodeUiClient*> clients_;
};

// The sampler's memory.
class CorvelInstrumentNode final : public CorvelNode, public CommandUpdateSubscriber {
 public:
  CorvelInstrumentNode(CorvelNode* parent, CorvelNexus* hub);
  ~CorvelInstrumentNode() override;

  int GetKind() const override { return kNodeInstrument; }
  bool Populate() override;
  void Refresh() override;
  void Notify(const ChangeRecord& record) override { OnCommandUpdate(record); }
  void OnCommandUpdate(const ChangeRecord& record);

  // The memory folder of a tag (K7P1, K6S1 or K7Ma), or null.
  class CorvelMemoryFolderNode* FindMemoryFolder(CorvelTag tag) const;
  CorvelNexus* Hub() const { return hub_; }
  // The bank in memory, or null when any link to it is missing.
  CCorvelData* Bank() const;

 private:
  CorvelNode* ObjectNode(CorvelTag tag, int32_t number) const;
  void Report(CorvelNode* node, const ChangeRecord& record);
  void WholeRefresh();
  void OtherChange(const ChangeRecord& record);

  CorvelNexus* hub_;
};

class CorvelMemoryFolderNode : public CorvelNode {
 public:
  // Re-sorts by number and tells the observers.
  void AfterPopulate() override { SortByNumber(); }
  void Refresh() override { Synchronize(); }
  bool Populate() override;

  void SortByNumber();
  // Deletes the nodes whose objects are gone and makes those of new objects.
  void Synchronize();
  // The bank's list of the folder's type, or null.
  CCorvelList* GetObjectList() const;
  virtual void CreateObjectNode(uint16_t number) = 0;
  CorvelInstrumentNode* Instrument() const;

 protected:
  CorvelMemoryFolderNode(CorvelNode* parent, CorvelTag tag);
};

class CorvelMemoryPresetsNode final : public CorvelMemoryFolderNode {
 public:
  explicit CorvelMemoryPresetsNode(CorvelNode* parent);
  int GetKind() const override { return kNodeMemoryPresets; }
  void CreateObjectNode(uint16_t number) override;
};

class CorvelMemorySamplesNode final : public CorvelMemoryFolderNode {
 public:
  explicit CorvelMemorySamplesNode(CorvelNode* parent);
  int GetKind() const override { return kNodeMemorySamples; }
  void CreateObjectNode(uint16_t number) override;
};

class CorvelMemoryMultisetupsNode final : public CorvelMemoryFolderNode {
 public:
  explicit CorvelMemoryMultisetupsNode(CorvelNode* parent);
  int GetKind() const override { return kNodeMemoryMultisetups; }
  void CreateObjectNode(uint16_t number) override;
};

class CorvelMemoryObjectNode : public CorvelNode {
 public:
  static constexpr uint16_t kNoVoice = 0xFFFF;

  // The name is all an object node refreshes: its children stay.
  void Refresh() override { UpdateFromObject(); }
  void UpdateFromObject() override;
  int32_t ObjectNumber() const override { return number_; }

  uint16_t Number() const { return number_; }
  const std::u16string& Category() const { return category_; }

  CCorvelPreset* GetPreset() const;
  CCorvelSample* GetSample() const;
  CCorvelMultiSetup* GetMultiSetup() const;

  // Of a preset node; 0 when the preset or the voice is missing.
  int GetVoiceCount() const;
  int GetLinkCount() const;
  int GetZoneCount(uint16_t voice) const;
  // The voice's group byte plus 1.
  int GetVoiceGroup(uint16_t voice) const;
  // Low and high key, read through the parameter commands; 255 and 255 when
  // the preset, voice or zone is missing or the read fails. A voice of one
  // zone answers for its zone with the voice's own range.
  void GetVoiceKeyRange(uint16_t voice, uint16_t* low, uint16_t* high) const;
  void GetZoneKeyRange(uint16_t voice, uint16_t zone, uint16_t* low, uint16_t* high) const;
  // Changes the category through an undoable command; false when the text is
  // the current one or the command was refused.
  bool SetCategory(const std::u16string& text);

 protected:
  CorvelMemoryObjectNode(CorvelNode* parent, CorvelTag tag, uint16_t number, uint32_t flags);

 private:
  CCorvelData* Bank() const;
  CorvelNexus* HubOfNode() const;
  uint16_t number_;
  std::u16string category_;
};

class CorvelMemoryPresetNode final : public CorvelMemoryObjectNode {
 public:
  CorvelMemoryPresetNode(CorvelNode* parent, uint16_t number);
  int GetKind() const override { return kNodeMemoryPreset; }
  bool Populate() override;
};

class CorvelMemorySampleNode final : public CorvelMemoryObjectNode {
 public:
  CorvelMemorySampleNode(CorvelNode* parent, uint16_t number);
  ~CorvelMemorySampleNode() override;
  int GetKind() const override { return kNodeMemorySample; }
  // The numbers of the presets with a zone, in any voice, that plays this sample.
  void FindPresetsUsingSample(std::set<uint16_t>* presets) const;

  // The external edit (browser/CorvelExternalEdit.cpp). Start ends an edit
  // that runs, writes the file, watches it and launches the editor on it;
  // false (nothing watched, no editor) when the file could not be written.
  bool StartExternalEdit(const std::filesystem::path& editor);
  bool WriteExternalEditFile();
  // Ends the watch and removes the file, its side files and its folder.
  void StopExternalEdit();
  // On the GUI thread: the edited file back into the sample's slot, one undo step.
  bool ReimportExternalEdit();
  SampleEditSubject& EditSubject();
  // Empty while no file is set up.
  std::u16string EditPath() const;
  // Names this node's edit in messages; never reused in the process.
  uint64_t EditId();

 private:
  CorvelExternalEditState& EditState();
  std::unique_ptr<CorvelExternalEditState, CorvelExternalEditDeleter> edit_;
};

class CorvelMemoryMultisetupNode final : public CorvelMemoryObjectNode {
 public:
  CorvelMemoryMultisetupNode(CorvelNode* parent, uint16_t number);
  int GetKind() const override { return kNodeMemoryMultisetup; }
};

// The parts of a preset that the editor views edit.
template <int Kind, CorvelTag Tag>
class CorvelPresetPartNode final : public CorvelNode {
 public:
  explicit CorvelPresetPartNode(CorvelNode* parent) : CorvelNode(parent, Tag, kNodeBankObject | kNodeSamplerMemory) {
    Attach();
  }
  int GetKind() const override { return Kind; }
};
using CorvelPresetVoiceZonesNode = CorvelPresetPartNode<kNodePresetVoiceZones, kTagVoice>;
using CorvelPresetLinksNode = CorvelPresetPartNode<kNodePresetLinks, kTagLink>;
using CorvelPresetVoiceProcessingNode = CorvelPresetPartNode<kNodePresetVoiceProcessing, kTagVoice>;
