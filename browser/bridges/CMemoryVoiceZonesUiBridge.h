#pragma once
// The bridges of a preset's "Voices and Zones" and "Voice Processing" nodes.
// The voices-and-zones bridge keeps the one selection of voices and sample
// zones of its preset that both editor views work on, and carries the voice
// and zone commands; the views report every voice or zone a command adds or
// takes away through the shifting operations, so the selection follows the
// bank without the bridge looking at it.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/CorvelPresetParts.h"

class CorvelMemoryPresetNode;
class CorvelNexus;
class CCorvelPreset;
class CCorvelVoice;

enum CorvelPresetPartCommand : int {
  kCmdNewVoice = 32795,  // New Link on the links node
  kCmdDeleteVoices = 32787,
  kCmdDuplicateVoices = 32839,
  kCmdCombineVoices = 32857,
  kCmdExpandVoice = 32856,
  kCmdNewSampleZone = 32835,
  kCmdDeleteSampleZones = 32836,
  kCmdDuplicateSampleZones = 32840,
  kCmdEditCut = 57635,
  kCmdEditCopy = 57634,
  kCmdEditPaste = 57637,
  kCmdEditDelete = 32789,
  kCmdEditDuplicate = 32906,
  kCmdDeleteLinks = 32905,
  kCmdDuplicateLinks = 32842,
  kCmdSubsumeLinks = 32817,
};

// Labels of the batches the preset part bridges submit.
inline constexpr uint32_t kLabelDeleteVoices = 16392;
inline constexpr uint32_t kLabelDeleteZones = 16395;
inline constexpr uint32_t kLabelDeleteLinks = 16400;

// A preset holds at most this many voices and links together; a voice this
// many zones.
inline constexpr int kPresetPartLimit = 2048;
inline constexpr int kVoiceZoneLimit = 255;

// The display state the voice zones view leaves with the bridge when it lets
// go of it, and takes back when it shows the preset again; only that view
// knows what the fields mean.
struct CVoiceZonesViewState {
  struct WaveformPanel {
    int32_t origin[3] = {0, 0, 0};
    int32_t selectionStart = -1;
    int32_t selectionEnd = -1;
    int32_t cursor = -1;
    bool flagsA[2] = {true, true};
    bool flagB = false;
    int32_t mode = 2;
    float zoom = 1.0f / 512.0f;
    float scale = 0.75f;
    int32_t detail = 3;
    bool flagsC[6] = {true, true, false, true, false, false};
    int32_t extra = 0;
    bool flagD = false;
  } waveform;
  int32_t page = 0;
  int32_t further = 0;
  std::vector<int32_t> numbers;
};

class CMemoryVoiceZonesUiBridge : public CCorvelUiBridge {
 public:
  static constexpr uint16_t kNone = 0xFFFF;

  CMemoryVoiceZonesUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  ~CMemoryVoiceZonesUiBridge() override;
  const char* ClassName() const override { return "CMemoryVoiceZonesUiBridge"; }

  // What the frame shows for the node: the preset and its voice count.
  std::u16string GetDescription() const override;
  static std::u16string FormatObjectId(int number);

  // --- the selection ---
  void SetSelectedVoices(const CorvelNumberSet& voices);
  void AddSelectedVoices(const CorvelNumberSet& voices);
  void SetSelectedZones(uint16_t voice, const CorvelNumberSet& zones);
  void AddSelectedZones(uint16_t voice, const CorvelNumberSet& zones);
  void ClearSelection();
  bool IsVoiceSelected(uint16_t voice) const { return voices_.count(voice) != 0; }
  bool IsZoneSelected(uint16_t voice, uint16_t zone) const { return IsVoiceSelected(voice) && zones_.count(zone); }
  // Both kNone with no voice selected; the n-th selected zone of the voice
  // when zones are selected, else the n-th selected voice and kNone.
  void GetSelectedItem(uint16_t* voice, uint16_t* zone, int n) const;
  const CorvelNumberSet& SelectedVoices() const { return voices_; }
  const CorvelNumberSet& SelectedZones() const { return zones_; }
  // -2 not by group, -1 all voices, 1..99 the group chosen.
  int32_t SelectedGroup() const { return group_; }

  // The voices whose key range meets low..high: all with n -1, else the
  // candidate n modulo their count (the first for n below -1). No candidate
  // leaves the selection as it was.
  void SelectVoicesByKeyRange(int lowKey, int highKey, int n);
  // group -1 every voice, else the voices of that group.
  void SelectAllVoices(int32_t group);
  // The group of every voice of the preset, 0 for an empty slot.
  void CollectUsedGroups(std::set<int>* groups) const;
  // The lowest group from 1 no voice uses; -1 when 1..99 are all taken.
  int FindFreeGroup() const;

  // --- what the views report of each change of this preset ---
  void OnVoiceInserted(uint16_t voice);
  void OnVoiceRemoved(uint16_t voice);
  void OnZoneInserted(uint16_t voice, uint16_t zone);
  void OnZoneRemoved(uint16_t voice, uint16_t zone);

  // --- texts ---
  // "Voice 3, C1 - G3": the caption of the voice processing view and node.
  void FormatVoiceSelection(std::u16string* text, int* lowest, int* highest) const;
  // "Voice 3: Zones 1-4, 7": the caption of the voice zones view.
  void FormatVoiceZoneSelection(std::u16string* text, int* lowest, int* highest, int* zoneLowest,
                                int* zoneHighest) const;
  static void FormatNumberRanges(std::u16string* text, const CorvelNumberSet& numbers) {
    CorvelAppendNumberRanges(text, numbers);
  }

  CVoiceZonesViewState& ViewState() { return viewState_; }
  CorvelMemoryPresetNode* PresetNode() const { return presetNode_; }
  CorvelNexus* Hub() const { return hub_; }

  // --- the commands ---
  void OnNewVoice();
  void OnDeleteVoices();
  void OnDuplicateVoices();
  void OnCombineVoices();
  void OnExpandVoice();
  void OnNewSampleZone();
  void OnDeleteSampleZones();
  void OnDuplicateSampleZones();
  void OnCopy();
  void OnCut();
  void OnPaste();
  void OnDelete();
  void OnDuplicate();

  bool CanNewVoice() const;
  bool CanDeleteVoices() const;
  bool CanDuplicateVoices() const;
  bool CanCombineVoices() const;
  bool CanExpandVoice() const;
  bool CanNewSampleZone() const;
  bool CanDeleteSampleZones() const;
  bool CanDuplicateSampleZones() const;
  bool CanCopy() const { return !voices_.empty(); }
  bool CanPaste() const;
  bool CanDelete() const { return zones_.empty() ? CanDeleteVoices() : CanDeleteSampleZones(); }
  bool CanDuplicate() const { return zones_.empty() ? CanDuplicateVoices() : CanDuplicateSampleZones(); }

 private:
  void BuildCommandTable();
  // The zone selection when it belongs to the voice, else none.
  CorvelNumberSet ZonesOf(uint16_t voice) const;
  int VoiceCount() const;
  int LinkCount() const;
  int ZoneCount(uint16_t voice) const;
  uint16_t Preset() const;
  CCorvelPreset* GetPreset() const;
  bool Submit(Command* command);
  void PasteVoices(const CorvelPartPasteAnswer& answer, int lowest);
  void PasteZones(const CorvelPartPasteAnswer& answer, int lowest, uint16_t voice);

  CorvelNexus* hub_ = nullptr;
  CorvelNumberSet voices_;
  CorvelNumberSet zones_;
  int32_t group_ = -2;
  CVoiceZonesViewState viewState_;
  CorvelMemoryPresetNode* presetNode_ = nullptr;
};

// How the voice views pick voices by the keys played to them in their MIDI
// edit mode: a first key selects every voice on it, the same key again steps
// through those voices one at a time, another key selects the voices over the
// span between the two and starts afresh.
class CVoiceKeySelection {
 public:
  // True when the message was a note-on and chose voices. A note-on of
  // velocity 0 is a note-off, as keyboards send them, and strikes nothing.
  bool OnMidi(CMemoryVoiceZonesUiBridge* bridge, uint8_t status, uint8_t key, uint8_t velocity);
  uint8_t RememberedKey() const { return key_; }

 private:
  uint8_t key_ = 255;  // none
  int strikes_ = 0;
};

// The bridge of a preset's "Voice Processing" node: it edits the voices the
// voice zones bridge of the same preset has selected, and names its node after
// them.
class CMemoryVoiceProcessingUiBridge : public CCorvelUiBridge {
 public:
  CMemoryVoiceProcessingUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  ~CMemoryVoiceProcessingUiBridge() override;
  const char* ClassName() const override { return "CMemoryVoiceProcessingUiBridge"; }
  // The preset and the selection: "Preset (Voice 3, C1 - G3)".
  std::u16string GetDescription() const override;
  CMemoryVoiceZonesUiBridge* VoiceZones() const { return voiceZones_; }
  // The voices-and-zones bridge of the preset node's first such child.
  static CMemoryVoiceZonesUiBridge* FindVoiceZonesBridge(const CCorvelUiBridge* of);

 private:
  CMemoryVoiceZonesUiBridge* voiceZones_ = nullptr;
};

// The name the owner bridge (the preset's) gives the preset.
std::u16string CorvelOwnerDescription(const CCorvelUiBridge* bridge);
// "%s%d" of the key's note name and octave; empty outside 0..127.
std::u16string CorvelKeyName(int key);
