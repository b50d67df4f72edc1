#pragma once
// The editor view of a preset of the sampler's memory: its volume, transpose
// and tuning table, the tempo lock and initial tempo, the key/controller
// window, the channel modulators, the sixteen initial controller amounts,
// the cord amounts (eight at a time) and the post-effect sends. Every change
// is a Set command through the base's change funnel: one gesture, one undo
// step "Edit Preset". The cord and effect pages shown are kept per preset
// in the preset's bridge.
#include <array>
#include <string>
#include <vector>

#include "controls/CCorvelTvControl.h"
#include "views/base/CCorvelEditorView.h"
#include "views/presetglobals/CorvelPresetGlobalsControls.h"

class CMemoryPresetUiBridge;
class CFxData;

class CCorvelPresetGlobalsView : public CCorvelEditorView {
 public:
  static constexpr int kControllerCount = 16;
  static constexpr int kCordCount = 16;
  static constexpr int kSendCount = 4;
  static constexpr int kCordTabsId = 116;
  static constexpr int kFxTabsId = 117;
  static constexpr int kFirstLabelEditId = 100;
  static constexpr int kLabelLength = 8;
  enum PresetCommand : int { kCmdSwapEffects = 32910, kCmdCaptureMidiControllers = 32977 };
  static constexpr int kMsgEffectsOverload = 123;
  static constexpr int kMaxPlayingChannels = 16;
  static constexpr int kEffectPages = 2;
  static constexpr int kEffectParameters = 25;
  enum SectionIndex : int {
    kSectionGlobals,
    kSectionTempocoil,
    kSectionTempo,
    kSectionKeyWindow,
    kSectionModulators,
    kSectionControllers,
    kSectionCords,
    kSectionEffects,
    kSectionCount
  };

  CCorvelPresetGlobalsView(CCorvelDoc* doc, QWidget* parent);
  static const CorvelViewClass* Class();

  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;
  void BindNodeView(CorvelFrameNodeUi* ui) override;
  void OnBindNodeView(quintptr uiObject) override;
  void ReleaseNodeView() override;

  // The preset the view edits (the bound node's number), or -1.
  int Preset() const;
  int CordPage() const { return cordPage_; }
  int EffectPage() const { return effectPage_; }
  // Shows a page as the tabs would.
  void ShowCordPage(int page);
  void ShowEffectPage(int page);
  // A section's title as the templates name it; -1 the whole view's.
  QString TemplateSectionTitle(int section) const;

  // The cord pickers' lists, {source or destination number, text}; the
  // destinations name the effects' quick parameters.
  const ChoiceList& CordSources() const { return cordSources_; }
  const ChoiceList& CordDestinations() const { return cordDestinations_; }
  void BuildCordSourceList();
  void BuildCordDestinationList();
  // The label of controller i is stored when its edit loses the focus.
  void OnControllerLabelKillFocus(int i);
  void OnSwapEffects();
  void OnCaptureMidiControllers();
  // The effect pages: the type lists hold "<None>" and the effects the
  // program knows; a panel holds a row per parameter of the page's effect
  // but its wet/dry one, which has the slider.
  void FillEffectTypeLists();
  void FillEffectPanel(int page);
  void BindEffectPage(int page, ControlBindings& bindings);
  void UnbindEffectPage(int page);
  void RebuildEffectPage(int page);
  void OnRebuildEffectPanel(int page);
  // The page's effect's description, or null when the slot is empty.
  CFxData* EffectOf(int page) const;
  // The MIDI channels 0..63 whose program plays this preset.
  std::vector<int> ChannelsPlayingPreset() const;

  // The controls of the current build (null before the first).
  struct Controls {
    CCorvelPresetGlobalsVolumeWheel* volume = nullptr;
    CCorvelPresetGlobalsEdit* volumeEdit = nullptr;
    CCorvelPresetGlobalsTransposeKnob* transpose = nullptr;
    CCorvelPresetGlobalsEdit* transposeEdit = nullptr;
    PresetMenuButton* tuning = nullptr;
    PresetChoiceDisplay* tuningDisplay = nullptr;
    PresetToggleButton* lockTempo = nullptr;
    CCorvelPresetTempoKnob* tempo = nullptr;
    CCorvelPresetGlobalsEdit* tempoEdit = nullptr;
    PresetToggleButton* windowOn = nullptr;
    CCorvelPresetGlobalsKeyCCWinEdit* lowEdit = nullptr;
    PresetKeySpinner* low = nullptr;
    CCorvelPresetGlobalsKeyCCWinEdit* highEdit = nullptr;
    PresetKeySpinner* high = nullptr;
    std::array<CCorvelPresetGlobalsLagKnob*, 2> lag{};
    std::array<CCorvelPresetGlobalsEdit*, 2> lagEdit{};
    CCorvelPresetGlobalsRampKnob* polyKeyTimer = nullptr;
    CCorvelPresetGlobalsEdit* polyKeyTimerEdit = nullptr;
    CCorvelPresetGlobalsRampKnob* rampTime = nullptr;
    CCorvelPresetGlobalsEdit* rampTimeEdit = nullptr;
    std::array<CCorvelPresetGlobalsControllerKnob*, kControllerCount> controller{};
    std::array<CCorvelPresetGlobalsEdit*, kControllerCount> controllerEdit{};
    std::array<CCorvelPresetGlobalsLabelEdit*, kControllerCount> label{};
    std::array<CCorvelPresetCordSourceDisplay*, kCordCount> cordSourceName{};
    std::array<CCorvelDropdownMenuButton*, kCordCount> cordSource{};
    std::array<CCorvelPresetCordDestinationDisplay*, kCordCount> cordDestinationName{};
    std::array<CCorvelDropdownMenuButton*, kCordCount> cordDestination{};
    PresetPageTabs* cordTabs = nullptr;
    PresetIndicator* cordNumbers = nullptr;
    std::array<CCorvelPresetGlobalsCordKnob*, kCordCount> cordAmount{};
    std::array<CCorvelPresetGlobalsCordEdit*, kCordCount> cordEdit{};
    PresetPageTabs* fxTabs = nullptr;
    std::array<CCorvelCombo*, kEffectPages> fxType{};
    std::array<PresetIndicator*, kEffectPages> wetDryCaption{};
    std::array<CCorvelPresetWetDrySlider*, kEffectPages> wetDry{};
    std::array<CCorvelTvControl*, kEffectPages> panel{};
    std::array<CCorvelPresetPostFxSendKnob*, kSendCount> send{};
    std::array<CCorvelPresetGlobalsEdit*, kSendCount> sendEdit{};
    std::array<PresetIndicator*, kSectionCount> heading{};
  };
  const Controls& Ctl() const { return c_; }

 protected:
  void CreateControls() override;
  void ConnectControls() override;
  void BindParameters() override;
  void UpdateControlStates() override;
  int TemplateTitleId() override { return 346; }
  bool ReadValues(const uint64_t* ids, ControlValue* values, int count) override;
  Command* CreateSetCommand(int count, const ParameterChange* changes, uint16_t index1, uint16_t index2) override;
  void AfterValuesRead() override;
  void AfterControlNotify(ValuedControl* control, int code, int index) override;
  void AfterFontsAssigned() override;
  void RefreshObjects(CorvelTag folder) override;
  bool RebuildObjectControls() override;
  void RefreshLayout() override;
  void AfterSectionApplied(int section) override;
  void RefreshObjectState() override;
  bool ValidateChanges(const uint64_t* ids, const ControlValue* values, int count, int code) override;
  void ApplyTemplateStrings(int section, const std::vector<std::u16string>& labels) override;
  void CollectTemplateStrings(int section, std::vector<std::u16string>* labels) override;
  bool event(QEvent* e) override;

 private:
  void TakeBridge(CCorvelUiBridge* ui);
  CMemoryPresetUiBridge* PresetBridge() const;
  class CCorvelPreset* BoundPreset() const;
  void ShowCordTexts();

  ChoiceList cordSources_;
  ChoiceList cordDestinations_;

  Controls c_;
  int cordPage_ = 0;
  int effectPage_ = 0;
};
