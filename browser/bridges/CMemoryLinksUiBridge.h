#pragma once
// The bridge of a preset's "Links" node: the selection of the preset's links
// that the links view works on, and the link commands, Subsume Links among
// them, which turns the linked presets into voices of this one.
#include <cstdint>
#include <string>

#include "browser/bridges/CCorvelUiBridge.h"
#include "browser/bridges/CorvelPresetParts.h"

class CorvelMemoryPresetNode;
class CorvelNexus;
class CCorvelPreset;

class CMemoryLinksUiBridge : public CCorvelUiBridge {
 public:
  // What a new link points to: no preset yet.
  static constexpr uint16_t kUnlinkedPreset = 16383;

  CMemoryLinksUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map);
  ~CMemoryLinksUiBridge() override;
  const char* ClassName() const override { return "CMemoryLinksUiBridge"; }
  // What the frame shows for the node: the preset and its link count.
  std::u16string GetDescription() const override;

  void SetSelectedLinks(const CorvelNumberSet& links) { links_ = links; }
  void AddSelectedLinks(const CorvelNumberSet& links) { links_.insert(links.begin(), links.end()); }
  const CorvelNumberSet& SelectedLinks() const { return links_; }
  // What the links view reports of each change of this preset's links.
  void OnLinkInserted(uint16_t link) { SetSelectedLinks(CorvelShiftForInsert(links_, link)); }
  void OnLinkRemoved(uint16_t link) { SetSelectedLinks(CorvelShiftForRemove(links_, link)); }

  // Where the links view stood when it let go of the bridge.
  int32_t viewPage = 0;
  int32_t viewFirstRow = 0;

  CorvelMemoryPresetNode* PresetNode() const { return presetNode_; }

  void OnNewLink();
  void OnDuplicateLinks();
  void OnDeleteLinks();
  void OnCut();
  void OnCopy();
  void OnPaste();
  void OnSubsumeLinks();

  bool CanNewLink() const;
  bool CanDuplicateLinks() const;
  bool CanDeleteLinks() const { return !links_.empty(); }
  bool CanPaste() const;
  bool CanSubsumeLinks() const;

 private:
  void BuildCommandTable();
  int VoiceCount() const;
  int LinkCount() const;
  uint16_t Preset() const;
  bool Submit(Command* command);

  CorvelNexus* hub_ = nullptr;
  CorvelMemoryPresetNode* presetNode_ = nullptr;
  CorvelNumberSet links_;
};
